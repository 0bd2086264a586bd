/*
 * Builds an Aho-Corasick automaton over the folded bytes of the words and searches texts with it.
 * Build() first makes a pointer-free trie, then adds fail links and output chains, and finally
 * copies everything under new state numbers into flat arrays. Contains() moves through those
 * arrays with Step() and asks the word itself to confirm each candidate. State 0 is the root
 * throughout, which lets 0 also mean "no child" and "no output".
 */
#include "LumoraModel/model/illegal/ByteIndex.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace illegal {

namespace {

// The trie while it is built, before the states are renumbered.
struct ByteTrie {
    struct Node {
        std::vector<std::pair<unsigned char, uint32_t>> children;  // sorted by byte
        uint32_t fail = 0;
        uint32_t depth = 0;
        int32_t word = -1;
    };
    std::vector<Node> nodes{1};

    // Returns 0 when there is no such edge, which is unambiguous because the root is never a
    // child.
    uint32_t Child(uint32_t node, unsigned char byte) const {
        const auto& edges = nodes[node].children;
        const auto it = std::lower_bound(edges.begin(), edges.end(), byte,
                                         [](const auto& edge, unsigned char b) { return edge.first < b; });
        return it != edges.end() && it->first == byte ? it->second : 0;
    }

    // The automaton's move: follow fail links until a state has the byte; the root absorbs.
    uint32_t Step(uint32_t node, unsigned char byte) const {
        for (;;) {
            if (const uint32_t next = Child(node, byte))
                return next;
            if (node == 0)
                return 0;
            node = nodes[node].fail;
        }
    }
};

}  // namespace

ByteIndex::ByteIndex(WordEncoding encoding, const std::vector<std::shared_ptr<const CIllegalWord>>& words)
    : m_encoding(encoding), m_words(words) {
    Build();
}

void ByteIndex::Build() {
    ByteTrie trie;
    for (std::size_t index = 0; index < m_words.size(); ++index) {
        const CIllegalWord* word = m_words[index].get();
        // Skipped entries still count in `index`, so a stored word number remains a position in
        // m_words.
        if (!word || !word->IsSet())
            continue;
        uint32_t node = 0;
        for (const char c : word->Folded()) {
            const unsigned char byte = static_cast<unsigned char>(c);
            uint32_t next = trie.Child(node, byte);
            if (next == 0) {
                next = static_cast<uint32_t>(trie.nodes.size());
                auto& edges = trie.nodes[node].children;
                // The edge goes in before the new node is appended: push_back may move the nodes
                // and leave `edges` dangling. The lower_bound position keeps the children sorted
                // for Child().
                edges.insert(std::lower_bound(edges.begin(), edges.end(), std::pair<unsigned char, uint32_t>(byte, 0)),
                             {byte, next});
                ByteTrie::Node added;
                added.depth = trie.nodes[node].depth + 1;
                trie.nodes.push_back(std::move(added));
            }
            node = next;
        }
        // Among words with equal folded bytes, the first in the list keeps the state.
        if (trie.nodes[node].word < 0)
            trie.nodes[node].word = static_cast<int32_t>(index);
    }

    // Fail links breadth first (a fail state is always shallower), with the outputs.
    const uint32_t count = static_cast<uint32_t>(trie.nodes.size());
    std::vector<uint32_t> order;
    order.reserve(count);
    order.push_back(0);
    std::vector<Output> outputs(count);
    // `order` grows while it is walked, so the loop has to use an index and the size must be read
    // afresh each time.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const uint32_t node = order[i];
        const ByteTrie::Node& n = trie.nodes[node];
        Output& out = outputs[node];
        out.depth = n.depth;
        out.word = n.word;
        if (node != 0) {
            // The fail state came earlier in `order`, so its outputs are final. With the words
            // "he" and "she", the state of "she" has itself as firstOutput and the state of "he"
            // as nextOutput.
            const uint32_t inherited = outputs[n.fail].firstOutput;
            out.firstOutput = n.word >= 0 ? node : inherited;
            out.nextOutput = n.word >= 0 ? inherited : 0;
        }
        for (const auto& [byte, child] : n.children) {
            // Children of the root must fail to the root directly; a Step from the root would find
            // the child itself and make it its own fail state.
            trie.nodes[child].fail = node == 0 ? 0 : trie.Step(n.fail, byte);
            order.push_back(child);
        }
    }

    // Renumber: full-row states first (the root stays 0), then the sparse ones.
    std::vector<uint32_t> id(count);
    // The root comes first in `order` and so gets number 0.
    m_denseCount = 0;
    for (const uint32_t node : order)
        if (node == 0 || trie.nodes[node].children.size() >= kDenseFrom)
            id[node] = m_denseCount++;
    uint32_t nextSparse = m_denseCount;
    for (const uint32_t node : order)
        if (!(node == 0 || trie.nodes[node].children.size() >= kDenseFrom))
            id[node] = nextSparse++;

    m_rows.assign(std::size_t(m_denseCount) * 256, 0);
    m_sparse.assign(count - m_denseCount, SparseState{});
    m_edgeBytes.clear();
    m_edgeTargets.clear();
    m_outputs.assign(count, Output{});
    m_outputBits.assign((count + 63) / 64, 0);
    for (uint32_t node = 0; node < count; ++node) {
        const ByteTrie::Node& n = trie.nodes[node];
        const uint32_t self = id[node];
        Output out = outputs[node];
        // Zero has to stay zero here, since it ends the output chain; other links are translated
        // to the new numbers.
        out.firstOutput = out.firstOutput ? id[out.firstOutput] : 0;
        out.nextOutput = out.nextOutput ? id[out.nextOutput] : 0;
        m_outputs[self] = out;
        if (out.firstOutput)
            m_outputBits[self >> 6] |= uint64_t(1) << (self & 63);
        if (self < m_denseCount) {
            // A full row already holds the fail moves, so a step from it never walks.
            uint32_t* row = m_rows.data() + std::size_t(self) * 256;
            for (unsigned byte = 0; byte < 256; ++byte)
                row[byte] = id[trie.Step(node, static_cast<unsigned char>(byte))];
        } else {
            SparseState& s = m_sparse[self - m_denseCount];
            s.fail = id[n.fail];
            // The edges of one state lie next to each other in both edge arrays, in byte order, so
            // a start and a count describe them.
            s.firstEdge = static_cast<uint32_t>(m_edgeBytes.size());
            s.edgeCount = static_cast<uint32_t>(n.children.size());
            for (const auto& [byte, child] : n.children) {
                m_edgeBytes.push_back(byte);
                m_edgeTargets.push_back(id[child]);
            }
        }
    }
}

// Sparse states are searched linearly, stopping early because their bytes are sorted, and a miss
// moves to the fail state. The loop ends at the latest at the root, which has a full row.
inline uint32_t ByteIndex::Step(uint32_t state, unsigned char byte) const {
    while (state >= m_denseCount) {
        const SparseState& s = m_sparse[state - m_denseCount];
        const unsigned char* bytes = m_edgeBytes.data() + s.firstEdge;
        for (uint32_t i = 0; i < s.edgeCount && bytes[i] <= byte; ++i)
            if (bytes[i] == byte)
                return m_edgeTargets[s.firstEdge + i];
        state = s.fail;
    }
    return m_rows[std::size_t(state) * 256 + byte];
}

bool ByteIndex::Contains(std::string_view text) const {
    // A single state is the root alone, which means that no word was indexed.
    if (m_outputs.size() <= 1 || text.empty())
        return false;
    // Character starts of the text seen so far, for the start check of each candidate.
    thread_local std::vector<uint64_t> starts;
    // The bitmap is kept per thread and only grows, so most of its cost is paid once; the part
    // this text uses must be cleared, as it holds bits of an earlier text.
    const std::size_t wordsNeeded = text.size() / 64 + 1;
    if (starts.size() < wordsNeeded)
        starts.resize(wordsNeeded);
    std::fill_n(starts.begin(), wordsNeeded, 0);

    uint32_t state = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = CharLengthAt(text, at, m_encoding);
        starts[at >> 6] |= uint64_t(1) << (at & 63);
        if (length == 1) {
            // Only one-byte characters are folded. In GB18030 the second byte of a character can
            // have the value of an ASCII letter, and folding it would turn the character into
            // another one.
            state = Step(state, FoldAsciiLetter(static_cast<unsigned char>(text[at])));
        } else {
            for (std::size_t k = 0; k < length; ++k)
                state = Step(state, static_cast<unsigned char>(text[at + k]));
        }
        at += length;
        // The test comes after a whole character, so a word ending in the middle of one is not
        // considered.
        if (!HasOutput(state))
            continue;
        for (uint32_t hit = m_outputs[state].firstOutput; hit != 0; hit = m_outputs[hit].nextOutput) {
            // Depth equals the word's length in bytes: with 10 bytes read and a depth of 4, the
            // candidate starts at offset 6. Its bytes may begin inside a character, which the
            // start bit rules out before MatchesAt is asked. A rejected candidate leaves the
            // shorter ones on the chain to be tried.
            const std::size_t start = at - m_outputs[hit].depth;
            if (((starts[start >> 6] >> (start & 63)) & 1) &&
                m_words[std::size_t(m_outputs[hit].word)]->MatchesAt(text, start))
                return true;
        }
    }
    return false;
}

}  // namespace illegal
