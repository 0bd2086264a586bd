// One forbidden word and its search in a text of the same encoding.
//
// A word occurs where its bytes start and end on character boundaries of the text and
// equal the text's bytes there, single-byte ASCII letters compared without case. Every
// boundary is a candidate, so neither an earlier partial match nor a look-alike byte inside
// a double-byte character hides a later occurrence.
#pragma once

#include "LumoraModel/model/illegal/TextUnits.h"

#include <cstddef>
#include <string>
#include <string_view>

class CIllegalWord {
public:
    explicit CIllegalWord(illegal::WordEncoding encoding = illegal::WordEncoding::Gb18030) : m_encoding(encoding) {}

    // Stores a copy of `word`: 0 done; -2 for a null or empty word, -1 without memory (the
    // word is unset after either).
    int SetWord(const char* word);
    // 0 when the word occurs in `text`, 1 when it does not or the word is unset.
    int Match(std::string_view text) const;
    // Overwrites every occurrence, compared case-sensitively, with asterisks: 1 when at
    // least one was overwritten, else 0. Searching resumes after each overwritten run.
    int Mask(char* text) const;
    void Clear();

    bool IsSet() const { return m_set; }
    const std::string& Word() const { return m_word; }
    // The word with its single-byte capitals lowered, as the list index stores it.
    const std::string& Folded() const { return m_folded; }
    illegal::WordEncoding Encoding() const { return m_encoding; }

    // True when the word occurs at `start`, which must be a character boundary of `text`.
    bool MatchesAt(std::string_view text, std::size_t start) const;

private:
    illegal::WordEncoding m_encoding;
    bool m_set = false;
    std::string m_word;
    std::string m_folded;
};
