// The general index of a word list: an Aho-Corasick automaton over the words' case-folded
// bytes.
//
// Contains() walks the text once, character by character, feeding the folded bytes to the
// automaton; at each character end it takes the words that end there and whose start is a
// character boundary, and confirms each with CIllegalWord::MatchesAt. Cost: linear in the
// text plus the candidates, whatever the words' overlaps. It serves any list; the character
// index (CharacterIndex.h) is faster and is used wherever its alphabet fits.
#pragma once

#include "LumoraModel/model/illegal/IllegalWord.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace illegal {

class ByteIndex {
public:
    // Keeps a reference to `words`, which must outlive the index. Throws std::bad_alloc.
    ByteIndex(WordEncoding encoding, const std::vector<std::shared_ptr<const CIllegalWord>>& words);

    bool Contains(std::string_view text) const;

private:
    // States with this many edges (and the root) get a full row of 256 next states; they are
    // numbered first, so a state below m_denseCount is its own row number.
    static constexpr uint32_t kDenseFrom = 8;

    struct SparseState {
        uint32_t fail;
        uint32_t firstEdge;
        uint32_t edgeCount;
    };
    struct Output {
        uint32_t depth = 0;
        int32_t word = -1;         // a word whose folded bytes end here, or -1
        uint32_t firstOutput = 0;  // this state or the nearest on its fail chain with a word
        uint32_t nextOutput = 0;   // with a word: the next state with a word on its fail chain
    };

    void Build();
    uint32_t Step(uint32_t state, unsigned char byte) const;
    bool HasOutput(uint32_t state) const { return (m_outputBits[state >> 6] >> (state & 63)) & 1; }

    WordEncoding m_encoding;
    const std::vector<std::shared_ptr<const CIllegalWord>>& m_words;
    uint32_t m_denseCount = 0;
    std::vector<uint32_t> m_rows;            // m_denseCount rows of 256
    std::vector<SparseState> m_sparse;       // state m_denseCount + i
    std::vector<unsigned char> m_edgeBytes;  // per sparse state, sorted
    std::vector<uint32_t> m_edgeTargets;
    std::vector<Output> m_outputs;           // per state
    std::vector<uint64_t> m_outputBits;      // per state: firstOutput != 0
};

}  // namespace illegal
