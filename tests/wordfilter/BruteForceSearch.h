// Reference search for the filter's tests and fuzzer: tries every word at every character
// start of the text, written plainly and apart from the filter's own code.
#pragma once

#include <string>
#include <vector>

namespace wordfilter_test {

// Length of the character at i: well-formed UTF-8 or GB18030 sequences, else one byte.
inline size_t ReferenceCharLength(const std::string& s, size_t i, bool gb18030) {
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
    auto in = [](unsigned v, unsigned low, unsigned high) { return v >= low && v <= high; };
    const unsigned b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
    if (gb18030) {
        if (!in(b0, 0x81, 0xFE))
            return 1;
        if (in(b1, 0x40, 0x7E) || in(b1, 0x80, 0xFE))
            return 2;
        if (in(b1, 0x30, 0x39) && in(b2, 0x81, 0xFE) && in(b3, 0x30, 0x39))
            return 4;
        return 1;
    }
    // Table 3-7 of the Unicode standard: well-formed byte sequences.
    if (in(b0, 0xC2, 0xDF) && in(b1, 0x80, 0xBF)) return 2;
    if (b0 == 0xE0 && in(b1, 0xA0, 0xBF) && in(b2, 0x80, 0xBF)) return 3;
    if ((in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) && in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF)) return 3;
    if (b0 == 0xED && in(b1, 0x80, 0x9F) && in(b2, 0x80, 0xBF)) return 3;
    if (b0 == 0xF0 && in(b1, 0x90, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF)) return 4;
    if (in(b0, 0xF1, 0xF3) && in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF)) return 4;
    if (b0 == 0xF4 && in(b1, 0x80, 0x8F) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF)) return 4;
    return 1;
}

// The bytes with every one-byte capital letter lowered, and where characters start.
struct ReferenceText {
    std::string folded;
    std::vector<bool> starts;  // size + 1 entries; the end counts as a start

    ReferenceText(const std::string& s, bool gb18030) : folded(s), starts(s.size() + 1, false) {
        for (size_t i = 0; i < s.size();) {
            const size_t length = ReferenceCharLength(s, i, gb18030);
            starts[i] = true;
            if (length == 1 && s[i] >= 'A' && s[i] <= 'Z')
                folded[i] = static_cast<char>(s[i] - 'A' + 'a');
            i += length;
        }
        starts[s.size()] = true;
    }
};

// True when one of the non-empty words starts and ends on character starts of the text and
// equals it there, ignoring the case of one-byte letters.
inline bool ReferenceContains(const std::vector<std::string>& words, const std::string& text, bool gb18030) {
    const ReferenceText t(text, gb18030);
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        const ReferenceText w(word, gb18030);
        for (size_t start = 0; start + word.size() <= text.size(); ++start) {
            if (t.starts[start] && t.starts[start + word.size()] &&
                t.folded.compare(start, word.size(), w.folded) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace wordfilter_test
