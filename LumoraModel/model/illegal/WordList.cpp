#include "LumoraModel/model/illegal/WordList.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace illegal {

WordList::WordList(WordEncoding encoding, std::vector<Word> words)
    : m_encoding(encoding), m_words(std::move(words)) {
    Build();
}

void WordList::Build() {
    // Trie of the folded words, children kept sorted by byte.
    std::vector<std::vector<std::pair<unsigned char, uint32_t>>> children(1);
    m_states.assign(1, State{});
    for (std::size_t index = 0; index < m_words.size(); ++index) {
        const CIllegalWord* word = m_words[index].get();
        if (!word || !word->IsSet())
            continue;
        uint32_t state = 0;
        for (const char c : word->Folded()) {
            const unsigned char byte = static_cast<unsigned char>(c);
            auto& edges = children[state];
            auto it = std::lower_bound(edges.begin(), edges.end(), byte,
                                       [](const auto& edge, unsigned char b) { return edge.first < b; });
            if (it != edges.end() && it->first == byte) {
                state = it->second;
                continue;
            }
            const uint32_t next = static_cast<uint32_t>(m_states.size());
            State added;
            added.depth = m_states[state].depth + 1;
            edges.insert(it, {byte, next});
            m_states.push_back(added);
            children.emplace_back();
            state = next;
        }
        if (m_states[state].word < 0)
            m_states[state].word = static_cast<int32_t>(index);
    }

    // Flatten the edges; the root and busy states get a full row.
    m_edgeBytes.clear();
    m_edgeTargets.clear();
    m_denseRows.clear();
    for (uint32_t state = 0; state < m_states.size(); ++state) {
        State& s = m_states[state];
        const auto& edges = children[state];
        s.firstEdge = static_cast<uint32_t>(m_edgeBytes.size());
        s.edgeCount = static_cast<uint32_t>(edges.size());
        for (const auto& [byte, target] : edges) {
            m_edgeBytes.push_back(byte);
            m_edgeTargets.push_back(target);
        }
        if (state == 0 || edges.size() >= kDenseFrom) {
            s.denseRow = static_cast<int32_t>(m_denseRows.size() / 256);
            m_denseRows.resize(m_denseRows.size() + 256, state == 0 ? 0 : kNoState);
            for (const auto& [byte, target] : edges)
                m_denseRows[std::size_t(s.denseRow) * 256 + byte] = target;
        }
    }

    // Fail and output links, breadth first.
    std::deque<uint32_t> queue;
    for (const auto& [byte, target] : children[0]) {
        m_states[target].fail = 0;
        queue.push_back(target);
    }
    while (!queue.empty()) {
        const uint32_t state = queue.front();
        queue.pop_front();
        const uint32_t fail = m_states[state].fail;
        m_states[state].outputLink = m_states[fail].word >= 0 ? fail : m_states[fail].outputLink;
        for (const auto& [byte, target] : children[state]) {
            m_states[target].fail = Step(fail, byte);
            queue.push_back(target);
        }
    }
}

inline uint32_t WordList::Goto(uint32_t state, unsigned char byte) const {
    const State& s = m_states[state];
    if (s.denseRow >= 0)
        return m_denseRows[std::size_t(s.denseRow) * 256 + byte];
    const unsigned char* bytes = m_edgeBytes.data() + s.firstEdge;
    for (uint32_t i = 0; i < s.edgeCount; ++i) {
        if (bytes[i] == byte)
            return m_edgeTargets[s.firstEdge + i];
        if (bytes[i] > byte)
            break;
    }
    return kNoState;
}

inline uint32_t WordList::Step(uint32_t state, unsigned char byte) const {
    for (;;) {
        const uint32_t next = Goto(state, byte);
        if (next != kNoState)
            return next;  // the root's row is full, so the walk always ends
        state = m_states[state].fail;
    }
}

bool WordList::Contains(std::string_view text) const {
    if (m_states.size() <= 1 || text.empty())
        return false;
    // Character starts of the text seen so far, for the start check of each candidate.
    thread_local std::vector<unsigned char> starts;
    if (starts.size() < text.size())
        starts.resize(text.size());
    uint32_t state = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = CharLengthAt(text, at, m_encoding);
        starts[at] = 1;
        if (length == 1) {
            state = Step(state, FoldAsciiLetter(static_cast<unsigned char>(text[at])));
        } else {
            for (std::size_t k = 0; k < length; ++k) {
                if (k > 0)
                    starts[at + k] = 0;
                state = Step(state, static_cast<unsigned char>(text[at + k]));
            }
        }
        at += length;
        for (uint32_t hit = m_states[state].word >= 0 ? state : m_states[state].outputLink; hit != 0;
             hit = m_states[hit].outputLink) {
            const std::size_t start = at - m_states[hit].depth;
            if (starts[start] && m_words[std::size_t(m_states[hit].word)]->MatchesAt(text, start))
                return true;
        }
    }
    return false;
}

void WordList::Mask(char* text) const {
    if (!text)
        return;
    for (const Word& word : m_words)
        if (word)
            word->Mask(text);
}

}  // namespace illegal
