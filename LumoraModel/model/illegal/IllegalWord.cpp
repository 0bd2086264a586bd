/*
 * Stores one word in two forms and searches texts for it character by character. SetWord fills
 * both: Match and MatchesAt compare the folded form, Mask the word as given. The searches advance
 * by CharLengthAt, so the text must be in the word's own encoding for the steps to land on
 * character boundaries.
 */
#include "LumoraModel/model/illegal/IllegalWord.h"

#include <cstring>
#include <new>

using illegal::CharLengthAt;
using illegal::FoldAsciiLetter;

// The argument must not point into this object's own Word(), since Clear() releases that storage
// before the copy is made.
int CIllegalWord::SetWord(const char* word) {
    Clear();
    if (!word || !*word)
        return -2;
    try {
        std::string copy(word);
        std::string folded = illegal::FoldedWord(copy, m_encoding);
        m_word = std::move(copy);
        m_folded = std::move(folded);
    } catch (const std::bad_alloc&) {
        Clear();
        return -1;
    }
    m_set = true;
    return 0;
}

void CIllegalWord::Clear() {
    m_set = false;
    // Swapping with an empty temporary gives the storage back, which clear() need not do.
    std::string().swap(m_word);
    std::string().swap(m_folded);
}

bool CIllegalWord::MatchesAt(std::string_view text, std::size_t start) const {
    // The start test must come before the subtraction, which is unsigned and would wrap.
    if (!m_set || start > text.size() || text.size() - start < m_folded.size())
        return false;
    const std::size_t end = start + m_folded.size();
    std::size_t at = start;
    while (at < end) {
        const std::size_t length = CharLengthAt(text, at, m_encoding);
        // For a 2-byte word, a two-byte character found at start + 1 would reach start + 3, past
        // the end at start + 2.
        if (at + length > end)
            return false;  // the word would end inside a character
        if (length == 1) {
            // Only the text byte is folded, as m_folded already is. Longer characters are compared
            // byte for byte, because a GB18030 trail byte can have the value of an ASCII letter
            // and folding it would make another character match.
            if (FoldAsciiLetter(static_cast<unsigned char>(text[at])) != static_cast<unsigned char>(m_folded[at - start]))
                return false;
        } else if (std::memcmp(text.data() + at, m_folded.data() + (at - start), length) != 0) {
            return false;
        }
        at += length;
    }
    return true;
}

int CIllegalWord::Match(std::string_view text) const {
    if (!m_set)
        return 1;
    for (std::size_t at = 0; at < text.size() && text.size() - at >= m_folded.size();
         at += CharLengthAt(text, at, m_encoding)) {
        if (MatchesAt(text, at))
            return 0;
    }
    return 1;
}

int CIllegalWord::Mask(char* text) const {
    if (!m_set || !text)
        return 0;
    const std::size_t length = std::strlen(text);
    const std::string_view view(text, length);
    const std::size_t n = m_word.size();
    int masked = 0;
    std::size_t at = 0;
    while (at < length && length - at >= n) {
        if (std::memcmp(text + at, m_word.data(), n) == 0) {
            std::size_t end = at;
            // Equal bytes are not enough: the characters from here must end exactly at at + n.
            // With n = 2, a one-byte and then a two-byte character lead to 3, so nothing is
            // overwritten.
            while (end < at + n)
                end += CharLengthAt(view, end, m_encoding);
            if (end == at + n) {
                // One asterisk per byte, not per character, keeps the text's length and its
                // terminator. Masking "aa" in "aaa" gives "**a", as the search goes on behind the
                // run.
                std::memset(text + at, '*', n);
                masked = 1;
                at = end;
                continue;
            }
        }
        at += CharLengthAt(view, at, m_encoding);
    }
    return masked;
}
