/*
 * Tests the word-list format from single fields up to whole files, in both directions.
 * ReferenceFile builds files without the project's own cipher or writer, so the loader and the
 * writer are each compared with an independent result and not just with each other. Most other
 * cases assemble bytes with KqwBuilder, spoil one thing and pass them through Load, which returns
 * the verdict while the list receives the records. The key is a setting shared by all loads, so a
 * test that changes it has to put it back.
 */
#include "LumoraModel/model/illegal/IllegalData.h"
#include "RoomKernel/base/pack/Blowfish.h"
#include "tests/roomkernel/OpenSslReference.h"
#include "tests/wordfilter/KqwWriter.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using kwc::WordListFault;
using wordfilter_test::Gb;
using wordfilter_test::KqwBuilder;

namespace {

// One record before enciphering; the text is in its stored byte encoding, not UTF-8.
struct PlainRecord {
    uint8_t type;
    std::string text;
};

// A word-list file assembled independently: OpenSSL's Blowfish for the texts, the layout
// and the checksum written out by hand.
std::string ReferenceFile(uint8_t header, const std::vector<PlainRecord>& records) {
    // This has to be the key the loader uses by default, because the tests load the result without
    // setting one.
    const roomkernel_test::ReferenceBlowfish cipher(std::string("Kom;7vaT"));
    std::string out(1, static_cast<char>(header));
    // The checksum covers the header, the count, each record's type and its enciphered bytes, but
    // not the length fields.
    int64_t sum = header + int64_t(records.size());
    const uint32_t count = static_cast<uint32_t>(records.size());
    // The count is stored low byte first: 44 records give 2C 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(count >> (8 * i)));
    for (const PlainRecord& record : records) {
        const std::vector<uint8_t> packet = cipher.Packet(record.text);
        out.push_back(static_cast<char>(record.type));
        // The length takes two bytes, low byte first, and counts the enciphered packet, not the
        // text.
        out.push_back(static_cast<char>(packet.size() & 0xFF));
        out.push_back(static_cast<char>(packet.size() >> 8));
        out.append(packet.begin(), packet.end());
        sum += record.type;
        // Packet bytes are added as signed values, so FF lowers the sum by 1 and does not raise it
        // by 255. The header and the types are added unsigned.
        for (uint8_t b : packet)
            sum += static_cast<int8_t>(b);
    }
    // The sum may be negative; the cast keeps its low 32 bits, so -2 is stored as FE FF FF FF.
    const uint32_t checksum = static_cast<uint32_t>(sum);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(checksum >> (8 * i)));
    return out;
}

// Without a list the records go to a throwaway one, for callers that need only the verdict. With
// exact set, bytes after the checksum are a fault.
kwc::WordListLoad Load(const std::string& bytes, CIllegalDataList* list = nullptr, bool exact = false) {
    CIllegalDataList local;
    return kwc::LoadFromBytes(list ? *list : local, bytes, exact);
}

TEST(WordListSerializer, ReadsLittleEndianFieldsAndNeverPastTheEnd) {
    // The fields are 07, then 34 12, then four FF: 1 + 2 + 4 = 7 bytes, which leaves AA as the
    // only unread byte.
    const unsigned char bytes[] = {0x07, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA};
    const CBlowfish cipher;
    kwc::CStandardSerialize reader(bytes, sizeof bytes, cipher);
    unsigned char u8 = 0;
    unsigned short u16 = 0;
    int i32 = 0;
    ASSERT_TRUE(reader.Serialize(u8));
    ASSERT_TRUE(reader.Serialize(u16));
    ASSERT_TRUE(reader.Serialize(i32));
    EXPECT_EQ(u8, 0x07);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -1);  // a legitimate value, told apart from failure by the result
    EXPECT_EQ(reader.Position(), 7u);

    // Two bytes are asked for and one is left. A failed read must not move the position, or the
    // reads below would start in the wrong place.
    EXPECT_FALSE(reader.Serialize(u16));
    EXPECT_EQ(reader.Position(), 7u);
    EXPECT_EQ(reader.Fault(), WordListFault::Truncated);
    char two[2] = {};
    EXPECT_FALSE(reader.SerializeBytes(two, 2, sizeof two));
    // An earlier fault does not block the reader: a request that fits the remaining byte still
    // succeeds.
    ASSERT_TRUE(reader.SerializeBytes(two, 1, sizeof two));
    EXPECT_EQ(static_cast<unsigned char>(two[0]), 0xAA);

    kwc::CStandardSerialize small(bytes, sizeof bytes, cipher);
    char one[1];
    // Here the limit is the one-byte destination, not the input, which still has eight bytes.
    EXPECT_FALSE(small.SerializeBytes(one, 2, sizeof one));
    EXPECT_EQ(small.Position(), 0u);
}

TEST(WordListFile, IndependentlyEncipheredFilesLoadAndTheWriterProducesTheSameBytes) {
    // The fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(411);
    std::vector<PlainRecord> records = {{5, Gb("测试禁词")}, {5, "abc"}, {3, "not a word"}, {5, Gb("臺灣€")}};
    for (int i = 0; i < 40; ++i) {
        // Lengths from 1 to 70 cover texts that fill their 8-byte blocks exactly as well as texts
        // that need padding.
        std::string text(1 + random() % 70, '\0');
        for (char& c : text)
            c = static_cast<char>(1 + random() % 255);  // no NUL: the text would end there
        records.push_back({static_cast<uint8_t>(random() % 8), text});
    }
    const std::string reference = ReferenceFile(0x2A, records);

    CIllegalDataList list;
    const kwc::WordListLoad load = Load(reference, &list, true);
    ASSERT_TRUE(load.ok) << load.reason;
    EXPECT_EQ(list.header, 0x2A);
    ASSERT_EQ(list.records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(list.records[i].type, records[i].type) << i;
        EXPECT_EQ(list.records[i].text, records[i].text) << i;
    }

    KqwBuilder builder(0x2A);
    for (const PlainRecord& record : records)
        builder.Word(record.text, record.type);
    // Equal bytes also mean that both sides pad the last block alike.
    EXPECT_EQ(builder.Bytes(), reference);
}

TEST(WordListFile, AcceptedEdgeCases) {
    {
        SCOPED_TRACE("header, count 0 and the header as checksum");
        // The explicit size 9 is needed because the literal contains NULs. The header C8 counts as
        // 200; taken as signed it would be -56 and the checksum would end in FF FF FF.
        const std::string bytes("\xC8\0\0\0\0\xC8\0\0\0", 9);
        CIllegalDataList list;
        ASSERT_TRUE(Load(bytes, &list).ok);
        EXPECT_EQ(list.header, 0xC8);
        EXPECT_TRUE(list.records.empty());
    }
    {
        SCOPED_TRACE("a negative count means no records and still counts in the checksum");
        CIllegalDataList list;
        // The checksum is 1 + (-3) = -2.
        ASSERT_TRUE(Load(KqwBuilder(1).Count(-3).Bytes(), &list).ok);
        EXPECT_TRUE(list.records.empty());
        // Shifting it by 3 gives 1, the sum of a file whose count was ignored, and that must be
        // refused.
        EXPECT_FALSE(Load(KqwBuilder(1).Count(-3).Bytes(3)).ok);
    }
    {
        SCOPED_TRACE("the text is exactly the stored bytes, without padding, up to a NUL");
        // A packet starts with a two-byte text length, so 2 + 6 fills one block, while the 11-byte
        // text below needs 13 bytes and is padded to 16.
        const std::string word = Gb("禁用词");  // 6 bytes in an 8-byte packet: no padding
        const std::string longer = Gb("禁用词样例") + "x";  // 11 bytes, 3 of padding
        CIllegalDataList list;
        ASSERT_TRUE(Load(KqwBuilder().Word(word).Word(longer).Word(std::string("ab\0cd", 5)).Word("").Bytes(), &list).ok);
        ASSERT_EQ(list.records.size(), 4u);
        EXPECT_EQ(list.records[0].text, word);
        EXPECT_EQ(list.records[1].text, longer);
        EXPECT_EQ(list.records[2].text, "ab");
        EXPECT_EQ(list.records[3].text, "");
    }
    {
        SCOPED_TRACE("bytes after the checksum are not part of the list");
        CIllegalDataList list;
        const kwc::WordListLoad load = Load(KqwBuilder().Word("abc").Bytes() + "xyz", &list);
        ASSERT_TRUE(load.ok) << load.reason;
        // Without the exact flag the surplus is accepted but still reported.
        EXPECT_EQ(list.trailingBytes, 3u);
        EXPECT_EQ(list.records.size(), 1u);
    }
}

TEST(WordListFile, DamagedFilesAreRefusedWithTheirReason) {
    const std::string good = KqwBuilder().Word(Gb("文件禁词")).Word("spam").Bytes();
    // The block is built in plain form and then enciphered in place, so the loader deciphers it
    // back to the impossible length 7.
    std::string sevenOfEight(8, '\0');
    sevenOfEight[0] = 7;  // declares 7 text bytes in a packet that holds 6
    roomkernel_test::ReferenceBlowfish(std::string("Kom;7vaT"))
        .Blocks(reinterpret_cast<uint8_t*>(sevenOfEight.data()), 8, true);

    // Each case names the fault and a fragment of the reason. Cutting the count case at 5 + 3 + 8
    // = 16 also removes the checksum, whose bytes would otherwise be read as the start of a second
    // record. In the error page "<" is the header, "html" the count and ">" the type, so "<b"
    // becomes the length 0x623C = 25148, which leaves 4 when divided by 8.
    const struct {
        const char* name;
        std::string bytes;
        bool exact;
        WordListFault fault;
        const char* reasonPart;
    } cases[] = {
        {"checksum one too high", KqwBuilder().Word("abc").Bytes(1), false, WordListFault::ChecksumMismatch, "checksum mismatch"},
        {"checksum one too low", KqwBuilder().Word("abc").Bytes(-1), false, WordListFault::ChecksumMismatch, "checksum mismatch"},
        {"record length 12", KqwBuilder().RawRecord(5, std::string(12, 'x')).Bytes(), false, WordListFault::BadRecordLength, "12"},
        {"record length 0", KqwBuilder().RawRecord(5, "").Bytes(), false, WordListFault::BadRecordLength, "length 0"},
        {"record length past the end", KqwBuilder().Word("abc").Bytes().substr(0, 5) + std::string("\x05\x10\x00", 3) + std::string(8, 'x'),
         false, WordListFault::Truncated, "enciphered text"},
        {"text longer than its packet", KqwBuilder().RawRecord(5, sevenOfEight).Bytes(), false, WordListFault::BadTextLength, "exceeds"},
        {"count beyond the records", KqwBuilder().Word("abc").Count(2).Bytes().substr(0, 5 + 3 + 8), false, WordListFault::Truncated,
         "a uint8 needs 1 bytes at offset 16"},
        {"trailing bytes in a download", good + "\n", true, WordListFault::TrailingBytes, "1 trailing bytes"},
        {"empty", "", false, WordListFault::Empty, "empty"},
        {"an error page", "<html><body>502 Bad Gateway</body></html>", true, WordListFault::BadRecordLength, "multiple of 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CIllegalDataList list;
        // The old record shows that a refused load empties the list and does not leave earlier
        // words in it.
        list.records.push_back({5, "stale"});
        const kwc::WordListLoad load = Load(c.bytes, &list, c.exact);
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.fault, c.fault) << kwc::WordListFaultName(load.fault) << ": " << load.reason;
        EXPECT_NE(load.reason.find(c.reasonPart), std::string::npos) << load.reason;
        EXPECT_TRUE(list.records.empty());
    }

    // Every cut of a good file is refused (the last one only where exact size matters).
    for (size_t size = 0; size < good.size(); ++size) {
        const kwc::WordListLoad load = Load(good.substr(0, size));
        EXPECT_FALSE(load.ok) << "cut at " << size;
        // A cut file runs out of bytes before its checksum can be compared, so the fault is
        // Truncated and not a mismatch.
        EXPECT_EQ(load.fault, size == 0 ? WordListFault::Empty : WordListFault::Truncated) << "cut at " << size;
    }
}

TEST(WordListFile, LoadFromFileReadsFilesAndTellsWhyNot) {
    wordfilter_test::TempFolder folder;
    CIllegalDataList list;
    std::string reason;
    EXPECT_FALSE(LoadFromFile(list, folder / "missing.kqw", &reason));
    EXPECT_NE(reason.find("cannot open"), std::string::npos) << reason;

    wordfilter_test::WriteFile(folder / "empty.kqw", "");
    EXPECT_FALSE(LoadFromFile(list, folder / "empty.kqw", &reason));

    wordfilter_test::WriteFile(folder / "good.kqw", KqwBuilder().Word("abc").Word("de", 4).Bytes());
    ASSERT_TRUE(LoadFromFile(list, folder / "good.kqw", &reason)) << reason;
    ASSERT_EQ(list.records.size(), 2u);
    // The loader keeps records of other types and their type value; it does not filter them.
    EXPECT_EQ(list.records[1].type, 4);
}

TEST(WordListFile, TheKeyComesFromTheSetting) {
    const CBlowfish other("another key", 11);
    const std::string bytes = KqwBuilder().Cipher(other).Word("abcdefghijklmnopq").Bytes();
    CIllegalDataList list;
    kwc::SetWordListKey("another key");
    const kwc::WordListLoad withKey = Load(bytes, &list);
    // The default key goes back before the first ASSERT, which would leave the function on failure
    // and let later tests run with the wrong key.
    kwc::SetWordListKey(CBlowfish::kDefaultPacketKey);
    ASSERT_TRUE(withKey.ok) << withKey.reason;
    EXPECT_EQ(list.records.at(0).text, "abcdefghijklmnopq");
    const kwc::WordListLoad withDefault = Load(bytes, &list);
    // The checksum covers enciphered bytes, so it matches under any key. A wrong key shows only in
    // the deciphered length, which may happen to fit, so either a refusal or a different text is
    // right. The order of the test matters too, since a refused list is empty and at(0) would
    // throw.
    EXPECT_TRUE(!withDefault.ok || list.records.at(0).text != "abcdefghijklmnopq");
}

TEST(WordListFile, TheBundledListIsTheWritersOutputForItsWordList) {
    const std::string root = lumora::testing::sourceDir();
    const std::string bundled = wordfilter_test::ReadFile(root + "/resources/Word_410.kqw");
    std::vector<std::string> words;
    for (const std::string& word : wordfilter_test::ReadWordLines(root + "/resources/illegal-words-file.txt"))
        words.push_back(Gb(word));
    // An empty word list would make the comparisons below prove very little.
    ASSERT_FALSE(words.empty());
    // The comparison is byte for byte, so even a changed order of words in the text file calls for
    // a new bundled file.
    EXPECT_EQ(wordfilter_test::WriteKqw(words), bundled) << "regenerate resources/Word_410.kqw with kqw_writer";

    CIllegalDataList list;
    ASSERT_TRUE(Load(bundled, &list, true).ok);
    ASSERT_EQ(list.records.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(list.records[i].text, words[i]);
}

}  // namespace
