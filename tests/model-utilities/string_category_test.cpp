// Text operations of the string and null categories (the Chinese-script ones are in
// chinese_encoding_test).
#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Text.h"

#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

using model_test::TestHome;

namespace {

namespace S = LMStringCategory;

// Every row runs one text through four checks. The rows fix lengths of 6 to 16 for letters and
// digits, counted in characters and not bytes: 20 ideographs pass the mixed check although they
// take 60 bytes in UTF-8, and 21 characters fail it. onlyHanZi accepts exactly one ideograph, so
// two of them are refused.
TEST(StringCategory, Validators) {
    struct Case {
        const char* text;
        bool letterAndNum, letterNumHanZi, hanZi, noDigit;
    };
    const Case cases[] = {
        {"abc123", true, true, false, false},
        {"abc12", false, true, false, false},          // five characters
        {"1abcdef", false, true, false, false},        // leading digit
        {"abcdefghijklmnop", true, true, false, true},  // 16
        {"abcdefghijklmnopq", false, true, false, true},  // 17
        {"abc_123", false, false, false, false},       // underscore
        {"", false, false, false, true},
        {"小明abc1", false, true, false, false},
        {"一二三四五六七八九十一二三四五六七八九十", false, true, false, true},     // 20 ideographs
        {"一二三四五六七八九十一二三四五六七八九十a", false, false, false, true},  // 21
        {"ab c", false, false, false, true},           // a space
        {"龥", false, true, true, true},
        {"龦", false, false, false, true},             // past U+9FA5
        {"中文", false, true, false, true},            // two ideographs
        {"abcdé1", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(S::onlyLetterAndNum(c.text), c.letterAndNum);
        EXPECT_EQ(S::onlyLetterAndNumAndHanZi(c.text), c.letterNumHanZi);
        EXPECT_EQ(S::onlyHanZi(c.text), c.hanZi);
        // isExistChar answers true when the text holds no digit, the empty text included, hence
        // the column's name noDigit.
        EXPECT_EQ(S::isExistChar(c.text), c.noDigit);
    }
    EXPECT_FALSE(S::isExistChar("line\n7"));  // a digit on a second line still counts
}

// The 80-digit text is longer than MD5's 64-byte block, so it covers carrying state from one block
// to the next; the empty text covers padding alone. Digests are compared as lowercase hexadecimal.
TEST(StringCategory, DigestsAgainstRfc1321) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(S::MD5(text), digest) << text;
}

TEST(StringCategory, HexadecimalAndColours) {
    // A character that is no hexadecimal digit counts as 0 in its place instead of ending the
    // number: "1G" is 1 * 16 + 0 = 16, and "中1" is 1. Values past the int range stay at
    // 2147483647, while leading zeros do not count towards that limit.
    const std::pair<const char*, int> values[] = {
        {"1F", 31}, {"ff", 255}, {"", 0}, {"1G", 16}, {"z", 0}, {"7FFFFFFF", 2147483647},
        {"FFFFFFFF", 2147483647}, {"10000000000", 2147483647}, {"000000001", 1}, {"中1", 1},
    };
    for (const auto& [text, value] : values) EXPECT_EQ(S::exchageValue(text), value) << text;

    struct Colour {
        const char* text;
        int r, g, b;
    };
    // The pairs stand in the order blue, green, red: "102030" gives blue 0x10 = 16, green 0x20 =
    // 32 and red 0x30 = 48. Pairs are taken from the left and a pair that is not complete reads as
    // 255, so "00FF" has blue 0, green 255 and a missing red of 255.
    const Colour colours[] = {
        {"0000FF", 255, 0, 0}, {"FF0000", 0, 0, 255}, {"00FF", 255, 255, 0}, {"A", 255, 255, 255},
        {"", 255, 255, 255},   {"102030", 48, 32, 16},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(S::getRGBr(c.text), c.r);
        EXPECT_EQ(S::getRGBg(c.text), c.g);
        EXPECT_EQ(S::getRGBb(c.text), c.b);
    }
}

TEST(StringCategory, ReplaceAllIgnoresCase) {
    EXPECT_EQ(S::replaceAllString("xABCyabcz", "abc", "-"), "x-y-z");
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // single "a" left over stays.
    EXPECT_EQ(S::replaceAllString("aaa", "aa", "b"), "ba");
    // An empty search text leaves the input as it was; it would otherwise match at every position.
    EXPECT_EQ(S::replaceAllString("abc", "", "x"), "abc");
}

TEST(StringCategory, FlattenHtml) {
    // Entities are decoded once, so "&amp;gt;" ends as "&gt;" and not as ">". Names match in
    // either case, and a zero code point, an unknown name or a lone '&' stays in the text as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>x</B>", "x"},
        {"a < b", "a < b"},                         // no closing '>': kept whole
        {"1&gt;0", "1>0"},                          // entities are decoded, not deleted
        {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},  // decoded text is not taken for tags
        {"a&nbsp;b&NBSP;c", "a\u00A0b\u00A0c"},
        {"&amp;gt; &#20013;&#x6587; &#0; &bogus; &", "&gt; 中文 &#0; &bogus; &"},
        {"<font color=red>红</font><br/>字<br/>", "红字"},
        {"<a<b>c", "<ac"},                          // the innermost '<' starts the tag
        {"名字&quot;&apos;", "名字\"'"},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(S::flattenHTML(html), text) << html;
}

TEST(StringCategory, KeyValueReplies) {
    // A line without '=' continues the value before it, line break included, so "second line"
    // belongs to msg. An empty key is accepted, and the dump also pins the order of the members.
    const foundation::Json values = S::keyValues("result=0\nmsg=first\nsecond line\nempty=\n=nokey\ntail=1 ");
    EXPECT_EQ(values.dump(), R"({"result":"0","msg":"first\nsecond line","empty":"","":"nokey","tail":"1 "})");
    // With no key yet, there is no value to continue, and such lines are dropped.
    EXPECT_EQ(S::keyValues("no equals\nstill none").dump(), "{}");
    // The split is at the first '=' of a line, and a repeated key takes the later value.
    EXPECT_EQ(S::keyValues("a=1\na=2=3").dump(), R"({"a":"2=3"})");
    EXPECT_EQ(S::keyValues("k=v\r\n").dump(), R"({"k":"v\r"})");  // nothing trimmed
    // The line break that ends the text adds nothing to the last value, whereas the blank line
    // inside the next text is kept.
    EXPECT_EQ(S::keyValues("result=0\n").dump(), R"({"result":"0"})");
    EXPECT_EQ(S::keyValues("a=1\n\nb").dump(), R"({"a":"1\n\nb"})");
}

TEST(StringCategory, UrlParameters) {
    // Values stay percent-encoded, a part without '=' is left out, and the split is at the first
    // '=', so "c==2" gives "=2".
    EXPECT_EQ(S::getURLParameters("http://h/p?a=1&b=x%20y&flag&c==2").dump(), R"({"a":"1","b":"x%20y","c":"=2"})");
    EXPECT_EQ(S::getURLParameters("http://h/p").dump(), "{}");
    EXPECT_EQ(S::getURLParameters("?").dump(), "{}");
}

TEST(StringCategory, ShiftedControlImageLocations) {
    struct Case {
        const char* text;
        int offset;
        bool hex;
        const char* shifted;
    };
    // Just the numbers between '|' or ';' and ':' move; the text before '|' stays. In hexadecimal
    // F + 2 is written 11, in decimal 10 - 3 is 7. An entry without ':' is left alone. In the last
    // row 2147483647 is read as hexadecimal, which is out of range and held at 7FFFFFFF, so adding
    // 1 gives 80000000 for both entries.
    const Case cases[] = {
        {"ff:,B,0,0|A:x.gif;F:y.gif", 2, true, "ff:,B,0,0|C:x.gif;11:y.gif"},
        {"3:,,,;a:,,,|10:x;5:y", -3, false, "3:,,,;a:,,,|7:x;2:y"},
        {"t|1000:;FFF:b", -0xFF0, true, "t|10:;F:b"},  // a shorter location does not hide the next
        {"no images", 4, true, "no images"},
        {"text|", 4, true, "text|"},
        {"t|A", 1, true, "t|A"},
        {"t|A:x;", 1, true, "t|B:x;"},
        {"t|7FFFFFFF:x;2147483647:y", 1, true, "t|80000000:x;80000000:y"},  // wraps as 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(S::backwardControlImageLocation(c.text, c.offset, c.hex), c.shifted) << c.text;
}

TEST(StringCategory, ChatFaces) {
    TestHome home;
    // This list takes the place of the bundled one for the test. The entry "bad" has a number
    // where a code belongs and must not spoil the others.
    model_test::writeFile(home.resources() / "LMChatFaceList.json",
                          R"({"face01": "/微笑", "face02": "/微笑啊", "face03": "/色", "bad": 3})");
    // The longer code is tried first, so "/微笑啊" is never read as "/微笑" + "啊".
    EXPECT_EQ(S::deleteChatFaceString("hi/微笑啊/色!/微笑"), "hi\x02\x02!\x02");
    // Positions are those of the placeholders in the finished text "😀\x02\x02x\x02"
    // (UTF-16 units), although "/微笑啊" was replaced before the "/微笑" in front of it.
    EXPECT_EQ(S::chatFaceStringControl("😀/微笑/微笑啊x/色"),
              "ff:,B,0,0|3:face02.gif;2:face01.gif;5:face03.gif");
    // A slash alone is no face code, and without a face the result is no value rather than an
    // empty string.
    EXPECT_EQ(S::chatFaceStringControl("no faces / here"), std::nullopt);

    // The same calls worked a moment ago, so these expectations also show that the list is not
    // kept in memory once its file is gone.
    std::filesystem::remove(home.resources() / "LMChatFaceList.json");
    EXPECT_EQ(S::deleteChatFaceString("/微笑"), std::nullopt);
    EXPECT_EQ(S::chatFaceStringControl("/微笑"), std::nullopt);
}

TEST(StringCategory, BundledFaceListHasDistinctCodes) {
    TestHome home;
    // Nothing is written to the resources here, so the codes come from the bundled list. Each
    // placeholder takes one unit, which puts the second face at 1.
    EXPECT_EQ(S::chatFaceStringControl("/微笑/再见"), "ff:,B,0,0|0:face01.gif;1:face40.gif");
}

TEST(StringCategory, SmallHelpers) {
    // The amount is divided by ten and cut towards zero, so -25 gives -2 and not -3.
    EXPECT_EQ(S::exchangeRMBToU("25"), "2");
    EXPECT_EQ(S::exchangeRMBToU("-25"), "-2");
    EXPECT_EQ(S::exchangeRMBToU("abc"), "0");
    // The limit applies after the division; limiting first would give 214748364.
    EXPECT_EQ(S::exchangeRMBToU("99999999999999"), "2147483647");

    // The size goes in front of the last dot of the file name. A dot in a directory, as in "p.d",
    // does not count, so a name without an extension gives no value.
    EXPECT_EQ(S::photoStringBySizeString("http://h/p/a.jpg", "_100"), "http://h/p/a_100.jpg");
    EXPECT_EQ(S::photoStringBySizeString("http://h/p.d/a.b.png", "_240x180"), "http://h/p.d/a.b_240x180.png");
    EXPECT_EQ(S::photoStringBySizeString("http://h/p.d/a", "_100"), std::nullopt);
    EXPECT_EQ(S::photoStringBySizeString("a.", "_100"), std::nullopt);

    // Name and type are both split at the first dot, and a text without a dot has the type "png".
    EXPECT_EQ(S::getImageName("gift.12.png"), "gift");
    EXPECT_EQ(S::getImageName("gift"), "gift");
    EXPECT_EQ(S::getImageType("gift.12.png"), "12.png");
    EXPECT_EQ(S::getImageType("gift"), "png");

    EXPECT_EQ(S::getHttpUrl("see http://h/x"), "http://h/x");
    EXPECT_EQ(S::getHttpUrl("http://h/x"), "http://h/x");
    EXPECT_EQ(S::getHttpUrl("none"), "none");

    EXPECT_EQ(S::getSpecifyIntergerAfterString("room:123", "room:"), "123");
    EXPECT_EQ(S::getSpecifyIntergerAfterString("room:abc", "room:"), std::nullopt);
    EXPECT_EQ(S::getSpecifyIntergerAfterString("other", "room:"), std::nullopt);

    // Matches do not overlap, so "aaaa" holds "aa" twice. The list version adds up its entries
    // separately: four "/" and one "//" make 5.
    EXPECT_EQ(S::countContainString("aaaa", "aa"), 2);
    EXPECT_EQ(S::countContainString("", "a"), 0);
    EXPECT_EQ(S::countContainString("abc", ""), 0);
    EXPECT_EQ(S::countContainStringList("a/b/c//", {"/", "//", "x"}), 5);

    EXPECT_EQ(S::compareDescending("a", "b"), 1);
    EXPECT_EQ(S::compareDescending("b", "a"), -1);
    EXPECT_EQ(S::compareDescending("a", "a"), 0);
    // U+FF21 is above the surrogate 0xD83D that starts the emoji, so it sorts first in descending
    // order; comparing code points would give 1.
    EXPECT_EQ(S::compareDescending("\uFF21", "😀"), -1);  // UTF-16 order: U+FF21 after the surrogates

    const int year = foundation::intValue(LMDateCategory::datYearString(std::chrono::system_clock::now()));
    // The age is the difference of the years alone, whatever the month and day.
    EXPECT_EQ(S::calculationAgeFromBrithdayString("1990-05-01"), year - 1990);

    EXPECT_EQ(S::GB2312AndURLEncode("中 a"), "%D6%D0%20a");
}

TEST(NullCategory, NullReadsAsZeroOrEmpty) {
    const foundation::Json null;
    EXPECT_EQ(LMNSNULLCategory::intValue(null), 0);
    EXPECT_EQ(LMNSNULLCategory::longLongValue(null), 0);
    EXPECT_FALSE(LMNSNULLCategory::boolValue(null));
    EXPECT_EQ(LMNSNULLCategory::currentAppLocatiString(null), "");
    EXPECT_EQ(LMNSNULLCategory::currentAppLocatiStringEXT(null), "");
    EXPECT_EQ(LMNSNULLCategory::intValue(foundation::Json("42")), 42);
    // 8589934592 is 2 to the power 33, so a detour through 32 bits would lose it.
    EXPECT_EQ(LMNSNULLCategory::longLongValue(foundation::Json(8589934592LL)), 8589934592LL);
}

}  // namespace
