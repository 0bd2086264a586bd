#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace foundation {
namespace {

// "a", U+1F600 (two UTF-16 units), U+4E2D, U+0002 (picture placeholder), "b"
const std::string kMixed = "a\xF0\x9F\x98\x80\xE4\xB8\xAD\x02" "b";

TEST(Utf16Test, LengthCountsUtf16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2},   // two ideographs
        {"\xF0\x9F\x98\x80", 2},           // one emoji: a surrogate pair
        {kMixed, 6},
        {"\xFF", 1},                       // a stray byte reads as one U+FFFD
        {"\xE4\xB8", 1},                   // a cut-off sequence: one U+FFFD
        {std::string("a\0b", 3), 3},       // NUL is a character
    };
    for (const Case& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Test, SubstringKeepsWholeCharacters) {
    struct Case {
        std::size_t location, length;
        std::string expected;
    } cases[] = {
        {0, 1, "a"},
        {1, 2, "\xF0\x9F\x98\x80"},
        {0, 2, "a"},                               // would end inside the pair: pair left out
        {2, 2, "\xE4\xB8\xAD"},                    // starts inside the pair: pair left out
        {3, 1, "\xE4\xB8\xAD"},
        {4, kUtf16End, "\x02" "b"},
        {5, 100, "b"},                             // clamped at the end
        {6, 1, ""},
        {60, 1, ""},
        {0, kUtf16End, kMixed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16Substring(kMixed, c.location, c.length), c.expected) << c.location << "+" << c.length;
}

TEST(Utf16Test, PositionsMapBetweenUnitsAndBytes) {
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 0), 0u);
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 1), 1u);
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 2), 5u);  // inside the pair: after it
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 3), 5u);
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 4), 8u);
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 6), kMixed.size());
    EXPECT_EQ(byteOffsetOfUtf16(kMixed, 7), std::nullopt);
    EXPECT_EQ(utf16OffsetOfByte(kMixed, 5), 3u);
    EXPECT_EQ(utf16OffsetOfByte(kMixed, 999), 6u);

    EXPECT_EQ(utf16UnitAt(kMixed, 1), u'\xD83D');
    EXPECT_EQ(utf16UnitAt(kMixed, 2), u'\xDE00');
    EXPECT_EQ(utf16UnitAt(kMixed, 3), u'\x4E2D');
    EXPECT_EQ(utf16UnitAt(kMixed, 4), u'\x0002');
    EXPECT_EQ(utf16UnitAt(kMixed, 6), std::nullopt);
}

TEST(Utf16Test, ConvertsBothWays) {
    std::u16string units = toUtf16(kMixed);
    EXPECT_EQ(units, std::u16string(u"a\U0001F600\u4E2D\u0002b"));
    EXPECT_EQ(fromUtf16(units), kMixed);
    // Lone surrogates cannot be UTF-8: each becomes U+FFFD.
    EXPECT_EQ(fromUtf16(std::u16string{u'x', char16_t(0xD800), u'y', char16_t(0xDC00)}),
              "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Utf8Test, ValidationFollowsTheStandard) {
    struct Case {
        std::string bytes;
        std::size_t firstInvalid;  // npos: valid
    } cases[] = {
        {"plain", std::string_view::npos},
        {"\xEF\xBF\xBD", std::string_view::npos},   // U+FFFD itself is fine
        {"\xF4\x8F\xBF\xBF", std::string_view::npos},  // U+10FFFF
        {"ab\xC0\x80", 2},                           // overlong NUL
        {"\xE0\x80\xAF", 0},                         // overlong '/'
        {"x\xED\xA0\x80", 1},                        // UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0},                     // above U+10FFFF
        {"abc\xE4\xB8", 3},                          // cut short at the end
        {"\x80", 0},                                 // lone continuation byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findInvalidUtf8(c.bytes), c.firstInvalid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(isValidUtf8(c.bytes), c.firstInvalid == std::string_view::npos);
    }
}

TEST(Utf8Test, IllFormedPartIsReplacedOnceAndDecodingResumes) {
    std::string bytes = "\xE4\xB8" "A";
    std::size_t offset = 0;
    EXPECT_EQ(decodeUtf8At(bytes, offset), U'\xFFFD');
    EXPECT_EQ(offset, 2u);  // the 'A' is not swallowed
    EXPECT_EQ(decodeUtf8At(bytes, offset), U'A');
}

TEST(CaseFoldTest, FoldsAcrossScripts) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Hello", "hELLO", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},                 // Été / éTÉ
        {"\xCE\xA3\xCE\xB9\xCF\x82", "\xCF\x83\xCE\x99\xCE\xA3", true},   // Σις / σΙΣ (final sigma)
        {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0", true},   // Мир / мИР
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82", true},   // full-width ＡＢ / ａｂ
        {"\xE2\x84\xAA", "k", true},                                      // KELVIN SIGN
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},                   // Deseret, outside the BMP
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
    };
    for (const Case& c : cases) EXPECT_EQ(equalsCaseInsensitive(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(CaseFoldTest, FindReportsPositionsInTheSearchedText) {
    // The KELVIN SIGN takes 3 bytes where the needle's 'k' takes 1.
    std::string text = "ok \xE2\x84\xAAilo KILO";
    EXPECT_EQ(findCaseInsensitive(text, "kilo"), 3u);
    EXPECT_EQ(findCaseInsensitive(text, "kilo", 4), 10u);
    EXPECT_EQ(findCaseInsensitive(text, "mega"), std::nullopt);
    EXPECT_EQ(findCaseInsensitive(text, ""), std::nullopt);
    EXPECT_TRUE(containsCaseInsensitive("User NAME", "name"));

    EXPECT_EQ(rangeOf(kMixed, "\xE4\xB8\xAD"), (Utf16Range{3, 1}));
    EXPECT_EQ(rangeOf("\xF0\x9F\x98\x80 Abc abc", "ABC", true), (Utf16Range{3, 3}));
    EXPECT_EQ(rangeOf("\xF0\x9F\x98\x80 Abc abc", "ABC", true, 4), (Utf16Range{7, 3}));
    EXPECT_EQ(rangeOf("Abc", "abc"), std::nullopt);
    EXPECT_EQ(rangeOf("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"), (Utf16Range{0, 2}));
}

TEST(CaseFoldTest, ReplaceAll) {
    EXPECT_EQ(replaceAll("xABCyabcz", "abc", "-", true), "x-y-z");
    EXPECT_EQ(replaceAll("xABCyabcz", "abc", "-", false), "xABCy-z");
    EXPECT_EQ(replaceAll("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replaceAll("aaa", "AA", "b", true), "ba");
    EXPECT_EQ(replaceAll("<B>x</b>", "</B>", "", true), "<B>x");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("1&NBSP;2", "&nbsp;", "", true), "12");
}

TEST(LenientNumberTest, IntegersReadLeadingDigits) {
    struct Case {
        const char* text;
        long long value;
    } cases[] = {
        {"", 0},
        {"42", 42},
        {"  -17abc", -17},
        {"+8", 8},
        {"\t\n 5", 5},
        {"\xE3\x80\x80" "9", 9},       // ideographic space is white space
        {"3.99", 3},
        {"1e5", 1},
        {"0x1A", 0},
        {"abc", 0},
        {"--1", 0},
        {"- 1", 0},
        {"12 34", 12},
        {"007", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intValue(c.text), c.value) << c.text;
        EXPECT_EQ(longLongValue(c.text), c.value) << c.text;
    }
}

TEST(LenientNumberTest, IntegersSaturate) {
    EXPECT_EQ(intValue("2147483647"), INT_MAX);
    EXPECT_EQ(intValue("2147483648"), INT_MAX);
    EXPECT_EQ(intValue("-2147483648"), INT_MIN);
    EXPECT_EQ(intValue("-99999999999999"), INT_MIN);
    EXPECT_EQ(longLongValue("9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(longLongValue("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(longLongValue("123456789012345678901234"), LLONG_MAX);
    EXPECT_EQ(longLongValue("10001234567"), 10001234567LL);
}

TEST(LenientNumberTest, Doubles) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0.0},
        {"1.5", 1.5},
        {" -0.25xyz", -0.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2E-2", 0.02},
        {"7e", 7.0},            // an exponent without digits is not read
        {"7e+", 7.0},
        {"+3", 3.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        {".", 0.0},
        {"1e-400", 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(doubleValue(c.text), c.value) << c.text;
    EXPECT_EQ(doubleValue("1e400"), HUGE_VAL);
    EXPECT_EQ(doubleValue("-1e400"), -HUGE_VAL);
    EXPECT_FLOAT_EQ(floatValue("3.25"), 3.25f);
}

TEST(LenientNumberTest, Booleans) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"YES", true}, {"yes", true}, {"true", true}, {"T", true}, {"1", true}, {"-3", true},
        {"007", true}, {" \t9", true}, {"NO", false}, {"false", false}, {"0", false}, {"", false},
        {"0.5", false}, {"abc", false}, {"000", false},
    };
    for (const Case& c : cases) EXPECT_EQ(boolValue(c.text), c.value) << c.text;
}

TEST(PercentEscapeTest, Sets) {
    const std::string url = "http://h/p?q=\xE4\xB8\xAD \"x\"&r=a%b#f";
    EXPECT_EQ(percentEscape(url), "http://h/p?q=%E4%B8%AD%20%22x%22&r=a%25b#f");
    EXPECT_EQ(percentEscape(url, PercentEscapeSet::Component),
              "http%3A%2F%2Fh%2Fp%3Fq%3D%E4%B8%AD%20%22x%22%26r%3Da%25b%23f");
    EXPECT_EQ(percentEscape("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEscape("<>\\^`{|}", PercentEscapeSet::UrlText), "%3C%3E%5C%5E%60%7B%7C%7D");
    EXPECT_EQ(percentEscape("a+b/c=", PercentEscapeSet::Component), "a%2Bb%2Fc%3D");
    EXPECT_EQ(percentEscape(std::string("\0\x7F", 2)), "%00%7F");
}

TEST(PercentEscapeTest, EveryByteIsKeptOrEscapedByItsClass) {
    const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    const std::string reserved = ":/?#[]@!$&'()*+,;=";
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", b);
        const bool isUnreserved = b != 0 && unreserved.find(static_cast<char>(b)) != std::string::npos;
        const bool isReserved = b != 0 && reserved.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(percentEscape(byte, PercentEscapeSet::UrlText), isUnreserved || isReserved ? byte : hex);
        EXPECT_EQ(percentEscape(byte, PercentEscapeSet::Component), isUnreserved ? byte : hex);
        // Between kept characters, as in a longer text.
        EXPECT_EQ(percentEscape("a" + byte + "b", PercentEscapeSet::Component),
                  "a" + (isUnreserved ? byte : std::string(hex)) + "b");
        EXPECT_EQ(percentEscapeKeeps("a" + byte + "b", PercentEscapeSet::UrlText), isUnreserved || isReserved);
        EXPECT_EQ(percentEscapeKeeps("a" + byte + "b", PercentEscapeSet::Component), isUnreserved);
        // Anywhere in a longer text (looked at in blocks of 16).
        for (size_t at : {0, 15, 16, 17, 31, 40}) {
            std::string text(41, 'a');
            text[at] = static_cast<char>(b);
            EXPECT_EQ(percentEscapeKeeps(text, PercentEscapeSet::UrlText), isUnreserved || isReserved) << at;
            EXPECT_EQ(percentEscapeKeeps(text, PercentEscapeSet::Component), isUnreserved) << at;
        }
    }
    EXPECT_TRUE(percentEscapeKeeps(""));
}

TEST(PercentEscapeTest, UnescapeReversesEscape) {
    const std::string original = "http://h/p?name=\xE5\xBC\xA0\xE4\xB8\x89&x=100%";
    EXPECT_EQ(percentUnescape(percentEscape(original)), original);
    EXPECT_EQ(percentDecodeBytes("%41%4a%zz%4"), "AJ%zz%4");  // malformed escapes stay
    EXPECT_EQ(percentDecodeBytes("%"), "%");
    EXPECT_EQ(percentUnescape("%D6%D0"), std::nullopt);     // GB18030 bytes are not UTF-8
    EXPECT_EQ(percentUnescape("a+b"), "a+b");               // '+' is not a space here
}

}  // namespace
}  // namespace foundation
