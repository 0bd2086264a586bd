/*
 * Reads UTF-8 text leniently, counts it in UTF-16 units, searches it, and converts numbers and
 * percent escapes. The text functions walk the bytes through decodeOne, which yields one code
 * point and moves an offset past it, so lengths, searches and conversions agree on where
 * characters begin. Searches that fold case or report UTF-16 ranges expand both texts into code
 * points with byte offsets, then map a hit back. Number readers skip white space and a sign and
 * stop at the first character that does not fit. Percent escaping sorts bytes with a table built
 * at compile time.
 */
#include "platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Continuation bytes have 10 as their top two bits, that is 0x80 to 0xBF.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Code points above U+FFFF need a surrogate pair, so U+1F600 counts 2. A replaced ill-formed part
// is U+FFFD and counts 1.
std::size_t utf16UnitsOf(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// Characters `text` splits into, with their byte offsets: offsets has one more entry than
// codePoints (the end).
struct Decoded {
    std::vector<char32_t> codePoints;
    std::vector<std::size_t> offsets;
};

// The reserves cover the worst case of one code point per byte. "aé" gives the offsets 0, 1 and 3;
// the closing entry lets a caller look up the end of a match that reaches the end of the text.
Decoded decodeAll(std::string_view text, bool fold) {
    Decoded d;
    d.codePoints.reserve(text.size());
    d.offsets.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        d.offsets.push_back(i);
        char32_t cp = decodeUtf8At(text, i);
        // Folding touches the code points only. The offsets still refer to the original bytes, so
        // callers can cut the unfolded text with them.
        d.codePoints.push_back(fold ? foldCase(cp) : cp);
    }
    d.offsets.push_back(text.size());
    return d;
}

// A run of code points that fold by the same signed delta. Only first, first + stride, first + 2 *
// stride and so on up to last belong to it; those between stay as they are.
struct FoldRange {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint8_t stride;
};

// foldCase searches this by halves, so the entries must ascend by first and must not overlap. It
// also divides by stride, which must not be 0.
constexpr FoldRange kFoldRanges[] = {
#include "platform/foundation/CaseFoldTable.inc"
};

// U+FEFF counts as white space here too, so a byte order mark in front of a number does not stop
// the number readers.
bool isUnicodeSpace(char32_t cp) {
    switch (cp) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Offset of the first character that is not white space.
std::size_t skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Decoding moves the offset past the character, so it works on a copy and i stays at the
        // start of the first character that is not white space.
        std::size_t next = i;
        if (!isUnicodeSpace(decodeUtf8At(text, next))) break;
        i = next;
    }
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Both integer readers share this. Text without leading digits leaves value at 0, and "12abc"
// gives 12.
template <class Int>
Int readInteger(std::string_view text) {
    std::size_t i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so the minimum is reachable without overflow.
    Int value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (saturated) continue;
        Int digit = text[i] - '0';
        // This is value * 10 - digit < min, rearranged so that it cannot overflow itself. For a
        // 32-bit int and digit 8 the bound is -2147483640 / 10 = -214748364, so 2147483648 still
        // fits as a negative. With digit 9 the bound is -214748363 and the number saturates.
        if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    if (negative) return value;
    // The minimum has no positive counterpart, so negating it would overflow. "2147483648" without
    // a minus sign arrives here as the 32-bit minimum and becomes 2147483647.
    return value == std::numeric_limits<Int>::min() ? std::numeric_limits<Int>::max() : -value;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 3986 classes of a byte, for percent escaping.
constexpr uint8_t kUnreserved = 1;
constexpr uint8_t kReserved = 2;

// Bytes left at 0 belong to neither class and are escaped under both sets. Among them are '%', the
// space, the controls and the bytes from 0x80 up.
constexpr std::array<uint8_t, 256> kUrlClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kUnreserved;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = kUnreserved;
    for (int c = '0'; c <= '9'; ++c) classes[c] = kUnreserved;
    for (char c : std::string_view("-._~")) classes[static_cast<unsigned char>(c)] = kUnreserved;
    for (char c : std::string_view(":/?#[]@!$&'()*+,;=")) classes[static_cast<unsigned char>(c)] = kReserved;
    return classes;
}();

}  // namespace

// --- UTF-8 / UTF-16 -----------------------------------------------------------------

namespace {

// The first byte is read without a check, so offset must be below the size. Every path moves
// offset by at least one byte, which is what ends the callers' loops.
char32_t decodeOne(std::string_view bytes, std::size_t& offset, bool& valid) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    unsigned char b0 = s[offset];
    valid = true;
    if (b0 < 0x80) {
        ++offset;
        return b0;
    }
    std::size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and 0xF5 and above would pass
    // U+10FFFF. They reach the last branch together with stray continuation bytes, and each counts
    // as one ill-formed byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        ++offset;
        valid = false;
        return kReplacement;
    }
    std::size_t i = offset + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        bool fits = i < n && (k == 0 ? (s[i] >= lo && s[i] <= hi) : isContinuation(s[i]));
        if (!fits) {
            // The byte that did not fit may start a character of its own, so it is left for the
            // next call. The bytes E2 82 41 give one U+FFFD and then 'A'.
            offset = i;  // the maximal ill-formed part ends before this byte
            valid = false;
            return kReplacement;
        }
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    offset = i;
    return cp;
}

}  // namespace

char32_t decodeUtf8At(std::string_view bytes, std::size_t& offset) {
    bool valid;
    return decodeOne(bytes, offset, valid);
}

std::size_t findInvalidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t start = i;
        bool valid;
        // The flag decides here, not the returned character, because a text may properly contain
        // an encoded U+FFFD.
        decodeOne(bytes, i, valid);
        if (!valid) return start;
    }
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view bytes) { return findInvalidUtf8(bytes) == std::string_view::npos; }

void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values above U+10FFFF have no UTF-8 form. Replacing them first means that
    // only well-formed sequences are appended.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            ++units;
            continue;
        }
        units += utf16UnitsOf(decodeUtf8At(utf8, i));
    }
    return units;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // The byte count is enough room: four bytes make at most two units, and an ill-formed part has
    // at least one byte for its single unit.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decodeUtf8At(utf8, i);
        if (cp > 0xFFFF) {
            // The 20 bits left after the subtraction are split into two halves of ten. U+1F600
            // leaves 0xF600, which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    // Only a starting size, since one unit can take up to three bytes of UTF-8.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            // The low half was used together with the high one; without this step it would be read
            // again as a lone surrogate.
            ++i;
        } else {
            appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

std::optional<std::size_t> byteOffsetOfUtf16(std::string_view utf8, std::size_t index) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size() && units < index) {
        units += utf16UnitsOf(decodeUtf8At(utf8, i));
    }
    // An index equal to the text's length is still valid and gives the text's size in bytes. Only
    // a larger one has no offset.
    if (units < index) return std::nullopt;
    return i;
}

std::size_t utf16OffsetOfByte(std::string_view utf8, std::size_t byteOffset) {
    // A byte offset inside a character cuts it short, and the cut-off piece then counts as one
    // ill-formed part, so one unit.
    return utf16Length(utf8.substr(0, std::min(byteOffset, utf8.size())));
}

std::optional<char16_t> utf16UnitAt(std::string_view utf8, std::size_t index) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decodeUtf8At(utf8, i);
        std::size_t width = utf16UnitsOf(cp);
        if (index < units + width) {
            if (width == 1) return static_cast<char16_t>(cp);
            cp -= 0x10000;
            // The first unit of a pair is the high half. For U+1F600 at the start of a text, index
            // 0 gives 0xD83D and index 1 gives 0xDE00.
            return static_cast<char16_t>(index == units ? 0xD800 + (cp >> 10) : 0xDC00 + (cp & 0x3FF));
        }
        units += width;
    }
    return std::nullopt;
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
    // location + length is computed only when it cannot wrap around. With the default length,
    // kUtf16End, it would wrap for any location above 0.
    const std::size_t end = length > kUtf16End - location ? kUtf16End : location + length;
    std::size_t units = 0;
    std::size_t i = 0;
    std::size_t startByte = utf8.size();
    std::size_t endByte = utf8.size();
    bool started = false;
    while (i < utf8.size()) {
        std::size_t charStart = i;
        std::size_t width = utf16UnitsOf(decodeUtf8At(utf8, i));
        // A location on the low half of a pair starts at the next character. In 'a', U+1F600, 'b'
        // with location 2, units goes from 1 to 3 over the pair, so the result starts at 'b'.
        if (!started && units >= location) {
            startByte = charStart;
            started = true;
        }
        // A character that would reach past the end is left out whole. In the same text, location
        // 0 and length 2 give only "a", because 1 + 2 is more than 2.
        if (units + width > end) {
            endByte = charStart;
            break;
        }
        units += width;
    }
    // Nothing was started when location is at or past the text's end, or when the range covers
    // only half of a pair.
    if (!started || endByte < startByte) return {};
    return std::string(utf8.substr(startByte, endByte - startByte));
}

// --- Case-insensitive search -------------------------------------------------------------

char32_t foldCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // This finds the first range that begins after cp. The one before it is the last that begins
    // at or before cp, and so the only one that can hold it.
    auto it = std::upper_bound(std::begin(kFoldRanges), std::end(kFoldRanges), cp,
                               [](char32_t value, const FoldRange& r) { return value < r.first; });
    if (it == std::begin(kFoldRanges)) return cp;
    const FoldRange& r = *std::prev(it);
    // A code point past the end of the range, or between two steps of the stride, folds to itself.
    // In a range from 0x100 with stride 2, 0x102 folds and 0x101 does not.
    if (cp > r.last || (cp - r.first) % r.stride != 0) return cp;
    // The delta can be negative while char32_t is unsigned, so the sum is made in a signed 64-bit
    // type.
    return static_cast<char32_t>(static_cast<std::int64_t>(cp) + r.delta);
}

std::string foldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) appendUtf8(out, foldCase(decodeUtf8At(utf8, i)));
    return out;
}

bool equalsCaseInsensitive(std::string_view a, std::string_view b) {
    // Each text has its own offset, because characters that fold alike can differ in byte length.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldCase(decodeUtf8At(a, i)) != foldCase(decodeUtf8At(b, j))) return false;
    }
    // The loop also ends when one text is only the beginning of the other; they are equal only if
    // both are used up.
    return i == a.size() && j == b.size();
}

std::optional<std::size_t> findCaseInsensitive(std::string_view text, std::string_view needle,
                                               std::size_t from) {
    if (needle.empty() || from > text.size()) return std::nullopt;
    Decoded hay = decodeAll(text, true);
    Decoded pat = decodeAll(needle, true);
    // The closing offset is left out of the search range, so a from beyond the last character's
    // start gives the end of codePoints and an empty search. A from inside a character moves on to
    // the next one.
    auto startIt = std::lower_bound(hay.offsets.begin(), hay.offsets.end() - 1, from);
    auto begin = hay.codePoints.begin() + (startIt - hay.offsets.begin());
    auto found = std::search(begin, hay.codePoints.end(), pat.codePoints.begin(), pat.codePoints.end());
    if (found == hay.codePoints.end()) return std::nullopt;
    return hay.offsets[found - hay.codePoints.begin()];
}

bool containsCaseInsensitive(std::string_view text, std::string_view needle) {
    return findCaseInsensitive(text, needle).has_value();
}

std::optional<Utf16Range> rangeOf(std::string_view text, std::string_view needle,
                                  bool caseInsensitive, std::size_t from) {
    if (needle.empty()) return std::nullopt;
    Decoded hay = decodeAll(text, caseInsensitive);
    Decoded pat = decodeAll(needle, caseInsensitive);
    std::size_t units = 0;
    std::size_t first = 0;
    while (first < hay.codePoints.size() && units < from) units += utf16UnitsOf(hay.codePoints[first++]);
    // A from equal to the length passes this test and then finds nothing. A from on the low half
    // of a pair has already been moved past the pair by the loop, and units says so.
    if (units < from) return std::nullopt;
    auto found = std::search(hay.codePoints.begin() + first, hay.codePoints.end(),
                             pat.codePoints.begin(), pat.codePoints.end());
    if (found == hay.codePoints.end()) return std::nullopt;
    std::size_t index = found - hay.codePoints.begin();
    // units already holds the position of first, so only the characters between it and the match
    // are added. With caseInsensitive these are folded characters, so the count relies on folding
    // never moving a character across U+FFFF.
    for (std::size_t k = first; k < index; ++k) units += utf16UnitsOf(hay.codePoints[k]);
    std::size_t length = 0;
    for (std::size_t k = index; k < index + pat.codePoints.size(); ++k) length += utf16UnitsOf(hay.codePoints[k]);
    return Utf16Range{units, length};
}

std::string replaceAll(std::string_view text, std::string_view target, std::string_view replacement,
                       bool caseInsensitive) {
    // An empty target would be found at pos again and again without moving it, and the loop below
    // would not end.
    if (target.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    if (!caseInsensitive) {
        std::size_t pos = 0;
        // The search goes on behind the hit in the source text, so a replacement that contains the
        // target is not replaced again. In "aaa" the target "aa" is hit once and the last 'a'
        // stays.
        for (std::size_t hit; (hit = text.find(target, pos)) != std::string_view::npos; pos = hit + target.size()) {
            out.append(text.substr(pos, hit - pos)).append(replacement);
        }
        out.append(text.substr(pos));
        return out;
    }
    Decoded hay = decodeAll(text, true);
    Decoded pat = decodeAll(target, true);
    auto pos = hay.codePoints.begin();
    std::size_t copied = 0;  // bytes of `text` already handled
    while (true) {
        auto found = std::search(pos, hay.codePoints.end(), pat.codePoints.begin(), pat.codePoints.end());
        if (found == hay.codePoints.end()) break;
        std::size_t index = found - hay.codePoints.begin();
        std::size_t hitStart = hay.offsets[index];
        // For a match at the very end this index is the closing entry of offsets, which is the
        // text's size.
        std::size_t hitEnd = hay.offsets[index + pat.codePoints.size()];
        // The stretches between hits come from the original bytes, so they keep their case and
        // even their ill-formed parts.
        out.append(text.substr(copied, hitStart - copied)).append(replacement);
        copied = hitEnd;
        pos = found + static_cast<std::ptrdiff_t>(pat.codePoints.size());
    }
    out.append(text.substr(copied));
    return out;
}

// --- Lenient number reading ------------------------------------------------------------

int intValue(std::string_view text) { return readInteger<int>(text); }

long long longLongValue(std::string_view text) { return readInteger<long long>(text); }

double doubleValue(std::string_view text) {
    std::size_t i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    long long magnitude = 0;  // position of the first significant digit relative to the point
    bool seenSignificant = false;
    std::size_t intDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits, ++intDigits) {
        if (text[i] != '0') seenSignificant = true;
        // Counts as if the number were written 0.ddd times a power of ten: "1500" gives 4 and
        // "0.002" gives -2. Only the out-of-range case below uses it.
        if (seenSignificant) ++magnitude;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            if (!seenSignificant) {
                if (text[i] != '0') seenSignificant = true;
                else --magnitude;
            }
        }
    }
    if (digits == 0) return 0.0;
    std::size_t end = i;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // A separate index, so that an 'e' without digits after it leaves end where it was: "2e"
        // and "2e+x" both read as 2.
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            // The digits are all passed over, but the value stops growing once it reaches 1000000,
            // so a long exponent cannot overflow.
            for (; j < text.size() && isDigit(text[j]); ++j)
                if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
            if (expNegative) exponent = -exponent;
            end = j;
        }
    }
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    (void)ptr;
    // from_chars reports too large and too small with the same code, so the size is worked out
    // here. "1e400" has 1 + 400 > 0 and gives HUGE_VAL, while "1e-400" has 1 - 400 and gives 0.
    if (ec == std::errc::result_out_of_range) {
        value = (seenSignificant && magnitude + exponent > 0) ? HUGE_VAL : 0.0;
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

bool boolValue(std::string_view text) {
    std::size_t i = skipSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    // Text with nothing after its sign and zeros, such as "-" or "000", is false.
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// --- Percent escaping ---------------------------------------------------------------------

std::string percentEscape(std::string_view bytes, PercentEscapeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t kept = set == PercentEscapeSet::UrlText ? (kUnreserved | kReserved) : kUnreserved;
    // Counting first gives the exact size, which the unchecked writes through the pointer depend
    // on. "a b" needs 3 + 2 * 1 = 5 bytes for "a%20b".
    std::size_t escaped = 0;
    for (char ch : bytes) escaped += (kUrlClasses[static_cast<unsigned char>(ch)] & kept) == 0 ? 1 : 0;
    if (escaped == 0) return std::string(bytes);
    std::string out(bytes.size() + 2 * escaped, '\0');
    char* to = out.data();
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if ((kUrlClasses[c] & kept) != 0) {
            *to++ = ch;
        } else {
            *to++ = '%';
            *to++ = kHex[c >> 4];
            *to++ = kHex[c & 0x0F];
        }
    }
    return out;
}

bool percentEscapeKeeps(std::string_view bytes, PercentEscapeSet set) {
    // 1 for a byte the set keeps: four bytes are looked up between two tests.
    static constexpr auto keptBy = [](uint8_t kept) {
        std::array<uint8_t, 256> table{};
        // The entries must be 1 and not the class value, because the lookups are joined with &:
        // kUnreserved & kReserved is 0, which would reject two kept bytes side by side.
        for (int c = 0; c < 256; ++c) table[c] = (kUrlClasses[c] & kept) != 0 ? 1 : 0;
        return table;
    };
    static constexpr std::array<uint8_t, 256> kUrlTextKept = keptBy(kUnreserved | kReserved);
    static constexpr std::array<uint8_t, 256> kComponentKept = keptBy(kUnreserved);
    const uint8_t* table = set == PercentEscapeSet::UrlText ? kUrlTextKept.data() : kComponentKept.data();
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = at + bytes.size();
#if defined(__SSE2__)
    // A URL text keeps '!' to '~' but for " % < > \ ^ ` { | }: sixteen bytes at a time, the
    // last block overlapping the one before.
    if (set == PercentEscapeSet::UrlText && bytes.size() >= 16) {
        // The bytes refused here must stay the ones kUrlClasses leaves at 0, or the answer would
        // change with the length of the text and the platform.
        const auto escapedIn = [](const unsigned char* block) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            // Signed compares: bytes from 0x80 are negative, so outside '!'..'~' too.
            __m128i bad = _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8('!')), _mm_cmpgt_epi8(b, _mm_set1_epi8('~')));
            for (char c : {'"', '%', '<', '>', '\\', '^', '`', '{', '|', '}'})
                bad = _mm_or_si128(bad, _mm_cmpeq_epi8(b, _mm_set1_epi8(c)));
            return _mm_movemask_epi8(bad) != 0;
        };
        // Stops with 1 to 16 bytes left, which the final block covers. For 40 bytes the blocks
        // start at 0, 16 and 24.
        for (; end - at > 16; at += 16) {
            if (escapedIn(at)) return false;
        }
        return !escapedIn(end - 16);
    }
#endif
    // One escaped byte turns this to 0 for good. Empty input leaves it at 1, as there is nothing
    // to escape.
    unsigned keeps = 1;
    for (; end - at >= 4; at += 4) keeps &= table[at[0]] & table[at[1]] & table[at[2]] & table[at[3]];
    for (; at != end; ++at) keeps &= table[*at];
    return keeps != 0;
}

std::string percentDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoded bytes are not looked at again, so "%2541" becomes "%41" and not "A". An
        // incomplete escape such as "%4" stays, and '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::string> percentUnescape(std::string_view text) {
    std::string bytes = percentDecodeBytes(text);
    // The check has to wait until everything is decoded, since one character can be spread over
    // several escapes, as in "%C3%A9".
    if (!isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace foundation
