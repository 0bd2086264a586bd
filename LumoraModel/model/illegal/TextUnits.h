// Character boundaries and ASCII case folding of the filter's two byte encodings.
//
// A forbidden word counts only where it starts and ends on a character boundary of the
// text, and only ASCII letters that stand as characters of their own fold: a GB18030 trail
// byte in 0x40..0x7E is half of a double-byte character even when it looks like a letter.
//
// Ill-formed bytes are characters of one byte each, so every byte string has exactly one
// segmentation and the search is defined for any input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace illegal {

enum class WordEncoding {
    Utf8,     // the built-in list and UTF-8 texts
    Gb18030,  // the word-list file and GB18030 texts
};

// Bytes of the character that starts at `offset` (offset < text.size()): 1 to 4.
//   UTF-8: well-formed sequences (no overlongs, surrogates or code points past U+10FFFF).
//   GB18030: 00..7F; 81..FE with 40..7E or 80..FE; 81..FE 30..39 81..FE 30..39.
inline std::size_t CharLengthAt(std::string_view text, std::size_t offset, WordEncoding encoding) {
    const auto byte = [&](std::size_t i) -> unsigned {
        return offset + i < text.size() ? static_cast<unsigned char>(text[offset + i]) : 0x100u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (encoding == WordEncoding::Gb18030) {
        if (lead == 0x80 || lead == 0xFF)
            return 1;
        const unsigned second = byte(1);
        if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
            return 2;
        if (second >= 0x30 && second <= 0x39) {
            const unsigned third = byte(2), fourth = byte(3);
            if (third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39)
                return 4;
        }
        return 1;
    }
    const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        const unsigned b = byte(i);
        return b >= low && b <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 1;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0 ? continuation(1, 0xA0) : lead == 0xED ? continuation(1, 0x80, 0x9F) : continuation(1);
        return second && continuation(2) ? 3 : 1;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? continuation(1, 0x90) : lead == 0xF4 ? continuation(1, 0x80, 0x8F) : continuation(1);
        return second && continuation(2) && continuation(3) ? 4 : 1;
    }
    return 1;
}

inline unsigned char FoldAsciiLetter(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The word with its single-byte capital letters lowered; other bytes unchanged.
std::string FoldedWord(std::string_view word, WordEncoding encoding);

}  // namespace illegal
