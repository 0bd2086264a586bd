// The fast index of a word list: an Aho-Corasick automaton whose steps are whole characters.
//
// Every character that occurs in a word gets a symbol number from 1 up (a single-byte
// letter and its capital share one); every other character is symbol 0, which no word
// contains. Contains() reads the text one character at a time, finds its symbol in small
// tables (single bytes directly; two- and three-byte characters through 256-entry pages made
// only for the lead values the words use; four-byte characters by binary search) and takes
// one step. The automaton only ever sees whole characters, so a word it finds starts and
// ends on character boundaries of the text and no candidate needs checking afterwards.
//
// Each state is a record in one array, laid out breadth first so the shallow states, where
// a clean text spends its time, lie together; a state's number is its record's offset. A
// record holds the fail state and the (symbol, next state) edges in a table of buckets of
// kRun 16-bit symbols, a bucket compared all at once: as few buckets (a power of two) as
// leave none holding more than kRun, so a symbol is in its bucket or nowhere and a step
// reads one bucket per state it visits. The root's record has no edges; its row by symbol
// stands in. A next state that completes a word, itself or along its fail chain, is kMatch
// and ends the search; such states need no record.
#pragma once

#include "LumoraModel/model/illegal/IllegalWord.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace illegal {

class CharacterIndex {
public:
    // Null when the words use more characters than 16-bit symbols can number. Throws
    // std::bad_alloc.
    static std::unique_ptr<CharacterIndex> Build(WordEncoding encoding,
                                                 const std::vector<std::shared_ptr<const CIllegalWord>>& words);

    bool Contains(std::string_view text) const;

private:
    static constexpr uint32_t kMatch = 0x80000000u;
    static constexpr uint32_t kRun = 8;
    static constexpr uint16_t kFree = 0xFFFF;      // an empty slot; symbols stop below it
    static constexpr std::size_t kRecordTail = 4;  // a bucket's 16-byte read stays in the array
    static constexpr uint32_t kBitsMask = 0xFF;
    static constexpr uint32_t kIdentity = 0x100;   // buckets chosen by the symbol's low bits

    // A record: [0] fail state, [1] header: log2 of the buckets | kIdentity, then the
    // symbols of every slot (two a word), then the next state of every slot (one bucket: of
    // the edges only).
    static uint32_t BucketOf(uint32_t symbol, uint32_t header) {
        const uint32_t hashed = (header & kIdentity) ? symbol : (symbol * 0x9E3779B1u) >> 16;
        return hashed & ((1u << (header & kBitsMask)) - 1);
    }
    static uint32_t Lanes(const uint32_t* symbols, uint32_t symbol);

    explicit CharacterIndex(WordEncoding encoding) : m_encoding(encoding) {}

    template <WordEncoding E>
    bool Search(const unsigned char* text, std::size_t size) const;
    // The symbol of the character of `length` bytes at `p` (slow path: any length).
    uint32_t SymbolOf(const unsigned char* p, std::size_t length) const;
    uint32_t Wide(uint32_t packed) const;
    // The next state from `state` on `symbol`; `fromRoot` is the root's row entry for it.
    static uint32_t Step(const uint32_t* records, uint32_t fromRoot, uint32_t state, uint32_t symbol);

    WordEncoding m_encoding;
    uint16_t m_single[256] = {};  // by byte
    uint16_t m_pageOf[256] = {};  // by the high byte of a 16-bit key; 0 is the empty page
    std::vector<uint16_t> m_pages;                   // 256 symbols per page
    std::vector<std::pair<uint32_t, uint16_t>> m_wide;  // four-byte characters, sorted
    std::vector<uint32_t> m_rootRow;                 // next state (or kMatch) by symbol; 0: none
    std::vector<uint32_t> m_records;
};

}  // namespace illegal
