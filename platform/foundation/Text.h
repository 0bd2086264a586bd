#pragma once

// Text helpers for UTF-8 strings.
//
// Application texts are UTF-8 std::string, but every position and length the application
// works with counts UTF-16 code units, as the phone platform's strings did: a character
// outside the Basic Multilingual Plane (an emoji, a rare ideograph) counts 2. The helpers
// below translate between the two. Bytes that are not valid UTF-8 count as one U+FFFD each
// (one per maximal ill-formed subsequence).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr std::size_t kUtf16End = static_cast<std::size_t>(-1);

struct Utf16Range {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const Utf16Range&) const = default;
};

// --- UTF-8 / UTF-16 -----------------------------------------------------------------

bool isValidUtf8(std::string_view bytes);
// Byte offset of the first ill-formed sequence; std::string_view::npos when there is none.
std::size_t findInvalidUtf8(std::string_view bytes);

// Decodes one character at `offset` and moves `offset` past it; an ill-formed sequence
// gives U+FFFD and moves past its maximal ill-formed part. `offset` must be < size.
char32_t decodeUtf8At(std::string_view bytes, std::size_t& offset);
void appendUtf8(std::string& out, char32_t codePoint);

std::size_t utf16Length(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// Byte offset where UTF-16 position `index` starts; nullopt past the end. A position that
// falls between the two halves of a surrogate pair gives the offset after the pair.
std::optional<std::size_t> byteOffsetOfUtf16(std::string_view utf8, std::size_t index);
// UTF-16 position of byte offset `byteOffset` (clamped to the text's end).
std::size_t utf16OffsetOfByte(std::string_view utf8, std::size_t byteOffset);

// The UTF-16 unit at `index` (a surrogate half for characters outside the BMP); nullopt
// past the end.
std::optional<char16_t> utf16UnitAt(std::string_view utf8, std::size_t index);

// Units [location, location + length) clamped to the text; a character with a unit outside
// the range (half a surrogate pair) is left out, so the result is always valid UTF-8.
std::string utf16Substring(std::string_view utf8, std::size_t location,
                           std::size_t length = kUtf16End);

// --- Case-insensitive search (Unicode simple case folding) ----------------------------

char32_t foldCase(char32_t codePoint);
std::string foldCase(std::string_view utf8);
bool equalsCaseInsensitive(std::string_view a, std::string_view b);

// Byte offset of the first match at or after byte `from`; nullopt when absent or when the
// needle is empty. The match may differ in byte length from the needle (K and KELVIN SIGN).
std::optional<std::size_t> findCaseInsensitive(std::string_view text, std::string_view needle,
                                               std::size_t from = 0);
bool containsCaseInsensitive(std::string_view text, std::string_view needle);

// UTF-16 range of the first match starting at or after UTF-16 position `from`.
std::optional<Utf16Range> rangeOf(std::string_view text, std::string_view needle,
                                  bool caseInsensitive = false, std::size_t from = 0);

// Every non-overlapping occurrence of `target`, searched left to right, replaced; an empty
// target changes nothing.
std::string replaceAll(std::string_view text, std::string_view target,
                       std::string_view replacement, bool caseInsensitive = false);

// --- Lenient number reading ------------------------------------------------------------
// The platform's rules: leading white space (also Unicode spaces) is skipped, then an
// optional sign and the leading digits are read; reading stops at the first character that
// does not fit. Nothing readable gives 0. Integers saturate at their type's limits.

int intValue(std::string_view text);
long long longLongValue(std::string_view text);
// Decimal digits with an optional fraction and exponent; no hexadecimal, "inf" or "nan".
// Overflow gives +/-HUGE_VAL, underflow 0.
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// After white space, a sign and leading zeros: true when the next character is one of
// "YyTt" or a digit 1-9 ("YES", "true", "1", "-3", "007" are true; "0", "no", "0.5" false).
bool boolValue(std::string_view text);

// --- Percent escaping (RFC 3986) --------------------------------------------------------

enum class PercentEscapeSet {
    // Keeps unreserved and reserved characters, so a whole URL text stays a URL: escapes
    // space, controls, non-ASCII bytes, '%' and " < > \ ^ ` { | }.
    UrlText,
    // Keeps only unreserved characters (A-Z a-z 0-9 - . _ ~): for one query or form value.
    Component,
};

// Escapes the bytes of `bytes` as %XX (upper-case hex). For UTF-8 text this is the UTF-8
// escaping; Encoding.h has the GB18030 one.
std::string percentEscape(std::string_view bytes, PercentEscapeSet set = PercentEscapeSet::UrlText);
// percentEscape would return `bytes` as they are (nothing to escape).
bool percentEscapeKeeps(std::string_view bytes, PercentEscapeSet set = PercentEscapeSet::UrlText);
// Turns every well-formed %XX into its byte; anything else is kept as it is.
std::string percentDecodeBytes(std::string_view text);
// percentDecodeBytes, then nullopt when the result is not valid UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);

}  // namespace foundation
