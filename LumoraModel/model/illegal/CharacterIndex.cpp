/*
 * Searches texts for words one character at a time, using an automaton whose alphabet is the set
 * of characters found in the words. Build() gives each such character a 16-bit symbol, forms a
 * trie of symbols with fail links, and packs it into one array of records in which a state's
 * number is its record's offset. Search() maps each character to its symbol and calls Step() until
 * kMatch comes back. Characters in no word have symbol 0, which leads back to the root. Build()
 * returns null when the symbols or the records exceed what their numbers can hold.
 */
#include "LumoraModel/model/illegal/CharacterIndex.h"

#include <algorithm>
#include <unordered_map>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace illegal {

namespace {

// Keys of the symbol tables. Two-byte GB18030 characters: lead << 8 | trail. UTF-8 of two
// or three bytes: the code point. Four bytes: the bytes, first one highest.
inline uint32_t Utf8CodePoint(const unsigned char* p, std::size_t length) {
    // The bytes E4 B8 AD give 0x4E2D: 4 << 12, 0x38 << 6 and 0x2D put together.
    if (length == 2)
        return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
}

inline uint32_t Packed(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The trie of symbol sequences while the index is built.
struct SymbolTrie {
    struct Node {
        std::vector<std::pair<uint16_t, uint32_t>> children;  // sorted by symbol
        uint32_t fail = 0;
        bool word = false;
        bool match = false;  // a word ends here or on the fail chain
    };
    std::vector<Node> nodes{1};

    // Returns 0 for a missing edge; the root is never a child, so 0 cannot be a real answer.
    uint32_t Child(uint32_t node, uint16_t symbol) const {
        const auto& edges = nodes[node].children;
        const auto it = std::lower_bound(edges.begin(), edges.end(), symbol,
                                         [](const auto& edge, uint16_t s) { return edge.first < s; });
        return it != edges.end() && it->first == symbol ? it->second : 0;
    }
    uint32_t Step(uint32_t node, uint16_t symbol) const {
        for (;;) {
            if (const uint32_t next = Child(node, symbol))
                return next;
            if (node == 0)
                return 0;
            node = nodes[node].fail;
        }
    }
};

}  // namespace

std::unique_ptr<CharacterIndex> CharacterIndex::Build(WordEncoding encoding,
                                                      const std::vector<std::shared_ptr<const CIllegalWord>>& words) {
    std::unique_ptr<CharacterIndex> index(new CharacterIndex(encoding));
    CharacterIndex& x = *index;
    x.m_pages.assign(256, 0);  // the empty page
    uint32_t symbols = 0;
    bool full = false;
    std::unordered_map<uint32_t, uint16_t> wide;
    // Numbers a character on first sight and returns the same symbol afterwards. Numbering starts
    // at 1, as 0 marks a character in no word, and stops below kFree, which marks empty slots in
    // the records.
    auto add = [&](uint16_t& slot) -> uint16_t {
        if (slot == 0) {
            if (symbols + 1 >= kFree) {
                full = true;
                return 0;
            }
            slot = uint16_t(++symbols);
        }
        return slot;
    };
    auto symbolFor = [&](const unsigned char* p, std::size_t length) -> uint16_t {
        if (length == 1) {
            const uint16_t s = add(x.m_single[p[0]]);
            // The words are folded, so the capital letter is given the symbol of the small one.
            // Search() can then look bytes up without folding them.
            if (p[0] >= 'a' && p[0] <= 'z')
                x.m_single[p[0] - 'a' + 'A'] = s;
            return s;
        }
        if (length == 4)
            return add(wide[Packed(p)]);
        const uint32_t key = encoding == WordEncoding::Gb18030 ? (uint32_t(p[0]) << 8 | p[1]) : Utf8CodePoint(p, length);
        // The high byte of the key picks a page, which is created on first use. Page 0 stays all
        // zero and serves every high byte without a page, so lookups need no test. For 0x4E2D the
        // entry is number 0x2D of the page for 0x4E.
        uint16_t& page = x.m_pageOf[key >> 8];
        if (page == 0) {
            page = uint16_t(x.m_pages.size() / 256);
            x.m_pages.resize(x.m_pages.size() + 256, 0);
        }
        return add(x.m_pages[std::size_t(page) * 256 + (key & 0xFF)]);
    };

    SymbolTrie trie;
    for (const auto& word : words) {
        if (!word || !word->IsSet())
            continue;
        const std::string& folded = word->Folded();
        const auto* bytes = reinterpret_cast<const unsigned char*>(folded.data());
        uint32_t node = 0;
        for (std::size_t at = 0; at < folded.size();) {
            const std::size_t length = CharLengthAt(folded, at, encoding);
            const uint16_t symbol = symbolFor(bytes + at, length);
            // Running out of symbols abandons the whole index, since a word with an unnumbered
            // character could not be found.
            if (full)
                return nullptr;
            at += length;
            uint32_t next = trie.Child(node, symbol);
            if (next == 0) {
                next = uint32_t(trie.nodes.size());
                auto& edges = trie.nodes[node].children;
                // The insertion has to come before emplace_back, which may move the nodes and
                // invalidate `edges`.
                edges.insert(std::lower_bound(edges.begin(), edges.end(), std::pair<uint16_t, uint32_t>(symbol, 0)),
                             {symbol, next});
                trie.nodes.emplace_back();
            }
            node = next;
        }
        trie.nodes[node].word = true;
    }
    // The map is needed only while numbering; lookups use a sorted array that Wide() can bisect.
    x.m_wide.assign(wide.begin(), wide.end());
    std::sort(x.m_wide.begin(), x.m_wide.end());

    // Fail links breadth first (a fail state is always shallower), and the match marks.
    std::vector<uint32_t> order{0};
    order.reserve(trie.nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const uint32_t node = order[i];
        SymbolTrie::Node& n = trie.nodes[node];
        // The fail state was visited earlier, so its mark is final. A state also matches when a
        // shorter word ends there: with the words "he" and "shed", the state "she" already
        // matches.
        n.match = n.word || (node != 0 && trie.nodes[n.fail].match);
        for (const auto& [symbol, child] : n.children) {
            trie.nodes[child].fail = node == 0 ? 0 : trie.Step(n.fail, symbol);
            order.push_back(child);
        }
    }

    // Each state's edge table: the fewest buckets that hold every symbol without a bucket
    // taking more than kRun (hashed; by the symbol's low bits from 2^13 buckets on, where at
    // most 8 of the 65,535 symbols share a bucket).
    auto layout = [](const std::vector<std::pair<uint16_t, uint32_t>>& edges) {
        uint32_t header = 0;
        // Starts from the least number of buckets that could hold the edges: 20 edges at 8 a
        // bucket need 4 buckets, so header 2. The loop after it doubles the buckets until none
        // overflows.
        while ((std::size_t(kRun) << header) < edges.size())
            ++header;
        for (;; ++header) {
            if (header >= 13) {
                header = 13 | kIdentity;
                break;
            }
            std::vector<uint8_t> load(std::size_t(1) << header, 0);
            bool fits = true;
            for (const auto& edge : edges)
                fits = fits && ++load[BucketOf(edge.first, header)] <= kRun;
            if (fits)
                break;
        }
        return header;
    };

    // Records in breadth-first order, each state's id its record's offset (the root's at 0,
    // without edges: its row stands in); a match state needs none (the search ends there).
    static const std::vector<std::pair<uint16_t, uint32_t>> kNoEdges;
    std::vector<uint32_t> id(trie.nodes.size(), 0), headers(trie.nodes.size(), 0);
    std::size_t size = 0;
    for (const uint32_t node : order) {
        const SymbolTrie::Node& n = trie.nodes[node];
        if (n.match)
            continue;
        // Offsets must stay distinct from kMatch, which is used as a target in place of an offset.
        if (size > kMatch - kRecordTail)
            return nullptr;  // past what an id can number
        id[node] = uint32_t(size);
        headers[node] = layout(node == 0 ? kNoEdges : n.children);
        const std::size_t buckets = std::size_t(1) << (headers[node] & kBitsMask);
        // A record is the fail state, the header, four words of symbol slots per bucket (eight
        // 16-bit symbols) and the targets. One bucket fills from the front, so it stores just as
        // many targets as it has edges: 3 edges take 2 + 4 + 3 = 9 words. Several buckets can have
        // gaps and reserve all 8 targets each.
        size += 2 + 4 * buckets + (buckets == 1 ? n.children.size() * (node != 0) : kRun * buckets);
    }
    // Edges into a matching state carry kMatch itself, so the search stops there and such a
    // state's id is never followed.
    auto target = [&](uint32_t node) { return trie.nodes[node].match ? kMatch : id[node]; };
    // Entry 0 stays 0, which sends a character found in no word back to the root.
    x.m_rootRow.assign(std::size_t(symbols) + 1, 0);
    for (const auto& [symbol, child] : trie.nodes[0].children)
        x.m_rootRow[symbol] = target(child);
    x.m_records.assign(size + kRecordTail, 0);
    for (const uint32_t node : order) {
        const SymbolTrie::Node& n = trie.nodes[node];
        if (n.match)
            continue;
        uint32_t* record = x.m_records.data() + id[node];
        const uint32_t header = headers[node], buckets = 1u << (header & kBitsMask);
        // A state without a match never fails to a matching one, because the match mark is
        // inherited along the fail link; the fail state therefore has a record.
        record[0] = id[n.fail];
        record[1] = header;
        auto* slots = reinterpret_cast<unsigned char*>(record + 2);
        // Empty slots must not hold 0, or symbol 0 would be found in them and lead to a target
        // that was never set.
        const uint16_t free = kFree;
        for (std::size_t slot = 0; slot < std::size_t(buckets) * kRun; ++slot)
            std::memcpy(slots + 2 * slot, &free, 2);
        if (node == 0)
            continue;
        uint32_t* targets = record + 2 + 4 * buckets;
        std::vector<uint8_t> load(buckets, 0);
        for (const auto& [symbol, child] : n.children) {
            const uint32_t bucket = BucketOf(symbol, header);
            // layout() has made sure that no bucket receives more than kRun symbols, so the slot
            // stays inside its bucket. Symbol and target share the slot number, which is how
            // Step() gets from one to the other.
            const std::size_t slot = std::size_t(bucket) * kRun + load[bucket]++;
            std::memcpy(slots + 2 * slot, &symbol, 2);
            targets[slot] = target(child);
        }
    }
    return index;
}

uint32_t CharacterIndex::Wide(uint32_t packed) const {
    // The 0 in the pair sorts before any symbol, so the search lands on the entry for `packed` if
    // there is one.
    const auto it = std::lower_bound(m_wide.begin(), m_wide.end(), std::pair<uint32_t, uint16_t>(packed, 0));
    return it != m_wide.end() && it->first == packed ? it->second : 0;
}

// Has to form its keys exactly as Build() does, or characters of the words would not be
// recognised. Returns 0 for a character that is in no word.
uint32_t CharacterIndex::SymbolOf(const unsigned char* p, std::size_t length) const {
    if (length == 1)
        return m_single[p[0]];
    if (length == 4)
        return m_wide.empty() ? 0 : Wide(Packed(p));
    const uint32_t key = m_encoding == WordEncoding::Gb18030 ? (uint32_t(p[0]) << 8 | p[1]) : Utf8CodePoint(p, length);
    return m_pages[std::size_t(m_pageOf[key >> 8]) * 256 + (key & 0xFF)];
}

// The lanes of the eight 16-bit symbols at `p` that equal `symbol`, two mask bits a lane.
inline uint32_t CharacterIndex::Lanes(const uint32_t* p, uint32_t symbol) {
#if defined(__SSE2__)
    const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The mask has one bit per byte, so an equal symbol in lane 3 sets bits 6 and 7; the portable
    // branch builds the same mask.
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(slots, _mm_set1_epi16(short(symbol)))));
#else
    uint16_t slots[kRun];
    std::memcpy(slots, p, sizeof(slots));
    uint32_t lanes = 0;
    for (uint32_t i = 0; i < kRun; ++i)
        lanes |= slots[i] == symbol ? 3u << (2 * i) : 0;
    return lanes;
#endif
}

// Follows fail links until a record has the symbol. `fromRoot` is the root's move for this symbol,
// looked up beforehand, because the root's own record has only empty slots.
inline uint32_t CharacterIndex::Step(const uint32_t* records, uint32_t fromRoot, uint32_t state, uint32_t symbol) {
    for (;;) {
        const uint32_t* record = records + state;
        const uint32_t header = record[1];
        const uint32_t bucket = BucketOf(symbol, header);
        const uint32_t lanes = Lanes(record + 2 + 4 * bucket, symbol);
        // The lowest set bit divided by two is the lane. With header 2, bucket 1 and mask 0xC0 the
        // lane is 3, and the target is at 2 + 16 + 8 + 3 = 29.
        if (lanes)
            return record[2 + (4u << (header & kBitsMask)) + bucket * kRun + unsigned(__builtin_ctz(lanes)) / 2];
        state = record[0];
        if (state == 0)
            return fromRoot;
    }
}

template <WordEncoding E>
bool CharacterIndex::Search(const unsigned char* p, std::size_t size) const {
    const std::string_view text(reinterpret_cast<const char*>(p), size);
    const uint16_t* single = m_single;
    const uint16_t* pageOf = m_pageOf;
    const uint16_t* pages = m_pages.data();
    const uint32_t* rootRow = m_rootRow.data();
    const uint32_t* records = m_records.data();
    uint32_t state = 0;
    std::size_t at = 0;
    while (at < size) {
        const unsigned b0 = p[at];
        uint32_t symbol;
        if (E == WordEncoding::Gb18030) {
            // Single bytes and two-byte characters without a branch between them.
            const unsigned b1 = at + 1 < size ? p[at + 1] : 0;
            // At the end of the text b1 is 0, which fails the two-byte test. The unsigned
            // subtraction tests both ends at once: values below 0x40 wrap to large numbers, and
            // 0x40 to 0xFE pass, with 0x7F excluded separately. Four-byte characters have a digit
            // as second byte and so reach the general branch.
            if (b0 < 0x80) {
                symbol = single[b0];
                at += 1;
            } else if (b0 != 0x80 && b0 != 0xFF && b1 - 0x40u < 0xBFu && b1 != 0x7F) {
                symbol = pages[std::size_t(pageOf[b0]) * 256 + b1];
                at += 2;
            } else {
                const std::size_t length = CharLengthAt(text, at, E);
                symbol = SymbolOf(p + at, length);
                at += length;
            }
        } else if (b0 < 0x80) {
            symbol = single[b0];
            at += 1;
        } else {
            const std::size_t length = CharLengthAt(text, at, E);
            symbol = SymbolOf(p + at, length);
            at += length;
        }
        const uint32_t next = Step(records, rootRow[symbol], state, symbol);
        // No check of the start is needed, as in a byte-wise search: the text is consumed in whole
        // characters, so a match begins and ends on character boundaries.
        if (next == kMatch)
            return true;
        state = next;
    }
    return false;
}

bool CharacterIndex::Contains(std::string_view text) const {
    // A row with nothing but entry 0 means that no character was numbered, so there is nothing to
    // find.
    if (m_rootRow.size() <= 1 || text.empty())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The encoding is chosen once here, which keeps that decision out of the loop over the text.
    return m_encoding == WordEncoding::Gb18030 ? Search<WordEncoding::Gb18030>(p, text.size())
                                               : Search<WordEncoding::Utf8>(p, text.size());
}

}  // namespace illegal
