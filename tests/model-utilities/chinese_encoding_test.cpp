// Simplified/traditional conversion: the code table and its byte converters, the
// per-character converters, the bundle character lists and the language choice; checked
// against iconv and OpenCC.
#include "LumoraModel/model/GbBig5Table.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using model_test::InstalledFake;
using model_test::TestHome;

namespace {

namespace S = LMStringCategory;

// The status of the result is dropped here, so a check that depends on whether a character has a
// code calls encodeText itself and looks at ok(), as the OpenCC comparison does for Big5.
std::string gb(std::string_view utf8) { return foundation::encodeText(utf8, foundation::TextEncoding::Gb18030).text; }
std::string big5(std::string_view utf8) { return foundation::encodeText(utf8, foundation::TextEncoding::Big5).text; }

std::string utf8Of(char32_t c) {
    std::string out;
    foundation::appendUtf8(out, c);
    return out;
}

// Runs `opencc -c <config>` over one character per line; the converted lines.
std::vector<std::string> openccLines(const std::vector<std::string>& characters, const char* config) {
    // The process id and the config name are part of the file name, so test processes that run
    // side by side, or two configs in one process, do not overwrite each other's input.
    const std::string input = (std::filesystem::temp_directory_path() /
                               ("lumora-opencc-" + std::to_string(::getpid()) + "-" + config + ".txt"))
                                  .string();
    std::string text;
    // One character per line keeps the pairing by position: output line i belongs to
    // characters[i]. Callers compare the two sizes before they index on that basis.
    for (const auto& c : characters) text += c + "\n";
    model_test::writeFile(input, text);
    const std::string command = std::string("opencc -c ") + config + " -i " + input;
    std::vector<std::string> lines;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::string output;
        char buffer[4096];
        // The whole output is collected before it is split, because a 4096-byte read can end in
        // the middle of a line or of a multi-byte character. Appending with the count n keeps a
        // short last read exact.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
        std::size_t start = 0;
        // A line counts once its newline is found; a tail without one is dropped. If the pipe does
        // not open or the tool prints nothing, the list stays empty and the caller's size
        // assertion reports it.
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output.substr(start, end - start));
    }
    // The input can go now, because pclose has waited for the command that reads it to end.
    std::filesystem::remove(input);
    return lines;
}

// --- Code table and byte converters ----------------------------------------------------------

TEST(GbBig5Table, ByteConverters) {
    struct Case {
        const char* what;
        std::string gbBytes, big5Bytes;
    };
    const Case cases[] = {
        {"simplified ideograph", gb("发展"), big5("發展")},
        {"ASCII and digits pass", gb("A1 b2!"), big5("A1 b2!")},
        {"full-width punctuation", gb("，。"), big5("，。")},
        {"a lone last byte is copied", gb("中") + "\xB0", big5("中") + "\xB0"},
    };
    // These rows go through the overload that returns a new string, while LongTextsConvertWhole
    // covers the one that works in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GBToBig5(c.gbBytes), c.big5Bytes);
    }
    EXPECT_EQ(Big5ToGB(big5("發展 abc")), gb("发展 abc"));
    // The bytes pair from the left: A4 A4 is 中 in Big5 and becomes its GB code, and the third A4
    // has no partner left and is copied as it is.
    EXPECT_EQ(Big5ToGB(std::string("\xA4\xA4\xA4")), gb("中") + "\xA4");
}

TEST(GbBig5Table, CharactersOutsideTheTableAreaPassWhole) {
    // GBK and four-byte GB18030 characters are copied, and never pair with what follows.
    const std::string gbk = gb("發");                         // B0 6C: second byte below A1
    const std::string fourByte = gb("𠀀");                     // 95 32 82 36
    const std::string userArea = "\xF8\xA1";                  // lead byte past F7
    // The sizes are asserted first because an input that failed to encode and came back empty
    // would make the comparisons below pass without testing anything.
    ASSERT_EQ(gbk.size(), 2u);
    ASSERT_EQ(fourByte.size(), 4u);
    EXPECT_EQ(GBToBig5(gbk), gbk);
    EXPECT_EQ(GBToBig5(fourByte + gb("中")), fourByte + big5("中"));
    // The 中 that follows shows whether both bytes were skipped. Copying F8 alone would leave A1 to
    // pair with D6, the first byte of 中 (D6 D0), and the rest of the text would be read out of
    // step.
    EXPECT_EQ(GBToBig5(userArea + gb("中")), userArea + big5("中"));
    EXPECT_EQ(GBToBig5(std::string("\x81\x40") + gb("中")), std::string("\x81\x40") + big5("中"));
    // A Big5 stream keeps its alignment past a code outside the table's area.
    EXPECT_EQ(Big5ToGB(std::string("\x8E\xA4") + big5("中")), std::string("\x8E\xA4") + gb("中"));
}

TEST(GbBig5Table, LongTextsConvertWhole) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += gb("发");  // 3000 bytes, past any fixed buffer
    std::string inPlace = text;
    // This overload gets a bare pointer, so the text's end is the zero byte that std::string keeps
    // after its data. Converting in place works because a table character takes two bytes in both
    // encodings, which leaves the length at 3000.
    GBToBig5(inPlace.data());
    std::string expected;
    for (int i = 0; i < 1500; ++i) expected += big5("發");
    EXPECT_EQ(inPlace, expected);
    // The way back starts from the converted buffer, so it restores the original just when 發 maps
    // to 发 at each of the 1500 places.
    Big5ToGB(inPlace.data());
    EXPECT_EQ(inPlace, text);
}

TEST(GbBig5Table, Big5CharacterIndex) {
    struct Case {
        std::string bytes;
        int isBig5;
        // An empty index means that the case checks IsBig5Char alone and leaves the result of
        // Big5CharIndex open.
        std::optional<unsigned> index;
    };
    // A lead byte covers 157 codes: 63 with trail bytes 40 to 7E, then 94 with A1 to FE. So A1 A1
    // is index 63, A2 40 is 157, and FE FE is 93 * 157 + 156 = 14757. The trail 80 lies in the gap
    // between the two ranges and gives ~0u, as does a lead byte without a trail.
    const Case cases[] = {
        {"\xA1\x40", 1, 0u},     {"\xA1\x7E", 1, 62u},     {"\xA1\xA1", 1, 63u}, {"\xA1\xFE", 1, 156u},
        {"\xA2\x40", 1, 157u},   {"\xFE\xFE", 1, 14757u},  {"\xA1\x80", 0, ~0u}, {"\xA0\x40", 0, std::nullopt},
        {"\xA1", 0, ~0u},
    };
    for (const Case& c : cases) {
        // The view as unsigned char keeps bytes from 80 up positive, so range checks on them work
        // where plain char is signed.
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(IsBig5Char(bytes, c.bytes.size()), c.isBig5);
        if (c.index) {
            EXPECT_EQ(Big5CharIndex(bytes, c.bytes.size()), *c.index);
        }
    }
    // Lookups by code must answer outside the table's area too: A0 is one below the first lead
    // byte A1, and F8 is one past the last GB lead byte F7.
    EXPECT_EQ(GbCodeOfBig5(0xA0A4), kGbBig5NoCounterpart);
    EXPECT_EQ(Big5CodeOfGb(0xF8A1), kGbBig5NoCounterpart);
}

TEST(GbBig5Table, EveryEntryIsAPairOfTheOtherEncodingOrMarked) {
    // Table values decode in the other encoding (or are the two-space mark), and a
    // character that both encodings have maps to itself when OpenCC has no other form.
    int checked = 0;
    // The two loops visit 87 lead bytes times 94 trail bytes, 8178 positions in all.
    for (unsigned lead = 0xA1; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const uint16_t value = Big5CodeOfGb(static_cast<uint16_t>(lead << 8 | trail));
            // Zero would be an entry that is neither a code nor the mark for no counterpart, so a
            // gap in the table stops the test here.
            ASSERT_NE(value, 0);
            if (value == kGbBig5NoCounterpart) continue;
            // The table value holds the lead byte in its high half, so that byte goes first: A4A4
            // becomes the bytes A4 A4.
            const std::string bytes{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
            ASSERT_TRUE(foundation::decodeText(bytes, foundation::TextEncoding::Big5).ok()) << std::hex << value;
            ++checked;
        }
    }
    // Marked entries are skipped above, so without this lower bound a table full of marks would
    // pass.
    EXPECT_GT(checked, 6700);
}

// --- Per-character converters -------------------------------------------------------------------

TEST(TableConverters, AgainstOpenccAndIconvOnEveryGb2312Ideograph) {
    // Every GB2312 ideograph: gbToBig5 gives what OpenCC's s2tw gives, wherever Big5 has
    // that character; otherwise the ideograph stays.
    std::vector<std::string> characters;
    // Lead bytes B0 to F7 are the ideograph rows of GB2312: 72 rows of 94 give 6768 positions. The
    // five at the end of row D7 hold no ideograph, and onlyHanZi has to filter them out to reach
    // the 6763 asserted below.
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            auto decoded = foundation::decodeText(std::string{char(lead), char(trail)}, foundation::TextEncoding::Gb18030);
            if (decoded.ok() && S::onlyHanZi(decoded.text)) characters.push_back(decoded.text);
        }
    }
    ASSERT_EQ(characters.size(), 6763u);
    const std::vector<std::string> expected = openccLines(characters, "s2tw.json");
    // The sizes must match before expected[i] is read. An empty result from a missing tool would
    // otherwise be indexed out of range.
    ASSERT_EQ(expected.size(), characters.size()) << "is OpenCC (package opencc) installed?";
    int agreed = 0, kept = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string converted = S::gbToBig5(characters[i]);
        // The expected form decides the branch. If Big5 can encode it, the converter must give
        // exactly that form; if not, the converter cannot produce it through a Big5 table and the
        // looser check applies.
        if (foundation::encodeText(expected[i], foundation::TextEncoding::Big5).ok()) {
            EXPECT_EQ(converted, expected[i]) << characters[i];
            ++agreed;
        } else {
            // Without a Big5 code for OpenCC's choice, two results are accepted: the ideograph
            // itself, or another form that takes two bytes in Big5. The first kind is counted in
            // kept.
            EXPECT_TRUE(converted == characters[i] || big5(converted).size() == 2) << characters[i];
            kept += converted == characters[i];
        }
    }
    // Both counts are checked so that neither branch can go untested. Together they cannot exceed
    // the 6763 ideographs.
    EXPECT_GT(agreed, 6400);
    EXPECT_GT(kept, 0);
}

TEST(TableConverters, AgainstOpenccOnTraditionalIdeographs) {
    // Big5 ideographs that OpenCC's tw2s simplifies into GB2312: big5ToGb agrees.
    std::vector<std::string> characters;
    for (unsigned lead = 0xA4; lead <= 0xF9; ++lead) {
        // Eight trail bytes per lead sample the set: three from the low range 40 to 7E and five
        // from the high range A1 to FE, each 15 hex apart. With 86 lead bytes that makes at most
        // 688 characters for OpenCC.
        for (unsigned trail : {0x40u, 0x55u, 0x6Au, 0xA1u, 0xB6u, 0xCBu, 0xE0u, 0xF5u}) {
            auto decoded = foundation::decodeText(std::string{char(lead), char(trail)}, foundation::TextEncoding::Big5);
            if (decoded.ok() && S::onlyHanZi(decoded.text)) characters.push_back(decoded.text);
        }
    }
    const std::vector<std::string> expected = openccLines(characters, "tw2s.json");
    ASSERT_EQ(expected.size(), characters.size()) << "is OpenCC (package opencc) installed?";
    int compared = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string gbBytes = gb(expected[i]);
        // A GB18030 code belongs to the GB2312 area when it has two bytes, the lead is A1 to F7
        // and the trail is at least A1. The size is tested first so that gbBytes[1] exists, and
        // the casts stop a signed char from comparing as negative.
        const bool inGb2312 = gbBytes.size() == 2 && static_cast<unsigned char>(gbBytes[0]) >= 0xA1 &&
                              static_cast<unsigned char>(gbBytes[0]) <= 0xF7 &&
                              static_cast<unsigned char>(gbBytes[1]) >= 0xA1;
        // When OpenCC's form lies outside GB2312, the table has no way to return it. The character
        // must then stay as it was or become something with a trail byte in the GB2312 range, and
        // it does not count as compared.
        if (!inGb2312) {
            const std::string converted = S::big5ToGb(characters[i]);
            const std::string convertedBytes = gb(converted);
            EXPECT_TRUE(converted == characters[i] ||
                        (convertedBytes.size() == 2 && static_cast<unsigned char>(convertedBytes[1]) >= 0xA1))
                << characters[i];
            continue;
        }
        EXPECT_EQ(S::big5ToGb(characters[i]), expected[i]) << characters[i];
        ++compared;
    }
    // Of at most 688 samples, more than 300 must have had the strict comparison, so the looser
    // branch cannot take over the test unnoticed.
    EXPECT_GT(compared, 300);
}

TEST(TableConverters, TextsKeepEverythingButTheIdeographs) {
    // The text mixes ASCII, full-width punctuation, an emoji outside the BMP and an accented
    // letter. Of these characters 发 alone has a different traditional form, so anything else that
    // changes is a fault of the conversion.
    EXPECT_EQ(S::gbToBig5("Hello, 发展 123！😀 é"), "Hello, 發展 123！😀 é");
    EXPECT_EQ(S::big5ToGb("Hello, 發展 123！😀 é"), "Hello, 发展 123！😀 é");
    EXPECT_EQ(S::big5ToGb("们"), "们");  // no Big5 code: kept
    EXPECT_EQ(S::gbToBig5(""), "");
}

TEST(TableConverters, IdeographsOutsideTheTableAreKept) {
    // Every ideograph whose GB18030 code lies outside GB2312, or whose table entry marks no
    // counterpart, comes back unchanged (neither two spaces nor another character).
    int outside = 0, unmatched = 0;
    // The range holds 20902 ideographs. Taking away the 6763 of GB2312 leaves 14139, which is why
    // the bound on outside is 14000.
    for (char32_t c = 0x4E00; c <= 0x9FA5; ++c) {
        const std::string character = utf8Of(c);
        const std::string bytes = gb(character);
        const bool inTable = bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= 0xA1 &&
                             static_cast<unsigned char>(bytes[0]) <= 0xF7 &&
                             static_cast<unsigned char>(bytes[1]) >= 0xA1;
        if (!inTable) {
            ++outside;
            ASSERT_EQ(S::gbToBig5(character), character) << character;
        } else if (Big5CodeOfGb(static_cast<uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                                      static_cast<unsigned char>(bytes[1]))) == kGbBig5NoCounterpart) {
            // These characters are inside the table's area, but their entry is the mark. Writing
            // the mark out would turn the character into two spaces, so the converter has to
            // notice it and keep the input.
            ++unmatched;
            ASSERT_EQ(S::gbToBig5(character), character) << character;
        }
    }
    EXPECT_GT(outside, 14000);
    EXPECT_GT(unmatched, 100);
    EXPECT_EQ(S::gbToBig5("丨"), "丨");
}

// --- Bundle character lists ------------------------------------------------------------------------

TEST(ListConverters, BundledLists) {
    TestHome home;
    InstalledFake services;
    services->gbList = std::make_shared<std::string>(model_test::readFile(model_test::sourceResources() / "gb.txt"));
    services->big5List = std::make_shared<std::string>(model_test::readFile(model_test::sourceResources() / "big5.txt"));
    // The lists are paired by position, so a character missing from one of them would shift each
    // pair after it. Equal lengths are therefore asserted before any conversion.
    ASSERT_EQ(foundation::utf16Length(*services->gbList), foundation::utf16Length(*services->big5List));
    EXPECT_EQ(S::gbToBig5EXT("发展abc，好"), "發展abc，好");
    EXPECT_EQ(S::big5ToGbEXT("發展abc，好"), "发展abc，好");
    // 发 is the simplified form of both 發 and 髮. Toward traditional the bundled lists give 發, as
    // checked above, but on the way back 髮 has to reach 发 as well.
    EXPECT_EQ(S::big5ToGbEXT("頭髮"), "头发");
    EXPECT_EQ(S::gbToBig5EXT(""), "");
}

TEST(ListConverters, OddListsAndMissingLists) {
    TestHome home;
    InstalledFake services;
    struct Case {
        const char* what;
        const char* gbList;
        const char* big5List;
        const char* text;
        const char* toTraditional;
        const char* toSimplified;
    };
    // In the second row 甲 pairs with 子 and 乙 with 丑, while 丙 has no partner: 甲丙 becomes 子丙 and
    // returns as 甲丙. In the last row the two emoji share a position but are not paired, so 😀甲
    // changes in its second character alone.
    const Case cases[] = {
        {"first occurrence wins", "发发", "發髮", "发", "發", "发"},
        {"the shorter list ends the pairs", "甲乙丙", "子丑", "甲丙", "子丙", "甲丙"},
        {"absent characters stay", "甲", "子", "xyz乙", "xyz乙", "xyz乙"},
        {"characters outside the BMP stay", "甲😀", "子😁", "😀甲", "😀子", "😀甲"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services->gbList = std::make_shared<std::string>(c.gbList);
        services->big5List = std::make_shared<std::string>(c.big5List);
        EXPECT_EQ(S::gbToBig5EXT(c.text), c.toTraditional);
        // The last column is a round trip, so the result of the first conversion is the input of
        // the second.
        EXPECT_EQ(S::big5ToGbEXT(S::gbToBig5EXT(c.text)), c.toSimplified);
    }
    // The other list is still the one from the last case, so this covers a single missing list:
    // both directions then return the text unchanged.
    services->gbList = nullptr;
    EXPECT_EQ(S::gbToBig5EXT("发"), "发");
    EXPECT_EQ(S::big5ToGbEXT("發"), "發");
}

// --- Language choice -------------------------------------------------------------------------------

TEST(LanguageChoice, ScriptFollowsTheUserDefault) {
    TestHome home;
    InstalledFake services;
    services->gbList = std::make_shared<std::string>("发");
    // The lists pair 发 with 髮 on purpose, while the code table gives 發. The result shows which of
    // the two sources a function used.
    services->big5List = std::make_shared<std::string>("髮");
    struct Case {
        const char* language;
        const char* simplifiedIn;
        const char* traditionalIn;
        const char* tableOfSimplified;
        const char* tableOfTraditional;
        const char* listOfSimplified;
        const char* listOfTraditional;
    };
    // Under zh-Hans the list column keeps 發a, since 發 is not in the one-pair list, while the code
    // table turns it into 发a. Under en neither source is applied and both scripts pass through.
    const Case cases[] = {
        {"zh-Hant", "发a", "發a", "發a", "發a", "髮a", "發a"},
        {"zh-Hans", "发a", "發a", "发a", "发a", "发a", "發a"},
        {"en", "发a", "發a", "发a", "發a", "发a", "發a"},
        {"", "发a", "發a", "发a", "發a", "发a", "發a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        foundation::UserDefaults::standard().setString("localizedString", c.language);
        EXPECT_EQ(S::currentAppLocatiString(c.simplifiedIn), c.tableOfSimplified);
        EXPECT_EQ(S::currentAppLocatiString(c.traditionalIn), c.tableOfTraditional);
        EXPECT_EQ(S::currentAppLocatiStringEXT(c.simplifiedIn), c.listOfSimplified);
        EXPECT_EQ(S::currentAppLocatiStringEXT(c.traditionalIn), c.listOfTraditional);
        // This function ignores the language: it gives 发 in each row, even under zh-Hant.
        EXPECT_EQ(S::currentAppLocatGBEXT("髮"), "发");
    }
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hans");
    // The variant that takes a JSON value has to follow the same default as the string version.
    EXPECT_EQ(LMNSNULLCategory::currentAppLocatiString(foundation::Json("發")), "发");
}

// The choice is kept between texts: another home, with defaults of its own, is read afresh.
TEST(LanguageChoice, ScriptFollowsTheHome) {
    TestHome home;
    InstalledFake services;
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    // The setting is saved before the home changes, because the last step returns to this home and
    // must find zh-Hant again.
    ASSERT_TRUE(foundation::UserDefaults::standard().synchronize());
    EXPECT_EQ(S::currentAppLocatiString("发展"), "發展");
    // No language is set under this home, so the text stays simplified. A choice still held from
    // the first home would give 發展.
    foundation::paths::setHomeOverride(home.root() / "home-without-a-language");
    EXPECT_EQ(S::currentAppLocatiString("发展"), "发展");
    // Coming back has to read the choice again as well; one kept from the home without a language
    // would leave 发展 as it is.
    foundation::paths::setHomeOverride(home.root() / "home");
    EXPECT_EQ(S::currentAppLocatiString("发展"), "發展");
}

TEST(LanguageChoice, ConcurrentCallersShareTheLock) {
    TestHome home;
    InstalledFake services;
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    std::vector<std::thread> threads;
    // The threads count mismatches in an atomic and the expectation runs once, after the joins.
    // The counter is captured by reference, so the threads must end before it goes out of scope.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (S::currentAppLocatiString("发展") != "發展") ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
