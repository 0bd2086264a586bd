/*
 * Checks the conversion between UTF-8 and GB18030, GBK and Big5, in strict and lossy mode. A
 * pinned table and a run through all of Unicode fix the mappings themselves. The tests after that
 * fix the behaviour around them: error kind and byte offset, replacement counts, empty and long
 * input, encoding names, percent escapes and use from several threads. The expected bytes are
 * written as hex text, which the helpers hex() and unhex() convert. In strict mode an error means
 * no text at all, while lossy mode always succeeds and counts what it replaced.
 */
#include "platform/foundation/Encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Text.h"

namespace foundation {
namespace {

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable has to be unsigned: a signed char of 0x80 or more would shift to a
    // negative index into kDigits.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

// Turns pairs of hex digits back into bytes, so "D6D0" gives D6 D0. The text must have an even
// length, as a single digit at the end is dropped; stoi throws if a pair does not start with a hex
// digit.
std::string unhex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string utf8Of(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

// Bytes per encoding; "" where the encoding has no code for the character. Pinned from
// glibc iconv and from Python 3.11's codecs (gb18030, gbk, cp950) when the table was
// written; they agree on every row except where a comment says otherwise.
struct CharacterRow {
    char32_t cp;
    // The codes are upper-case hex, the form that hex() produces, because they are compared as
    // text.
    const char* gb18030;
    const char* gbk;
    const char* big5;
};

// An empty column is a claim too: the test then demands that encoding fails as Unmappable. It does
// not mean that the code is unknown.
const CharacterRow kCharacters[] = {
    {0x0041, "41", "41", "41"},
    {0x4E2D, "D6D0", "D6D0", "A4A4"},        // 中
    {0x570B, "87F8", "87F8", "B0EA"},        // 國 (traditional: GBK extension area)
    {0x5F8C, "E1E1", "E1E1", "ABE1"},        // 後
    {0x9F98, "FD93", "FD93", "F9D5"},        // 龘, last Big5 ideograph row
    {0x20AC, "A2E3", "80", "A3E1"},          // € (Python's gbk has no code; its cp936 says 80)
    {0x00B7, "A1A4", "A1A4", "A150"},        // ·
    {0x2014, "A1AA", "A1AA", "A158"},        // —
    {0x2015, "A844", "A844", ""},            // ―
    {0xFF5E, "A1AB", "A1AB", "A1E3"},        // ～
    {0x3000, "A1A1", "A1A1", "A140"},        // ideographic space
    {0x00A0, "81308432", "", ""},
    {0x0080, "81308130", "", "80"},          // glibc's BIG5 passes C1 controls (Python refuses)
    {0xE5E5, "A3A0", "", ""},                // private use; A3A0 in every GB18030 table
    {0x01F9, "A8BF", "", ""},                // ǹ
    {0x1E3F, "A8BC", "", ""},                // ḿ: 2005 table (Python, 2000 table: 8135F437)
    {0xE7C7, "8135F437", "", ""},            // 2005 table (Python: A8BC)
    {0xFE10, "A6D9", "", ""},                // vertical comma (Python: 84318236)
    {0xFE19, "A6F3", "", ""},                // (Python: 84318335)
    {0x9FB4, "FE59", "", ""},                // (Python: 82359037)
    {0x20087, "FE51", "", ""},               // (Python: 95329031)
    {0x1F600, "9439FC36", "", ""},           // emoji
    {0x10FFFF, "E3329A35", "", ""},
};

TEST(EncodingTableTest, EncodesAndDecodesEachCharacter) {
    for (const CharacterRow& row : kCharacters) {
        const std::string text = utf8Of(row.cp);
        const std::pair<TextEncoding, const char*> targets[] = {
            {TextEncoding::Gb18030, row.gb18030}, {TextEncoding::Gbk, row.gbk}, {TextEncoding::Big5, row.big5}};
        for (auto [encoding, expected] : targets) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(row.cp) << " " << encodingName(encoding));
            ConversionResult encoded = encodeText(text, encoding);
            if (*expected == '\0') {
                EXPECT_EQ(encoded.error, ConversionError::Unmappable);
                // There are no bytes to decode in this case, so only the encoding direction is
                // checked.
                continue;
            }
            // An assertion ends the whole test at the first row that fails to convert, while the
            // trace above names the character and the encoding.
            ASSERT_TRUE(encoded.ok()) << encoded.message();
            EXPECT_EQ(hex(encoded.text), expected);
            ConversionResult decoded = decodeText(unhex(expected), encoding);
            ASSERT_TRUE(decoded.ok()) << decoded.message();
            EXPECT_EQ(decoded.text, text);
        }
    }
}

// What our decoder makes of the bytes GB18030-2000 encoders (Python's codec) write where
// the tables differ: the four-byte codes glibc dropped still read as the character meant;
// 8135F437 and A8BC read by the 2005 table; the private-use characters those encoders
// expect at the two-byte codes read as the characters the codes stand for now.
TEST(EncodingTableTest, ReadsBytesOfGb18030_2000Encoders) {
    struct Case {
        const char* pythonBytes;
        char32_t pythonMeant;
        char32_t weRead;
    } cases[] = {
        {"84318236", 0xFE10, 0xFE10}, {"84318237", 0xFE11, 0xFE11}, {"84318335", 0xFE19, 0xFE19},
        {"82359037", 0x9FB4, 0x9FB4}, {"82359134", 0x9FBB, 0x9FBB},
        {"95329031", 0x20087, 0x20087},
        {"8135F437", 0x1E3F, 0xE7C7}, {"A8BC", 0xE7C7, 0x1E3F},
        {"A6D9", 0xE78D, 0xFE10}, {"FE51", 0xE816, 0x20087},
    };
    for (const Case& c : cases) {
        ConversionResult decoded = decodeText(unhex(c.pythonBytes), TextEncoding::Gb18030);
        ASSERT_TRUE(decoded.ok()) << c.pythonBytes << ": " << decoded.message();
        EXPECT_EQ(decoded.text, utf8Of(c.weRead)) << c.pythonBytes;
    }
    // The codes around those runs are ordinary characters, read as both tables read them.
    const std::pair<const char*, char32_t> neighbours[] = {
        {"84318235", 0xFE0F}, {"84318336", 0xFE1A}, {"82359036", 0x9FB3}, {"82359135", 0x9FBC}};
    for (auto [bytes, cp] : neighbours)
        EXPECT_EQ(decodeText(unhex(bytes), TextEncoding::Gb18030).text, utf8Of(cp)) << bytes;
}

TEST(EncodingTableTest, Gb18030RoundTripsAllOfUnicode) {
    // The private-use code points whose codes the current table gave to real characters are
    // the only ones without a code.
    std::vector<char32_t> withoutCode;
    // Ten code points in this run and fourteen single ones below make 24 in all. The lossy count
    // further down must match that number exactly.
    for (char32_t cp = 0xE78D; cp <= 0xE796; ++cp) withoutCode.push_back(cp);
    for (char32_t cp : {0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843,
                        0xE854, 0xE855, 0xE864})
        withoutCode.push_back(cp);

    std::string all, expected;
    // Starts at 1, so NUL is left out here; a test of its own covers it.
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not characters and have no valid UTF-8 form, so they would turn up as
        // broken input instead of unmappable characters.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        appendUtf8(all, cp);
        bool refused = std::find(withoutCode.begin(), withoutCode.end(), cp) != withoutCode.end();
        // Builds what a lossy round trip should return: each character unchanged, or a question
        // mark where there is no code.
        if (refused) expected.push_back('?');
        else appendUtf8(expected, cp);
    }
    ConversionResult strict = encodeText(all, TextEncoding::Gb18030);
    EXPECT_EQ(strict.error, ConversionError::Unmappable);
    // The offset counts bytes of the UTF-8 source. The code points were added in rising order, so
    // the first refused one is U+E78D.
    EXPECT_EQ(strict.errorOffset, all.find(utf8Of(0xE78D)));

    ConversionResult lossy = encodeText(all, TextEncoding::Gb18030, ConversionMode::Lossy);
    ASSERT_TRUE(lossy.ok());
    EXPECT_EQ(lossy.replacements, withoutCode.size());
    ConversionResult decoded = decodeText(lossy.text, TextEncoding::Gb18030);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both texts on failure, and
    // they are several megabytes long.
    EXPECT_TRUE(decoded.text == expected);
}

TEST(EncodingTest, MixedTextRoundTrips) {
    const std::string text = "ID:10001 \xE4\xB8\xAD\xE6\x96\x87 ABC \xE2\x82\xAC\n";  // "中文", "€"
    // The Chinese characters have the same two bytes in GB18030 and GBK, but the euro sign differs
    // in all three encodings: A2E3, 80 and A3E1.
    const std::pair<TextEncoding, const char*> cases[] = {
        {TextEncoding::Gb18030, "49443A313030303120D6D0CEC42041424320A2E30A"},
        {TextEncoding::Gbk, "49443A313030303120D6D0CEC42041424320800A"},  // € is 80 (code page 936)
        {TextEncoding::Big5, "49443A313030303120A4A4A4E52041424320A3E10A"},
    };
    for (auto [encoding, expected] : cases) {
        ConversionResult encoded = encodeText(text, encoding);
        ASSERT_TRUE(encoded.ok()) << encodingName(encoding);
        EXPECT_EQ(hex(encoded.text), expected) << encodingName(encoding);
        EXPECT_EQ(decodeText(encoded.text, encoding).text, text) << encodingName(encoding);
    }
}

TEST(EncodingTest, StrictDecodingReportsTheFirstBadByte) {
    // The offset points at the start of the sequence that failed, not at the byte that broke it:
    // D620 reports 0, although the space is what does not fit. Truncated means that the input
    // ended where more bytes could have completed the character, as with the D6 at offset 2 of
    // 4142D6. For UTF-8 input, a sequence cut short counts as InvalidInput instead.
    struct Case {
        TextEncoding encoding;
        const char* bytes;
        ConversionError error;
        std::size_t offset;
    } cases[] = {
        {TextEncoding::Gb18030, "41D6D080", ConversionError::InvalidInput, 3},   // 0x80 alone
        {TextEncoding::Gb18030, "41FF", ConversionError::InvalidInput, 1},
        {TextEncoding::Gb18030, "D620", ConversionError::InvalidInput, 0},       // lead byte + space
        {TextEncoding::Gb18030, "4142D6", ConversionError::Truncated, 2},
        {TextEncoding::Gb18030, "813081", ConversionError::Truncated, 0},        // 3 of 4 bytes
        {TextEncoding::Gb18030, "E3329A36", ConversionError::InvalidInput, 0},   // past U+10FFFF
        {TextEncoding::Gbk, "81308130", ConversionError::InvalidInput, 0},       // no four-byte codes
        {TextEncoding::Big5, "A4A4A3", ConversionError::Truncated, 2},
        {TextEncoding::Utf8, "61E4B8", ConversionError::InvalidInput, 1},
    };
    for (const Case& c : cases) {
        ConversionResult r = decodeText(unhex(c.bytes), c.encoding);
        EXPECT_EQ(r.error, c.error) << c.bytes;
        EXPECT_EQ(r.errorOffset, c.offset) << c.bytes;
        // The good characters before the error are not handed out either, so a caller cannot take
        // a partial text for the whole one.
        EXPECT_TRUE(r.text.empty()) << c.bytes;
        EXPECT_FALSE(r.message().empty());
    }
}

TEST(EncodingTest, LossyDecodingReplacesEachBadByte) {
    // An incomplete UTF-8 sequence is replaced as a unit: E4 B8 before "A" gives one mark. C0 and
    // 80 can never belong together, so they give two. The string literals are split after \xBD
    // because a hex escape would otherwise swallow a following letter such as B.
    struct Case {
        TextEncoding encoding;
        const char* bytes;
        std::string text;
        std::size_t replacements;
    } cases[] = {
        {TextEncoding::Gb18030, "41D6D080FF42", "A\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBD" "B", 2},
        {TextEncoding::Gb18030, "D62041", "\xEF\xBF\xBD A", 1},        // the space is kept
        {TextEncoding::Gb18030, "4142D6", "AB\xEF\xBF\xBD", 1},
        {TextEncoding::Utf8, "61E4B84162", "a\xEF\xBF\xBD" "Ab", 1},
        {TextEncoding::Utf8, "C080", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
    };
    for (const Case& c : cases) {
        ConversionResult r = decodeText(unhex(c.bytes), c.encoding, ConversionMode::Lossy);
        EXPECT_TRUE(r.ok()) << c.bytes;
        EXPECT_EQ(r.text, c.text) << c.bytes;
        EXPECT_EQ(r.replacements, c.replacements) << c.bytes;
        // Whatever the input was, the repaired text must be usable as UTF-8.
        EXPECT_TRUE(isValidUtf8(r.text));
    }
}

TEST(EncodingTest, EncodingRefusesWhatTheTargetCannotHold) {
    const std::string emoji = "ab\xF0\x9F\x98\x80" "c";
    ConversionResult strict = encodeText(emoji, TextEncoding::Big5);
    EXPECT_EQ(strict.error, ConversionError::Unmappable);
    // The emoji follows "ab" and so starts at byte 2.
    EXPECT_EQ(strict.errorOffset, 2u);
    EXPECT_TRUE(strict.text.empty());

    ConversionResult lossy = encodeText(emoji, TextEncoding::Gbk, ConversionMode::Lossy);
    EXPECT_TRUE(lossy.ok());
    // The four bytes of the emoji become a single question mark, because replacements are counted
    // per character and not per byte.
    EXPECT_EQ(lossy.text, "ab?c");
    EXPECT_EQ(lossy.replacements, 1u);

    // Here the source itself is broken: E4 B8 lacks its third byte, and FF never occurs in UTF-8.
    // The strict call stops at the first of these, at offset 1, and the lossy one puts one
    // question mark for each.
    const std::string broken = "x\xE4\xB8" "y\xFF";
    ConversionResult bad = encodeText(broken, TextEncoding::Gb18030);
    EXPECT_EQ(bad.error, ConversionError::InvalidInput);
    EXPECT_EQ(bad.errorOffset, 1u);
    ConversionResult repaired = encodeText(broken, TextEncoding::Gb18030, ConversionMode::Lossy);
    EXPECT_EQ(repaired.text, "x?y?");
    EXPECT_EQ(repaired.replacements, 2u);
}

TEST(EncodingTest, EmbeddedNulAndEmptyInputPassThrough) {
    // The length is given because the constructor would otherwise stop at the NUL: one byte for
    // "a", one for the NUL and three for the character.
    const std::string withNul("a\0\xE4\xB8\xAD", 5);
    ConversionResult gb = encodeText(withNul, TextEncoding::Gb18030);
    ASSERT_TRUE(gb.ok());
    EXPECT_EQ(gb.text, std::string("a\0\xD6\xD0", 4));
    EXPECT_EQ(decodeText(gb.text, TextEncoding::Gb18030).text, withNul);
    EXPECT_TRUE(decodeText("", TextEncoding::Big5).ok());
    // Empty input is a success with empty text, not an error.
    EXPECT_TRUE(encodeText("", TextEncoding::Gbk).text.empty());
}

TEST(EncodingTest, LongTextsGrowTheOutput) {
    std::string text;
    // Mixes characters of different sizes. Each round adds 3 + 1 + 4 = 8 bytes of UTF-8, which
    // become 2 + 1 + 4 = 7 bytes of GB18030, or 140000 bytes in total.
    for (int i = 0; i < 20000; ++i) text += "\xE4\xB8\xAD" "a\xF0\x9F\x98\x80";
    ConversionResult gb = encodeText(text, TextEncoding::Gb18030);
    ASSERT_TRUE(gb.ok());
    EXPECT_EQ(gb.text.size(), 20000u * 7);
    EXPECT_EQ(decodeText(gb.text, TextEncoding::Gb18030).text, text);
}

TEST(EncodingTest, NamesFromHeadersAndDeclarations) {
    // GB2312 maps to GB18030, which contains its two-byte codes. Upper and lower case are both
    // accepted, and a name that is not supported gives nullopt instead of a default.
    EXPECT_EQ(encodingFromName("GB2312"), TextEncoding::Gb18030);
    EXPECT_EQ(encodingFromName("gb18030"), TextEncoding::Gb18030);
    EXPECT_EQ(encodingFromName("GBK"), TextEncoding::Gbk);
    EXPECT_EQ(encodingFromName("Big5"), TextEncoding::Big5);
    EXPECT_EQ(encodingFromName("UTF-8"), TextEncoding::Utf8);
    EXPECT_EQ(encodingFromName("ISO-8859-1"), std::nullopt);
}

TEST(EncodingTest, PercentEscapesGb18030Bytes) {
    // "房间 A&B" as GB18030 bytes; reserved characters stay in the URL form.
    const std::string name = "\xE6\x88\xBF\xE9\x97\xB4 A&B";
    // The space is escaped in both forms. Only the Component set also escapes "&", which would
    // otherwise separate two parameters in a query.
    EXPECT_EQ(percentEscapeGb18030(name), "%B7%BF%BC%E4%20A&B");
    EXPECT_EQ(percentEscapeGb18030(name, PercentEscapeSet::Component), "%B7%BF%BC%E4%20A%26B");
    // A trail byte in the ASCII range stays a character: 0x8140 is "丂".
    EXPECT_EQ(percentEscapeGb18030("\xE4\xB8\x82"), "%81@");
    // Undoing the escapes gives raw bytes, not text, so the decoder has to be called separately.
    EXPECT_EQ(decodeText(percentDecodeBytes("%B7%BF%BC%E4"), TextEncoding::Gb18030).text, "\xE6\x88\xBF\xE9\x97\xB4");
    // The input must be valid UTF-8. A broken byte makes the whole call fail; it is not escaped as
    // it stands.
    EXPECT_EQ(percentEscapeGb18030("\xFF"), std::nullopt);
}

TEST(EncodingThreadTest, ThreadsConvertAtTheSameTime) {
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87 Big5 \xE5\xBE\x8C";
    // The expected bytes are computed before any thread starts, and the threads only read them.
    const std::string gb = encodeText(text, TextEncoding::Gb18030).text;
    const std::string big5 = encodeText(text, TextEncoding::Big5).text;
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own, so no lock is needed. The vector has its full
    // size from the start and is read only after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (encodeText(text, TextEncoding::Gb18030).text != gb) ++failures[t];
                if (decodeText(big5, TextEncoding::Big5).text != text) ++failures[t];
                // A conversion that ends in the middle of a character comes between the good ones,
                // so any state it left behind would spoil the next round.
                if (decodeText("\xD6", TextEncoding::Gb18030).error != ConversionError::Truncated) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace foundation
