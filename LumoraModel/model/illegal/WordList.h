// An immutable list of forbidden words of one encoding, with an Aho-Corasick index over
// their case-folded bytes.
//
// Contains() walks the text once, character by character, feeding the folded bytes to the
// automaton; at each character end it takes the words that end there and whose start is a
// character boundary, and confirms each with CIllegalWord::MatchesAt. Cost: linear in the
// text plus the candidates, whatever the words' overlaps.
#pragma once

#include "LumoraModel/model/illegal/IllegalWord.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace illegal {

class WordList {
public:
    using Word = std::shared_ptr<const CIllegalWord>;

    // Unset words stay in the list but never match. Throws std::bad_alloc without memory.
    WordList(WordEncoding encoding, std::vector<Word> words);

    WordEncoding Encoding() const { return m_encoding; }
    const std::vector<Word>& Words() const { return m_words; }

    // True when a word of the list occurs in the text.
    bool Contains(std::string_view text) const;
    // Masks every word in list order (CIllegalWord::Mask).
    void Mask(char* text) const;

private:
    static constexpr uint32_t kNoState = UINT32_MAX;
    static constexpr uint32_t kDenseFrom = 12;  // states with this many edges get a full row

    struct State {
        uint32_t fail = 0;
        uint32_t depth = 0;
        int32_t word = -1;         // a word whose folded bytes end here
        uint32_t outputLink = 0;   // nearest state on the fail chain with a word (0: none)
        uint32_t firstEdge = 0;
        uint32_t edgeCount = 0;
        int32_t denseRow = -1;
    };

    void Build();
    uint32_t Goto(uint32_t state, unsigned char byte) const;
    uint32_t Step(uint32_t state, unsigned char byte) const;

    WordEncoding m_encoding;
    std::vector<Word> m_words;
    std::vector<State> m_states;
    std::vector<unsigned char> m_edgeBytes;  // per state, sorted
    std::vector<uint32_t> m_edgeTargets;
    std::vector<uint32_t> m_denseRows;       // 256 targets per dense state, kNoState when absent
};

}  // namespace illegal
