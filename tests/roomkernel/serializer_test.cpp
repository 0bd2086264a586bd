/*
 * Exercises binary message packing in both directions against hand-written byte strings. Sample
 * names its fields once in Serialize, so one call sequence writes or reads depending on how the
 * CPackSerializer was built, and Write returns just the bytes produced. Those tests keep two
 * outcomes apart: Failed for data that breaks a limit, Short for a body that ends early. The Dp
 * tests cover a second format with four-byte counts, whose reader cuts long texts and arrays to
 * size but still consumes them, and reads nothing more after a failure.
 */
#include "RoomKernel/base/pack/DpSerializer.h"
#include "RoomKernel/base/pack/PackSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A record of the shape the chat-room messages have: integers around a text.
struct Sample {
    uint32_t token;
    // Room for 20 bytes of text and a terminating zero. On the wire it becomes a two-byte length
    // and the text without the zero.
    char name[21];
    int64_t id;
    uint16_t photo;

    // The call order is the wire order, without padding: 4 bytes of token, 2 of length plus the
    // text, 8 of id, 2 of photo. An empty name therefore gives 16 bytes.
    void Serialize(CPackSerializer& s) { s.Int(token).Text(name).Int(id).Int(photo); }
};

// Takes a copy because Serialize is not const. The buffer starts at full capacity and is cut to
// Position, so comparisons see no unused tail.
Bytes Write(Sample sample, int capacity, bool* failed) {
    Bytes out(capacity);
    CPackSerializer s(CPackSerializer::kWrite, out.data(), capacity);
    sample.Serialize(s);
    *failed = s.Failed();
    out.resize(s.Position());
    return out;
}

TEST(PackSerializer, WritesLittleEndianFieldsAndReadsThemBack) {
    Sample sample{};
    sample.token = 0x01020304;
    std::strcpy(sample.name, "abc");
    // Sets bits in both halves of the id, so a writer that kept only the low 32 bits would be
    // caught.
    sample.id = (int64_t(1) << 32) + 2;
    sample.photo = 7;
    bool failed = true;
    Bytes wire = Write(sample, 64, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(wire, (Bytes{4, 3, 2, 1, 3, 0, 'a', 'b', 'c', 2, 0, 0, 0, 1, 0, 0, 0, 7, 0}));

    Sample back{};
    CPackSerializer r(wire.data(), int(wire.size()));
    back.Serialize(r);
    EXPECT_FALSE(r.Failed());
    EXPECT_FALSE(r.Short());
    EXPECT_EQ(back.token, sample.token);
    EXPECT_STREQ(back.name, "abc");
    EXPECT_EQ(back.id, sample.id);
    EXPECT_EQ(back.photo, 7);
}

TEST(PackSerializer, TextLimitsOnWriteAndRead) {
    Sample sample{};
    bool failed = false;
    std::memset(sample.name, 'n', 20);  // 20 bytes: the most a size-21 field holds
    Bytes wire = Write(sample, 64, &failed);
    EXPECT_FALSE(failed);
    // 36 bytes in all: the terminator at name[20] is not sent.
    EXPECT_EQ(wire.size(), 4u + 2 + 20 + 8 + 2);
    Sample back{};
    CPackSerializer r(wire.data(), int(wire.size()));
    back.Serialize(r);
    EXPECT_EQ(std::string(back.name), std::string(20, 'n'));

    std::memset(sample.name, 'n', 21);  // not terminated within its field
    Write(sample, 64, &failed);
    EXPECT_TRUE(failed) << "a text as long as its field is refused";

    // On the wire: a length of 21 for a field of 21 fails the message rather than shifting
    // the following fields onto the text's bytes.
    Bytes tooLong = {0, 0, 0, 0, 21, 0};
    // The 21 text bytes and 10 bytes for id and photo are all present, so only the length limit
    // can make this message fail.
    tooLong.insert(tooLong.end(), 21, 'x');
    tooLong.insert(tooLong.end(), 10, 0);
    Sample shifted{};
    CPackSerializer r2(tooLong.data(), int(tooLong.size()));
    shifted.Serialize(r2);
    EXPECT_TRUE(r2.Failed());
    // Had reading gone on at the text's first byte, photo would hold two 'x' bytes, 0x7878.
    EXPECT_EQ(shifted.photo, 0);
}

TEST(PackSerializer, ShortBodiesAndLengthsBeyondTheBody) {
    const struct {
        const char* what;
        Bytes body;
        // Running out of bytes counts as short, not failed. A text length of 9 with two bytes left
        // is the reverse: failed, not short.
        bool failed;
        bool isShort;
        // Expected after the read: the two bytes {1, 2} must not leave a partial integer, so token
        // stays 0 there.
        uint32_t token;
    } cases[] = {
        {"empty body", {}, false, true, 0},
        {"ends inside the first integer", {1, 2}, false, true, 0},
        {"ends before the text", {1, 0, 0, 0}, false, true, 1},
        {"ends inside the text length", {1, 0, 0, 0, 3}, false, true, 1},
        {"text length beyond the body", {1, 0, 0, 0, 9, 0, 'a', 'b'}, true, false, 1},
        {"ends after the text", {1, 0, 0, 0, 1, 0, 'a'}, false, true, 1},
        {"whole record", {1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9, 0}, false, false, 1},
    };
    for (const auto& c : cases) {
        Sample sample{};
        CPackSerializer r(c.body.data(), int(c.body.size()));
        sample.Serialize(r);
        EXPECT_EQ(r.Failed(), c.failed) << c.what;
        EXPECT_EQ(r.Short(), c.isShort) << c.what;
        EXPECT_EQ(sample.token, c.token) << c.what;
        EXPECT_LE(r.Position(), int(c.body.size())) << c.what;
    }
}

TEST(PackSerializer, WriteThatDoesNotFitFailsInsteadOfDroppingFields) {
    Sample sample{};
    std::strcpy(sample.name, "abcdef");
    bool failed = false;
    // The record needs 4 + 2 + 6 + 8 + 2 = 22 bytes. These sizes end inside or just before a
    // field: 11 cuts the last letter, 12 leaves no room for the id, 21 cuts the photo.
    for (int capacity : {0, 3, 4, 11, 12, 19, 21}) {
        Write(sample, capacity, &failed);
        EXPECT_TRUE(failed) << capacity;
    }
    Write(sample, 22, &failed);
    EXPECT_FALSE(failed);
}

TEST(PackSerializer, BigEndianByteRunsAndCounts) {
    uint8_t buffer[16] = {};
    CPackSerializer w(CPackSerializer::kWrite, buffer, 16, CPackSerializer::Order::kBig);
    uint16_t type = 0x8001;
    int64_t id = 1;
    w.Int(type).Int(id);
    EXPECT_EQ(Bytes(buffer, buffer + 10), (Bytes{0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 1}));

    uint8_t run[4] = {9, 8, 7, 6};
    uint8_t out[4] = {};
    CPackSerializer r(run, 4);
    // The run of 5 is within its maximum of 8, but the body has 4 bytes and so has out, so the
    // check must come before the copy.
    r.Bytes(out, 5, 8);
    EXPECT_TRUE(r.Failed()) << "run longer than the body";
    CPackSerializer r2(run, 4);
    r2.Bytes(out, 4, 3);
    EXPECT_TRUE(r2.Failed()) << "run longer than its maximum";
    CPackSerializer r3(run, 4);
    r3.Bytes(out, 4, 4);
    EXPECT_FALSE(r3.Failed());
    EXPECT_EQ(Bytes(out, out + 4), Bytes(run, run + 4));

    CPackSerializer counts(run, 4);
    EXPECT_TRUE(counts.CountFits(2, 2));
    // In 32 bits the product wraps to 0xFFFFFFF8, which is -8 as a signed int and would pass a
    // careless comparison with the 4 bytes left.
    EXPECT_FALSE(counts.CountFits(0xFFFFFFFFu, 8)) << "no allocation sized by an unchecked count";
    EXPECT_TRUE(counts.Failed());
}

TEST(DpReader, StringsArraysAndBuffersKeepTheirLimits) {
    Bytes body = {25, 0, 0, 0};
    for (int i = 0; i < 25; ++i)
        body.push_back(uint8_t('a' + i));
    body.insert(body.end(), {40, 0, 0, 0});
    for (int i = 0; i < 40; ++i)
        body.push_back(uint8_t(i));
    body.push_back(0x77);

    Dp::Reader reader(body.data(), body.size());
    Dp::String<20> text;
    Dp::Array<unsigned char, 32> kinds;
    uint8_t after = 0;
    reader >> text >> kinds >> after;
    // Texts and arrays longer than their holder are no failure here, unlike in CPackSerializer: 25
    // letters are cut to 20 and 40 bytes to 32.
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(std::string(text.c_str()), "abcdefghijklmnopqrst");
    EXPECT_EQ(kinds.count, 32u);
    EXPECT_EQ(kinds.items[31], 31);
    EXPECT_EQ(after, 0x77) << "all 25 and 40 bytes were consumed";

    Bytes cut = {10, 0, 0, 0, 1, 2, 3};
    Dp::Reader shortReader(cut.data(), cut.size());
    Dp::Buffer<unsigned char> buffer;
    shortReader >> buffer;
    EXPECT_FALSE(shortReader.ok());
    EXPECT_EQ(shortReader.position(), 0u) << "position returns to before the count";
    uint8_t later = 0;
    // Position is back at 0, where a byte of 10 could be read, so a later of 0 shows that the
    // failure itself stops the read.
    shortReader >> later;
    EXPECT_EQ(later, 0) << "reads after a failure do nothing";

    // The leading 16 counts bytes, not records: two records of 8 bytes each, with the type in the
    // first byte and the growth value in the last four.
    Bytes professions = {16, 0, 0, 0, 1, 2, 0, 0, 0x10, 0, 0, 0, 3, 4, 0, 0, 0x20, 0, 0, 0};
    Dp::Reader professionReader(professions.data(), professions.size());
    Dp::Array<Dp::USER_PROFESSION_INFO, 16> list;
    professionReader >> list;
    ASSERT_TRUE(professionReader.ok());
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[1].professionType, 3);
    EXPECT_EQ(list.items[1].growthValue, 0x20);
}

TEST(DpReader, ExtensionBlocks) {
    // A block is a four-byte size and then entries of a kind byte and its value. In "every width"
    // kinds 0, 1 and 2 carry 1, 2 and 4 bytes and kind 4 a four-byte length with its bytes: 2 + 3
    // + 5 + 7 = 17, plus 4 is 21. The trailing 0xEE must stay unread.
    const struct {
        const char* what;
        Bytes body;
        bool ok;
        size_t consumed;
    } cases[] = {
        {"empty block", {0, 0, 0, 0, 0xEE}, true, 4},
        {"kind 5 then kind 0 with a byte", {3, 0, 0, 0, 5, 0, 9, 0xEE}, true, 7},
        {"every width", {17, 0, 0, 0, 0, 1, 1, 1, 2, 2, 1, 2, 3, 4, 4, 2, 0, 0, 0, 7, 7}, true, 21},
        {"value runs past the body", {2, 0, 0, 0, 3, 1, 2}, false, 0},
        {"length-prefixed value runs past the body", {9, 0, 0, 0, 4, 200, 0, 0, 0, 1}, false, 0},
        {"block count missing", {1, 0}, false, 0},
    };
    for (const auto& c : cases) {
        Dp::Reader reader(c.body.data(), c.body.size());
        reader.SkipExtension();
        EXPECT_EQ(reader.ok(), c.ok) << c.what;
        // The consumed column of failing rows is only a filler.
        if (c.ok) {
            EXPECT_EQ(reader.position(), c.consumed) << c.what;
        }
    }
}

TEST(DpWriter, InlineBufferUntilTheMessageReachesItsSize) {
    Dp::Writer writer;
    std::vector<uint8_t> chunk(8191, 0xAB);
    writer.put(chunk.data(), chunk.size());
    EXPECT_FALSE(writer.usesHeap());
    EXPECT_EQ(writer.size(), 8191u);
    // The move to the heap comes on reaching 8192 bytes, not on passing it, and must carry the
    // earlier bytes along.
    writer << uint8_t(1);
    EXPECT_TRUE(writer.usesHeap());
    EXPECT_EQ(writer.size(), 8192u);
    EXPECT_EQ(writer.data()[8190], 0xAB);
    EXPECT_EQ(writer.data()[8191], 1);

    Dp::Writer small;
    Dp::String<40> note = "hello";
    small << uint16_t(5586) << note;
    // Adds four zero bytes, the same bytes SkipExtension accepts as an empty block.
    small.EndMessage();
    EXPECT_EQ(Bytes(small.data(), small.data() + small.size()),
              (Bytes{0xD2, 0x15, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}));
}

}  // namespace
