/*
 * Checks how room messages are read from and written to their wire form. Bodies are built field by
 * field with Le and given to a message's reader, or a filled message is written and its size
 * compared with a sum of field widths. The list tests separate three outcomes: a list read whole,
 * a list cut short but still delivered, and a body refused because a record runs past its end.
 */
#include "RoomKernel/messages/ChatMessages.h"
#include "RoomKernel/messages/GiftMessages.h"
#include "RoomKernel/messages/MicMessages.h"
#include "RoomKernel/messages/UserMessages.h"
#include "tests/roomkernel/ChatRoomPeer.h"

#include <gtest/gtest.h>

using namespace roomkernel_test;

namespace {

// Returns the size PackWithType reports, which includes the two-byte message type; the bytes
// themselves are dropped.
template <class Record>
int WrittenSize(Record& record) {
    char buffer[CRS_SEND_BUFFER];
    return PackWithType(record, buffer, sizeof(buffer));
}

// A 5591 user record with the extra values of kinds {2, 4}; `extra` bytes are added
// before the record's end without being counted by its fields.
Le UserRecord(int64_t id, int extra = 0) {
    Le fields;
    fields.i64(id).dp("nick").u16(3).u32(4).u8(5).u8(6).u32(7).u32(3).raw("abc");
    for (int i = 0; i < extra; ++i)
        fields.u8(0xEE);
    // The length covers the extra bytes but not itself, so with extra = 1 the record declares one
    // byte more than its fields use up.
    return Le().u32(fields.bytes.size()).raw(fields.bytes);
}

std::string UserListEx(const std::vector<Le>& records, std::vector<uint8_t> kinds = {2, 4}) {
    Le body;
    // Both counts come before the kinds, and the one list of kinds holds for all the records after
    // it.
    body.u16(5591).u8(1).u32(records.size()).u32(kinds.size());
    for (uint8_t kind : kinds)
        body.u8(kind);
    for (const Le& record : records)
        body.raw(record.bytes);
    return body.str();
}

TEST(UserListEx, RecordsMatchTheirLengthOrStopTheList) {
    STRU_CRS_CL_USER_LIST_EX empty;
    const std::string emptyBody = Le().u16(5591).u8(1).u32(0).u32(0).str();
    EXPECT_TRUE(empty.Read(emptyBody.data(), int(emptyBody.size())));
    EXPECT_TRUE(empty.users.empty());

    STRU_CRS_CL_USER_LIST_EX whole;
    std::string body = UserListEx({UserRecord(1), UserRecord(2)});
    ASSERT_TRUE(whole.Read(body.data(), int(body.size())));
    ASSERT_EQ(whole.users.size(), 2u);
    EXPECT_EQ(whole.users[1].userId, 2);
    EXPECT_STREQ(whole.users[1].nickname.c_str(), "nick");
    EXPECT_EQ(whole.users[1].power, 6);
    EXPECT_TRUE(whole.listComplete);

    STRU_CRS_CL_USER_LIST_EX stopped;
    // The second record is one byte longer than its fields. Reading stops there, so the valid
    // third record is lost too and only user 1 is kept.
    body = UserListEx({UserRecord(1), UserRecord(2, 1), UserRecord(3)});
    EXPECT_TRUE(stopped.Read(body.data(), int(body.size()))) << "still delivered";
    EXPECT_EQ(stopped.users.size(), 1u);
    EXPECT_FALSE(stopped.listComplete);

    std::vector<Le> many;
    for (int i = 0; i < 151; ++i)
        many.push_back(UserRecord(i));
    STRU_CRS_CL_USER_LIST_EX capped;
    body = UserListEx(many);
    ASSERT_TRUE(capped.Read(body.data(), int(body.size())));
    EXPECT_EQ(capped.users.size(), 150u);

    STRU_CRS_CL_USER_LIST_EX cut;
    body = UserListEx({UserRecord(1)});
    EXPECT_FALSE(cut.Read(body.data(), int(body.size()) - 2)) << "a record past the body is not delivered";

    STRU_CRS_CL_USER_LIST_EX hugeCount;  // an unchecked count allocates nothing
    body = Le().u16(5591).u8(1).u32(0xFFFFFFFF).u32(2).u8(2).u8(4).raw(UserRecord(1).bytes).str();
    EXPECT_FALSE(hugeCount.Read(body.data(), int(body.size())));
}

// The length counts the eight-byte id and the tags: a one-byte tag with a one-byte value gives 10.
Le ExtraRecord(int64_t id, const Le& tags) { return Le().u32(8 + tags.bytes.size()).i64(id).raw(tags.bytes); }

TEST(UserExtraList, TaggedFieldsAndLimits) {
    Le tags;
    // Each value follows its tag byte. Tag 81 carries its own byte length, and the 8 bytes here
    // make one profession whose growth value, 16, starts at the fifth.
    tags.u8(8).u8(3).u8(50).u32(100).u8(81).u32(8).raw(ByteVector{1, 2, 0, 0, 16, 0, 0, 0});
    tags.u8(2).u32(0xFFFFFFFF).u8(66).u32(7);  // tag 2: 4 bytes skipped; tag 66: master count
    const std::string body = Le().u16(5590).u8(1).u32(1).raw(ExtraRecord(5, tags).bytes).str();
    STRU_CRS_CL_USER_EXTRA_LIST list;
    ASSERT_TRUE(list.Read(body.data(), int(body.size())));
    ASSERT_EQ(list.records.size(), 1u);
    const auto& r = list.records[0];
    EXPECT_EQ(r.peerLevel, 3);
    EXPECT_EQ(r.applaudCount, 100u);
    // Comes out as 7 only if the value of tag 2 was stepped over by exactly four bytes.
    EXPECT_EQ(r.masterCount, 7u);
    EXPECT_EQ(r.babyCount, 0u) << "a missing field stays 0";
    ASSERT_EQ(r.professions.count, 1u);
    EXPECT_EQ(r.professions.items[0].growthValue, 16);

    Le many;
    for (int i = 0; i < 120; ++i)
        many.raw(ExtraRecord(i, Le().u8(8).u8(1)).bytes);
    const std::string manyBody = Le().u16(5590).u8(0).u32(120).raw(many.bytes).str();
    STRU_CRS_CL_USER_EXTRA_LIST capped;
    ASSERT_TRUE(capped.Read(manyBody.data(), int(manyBody.size())));
    EXPECT_EQ(capped.records.size(), 100u);

    STRU_CRS_CL_USER_EXTRA_LIST past;
    // The record declares 20 bytes, but only 10 follow: the id, a tag and its value.
    const std::string pastBody = Le().u16(5590).u8(0).u32(1).u32(20).i64(1).u8(50).u8(1).str();
    EXPECT_FALSE(past.Read(pastBody.data(), int(pastBody.size())));
}

TEST(MicMessages, RecordSizesFollowTheirFlags) {
    STRU_CRS_CL_MIC_LIST list;
    list.count = 3;
    list.mics.resize(3);
    list.mics[0].kind = 2;
    list.mics[1].hasVideo = 0;
    list.mics[2].hasVideo = 1;
    // Type and count take 2 bytes each. The record of kind 2 takes 2 more, the one without video
    // 28 and the one with video 35.
    EXPECT_EQ(WrittenSize(list), 2 + 2 + 2 + 28 + 35);

    STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID speakers;
    speakers.count = 2;
    speakers.speakers.resize(2);
    speakers.speakers[1].speakerId = 5;
    speakers.speakers[1].hasAudio = 1;
    speakers.speakers[1].hasVideo = 1;
    // After the type and a one-byte count, the record left at its defaults takes 17 bytes and the
    // one with speaker, audio and video 44.
    EXPECT_EQ(WrittenSize(speakers), 2 + 1 + 17 + 44);
}

TEST(ChatMessages, InnerLengthAndBroadcastTerminator) {
    STRU_KQ_CL_CRS_DATA_ID_350 chat;
    std::strcpy(chat.inner.mood, "m");
    std::strcpy(chat.inner.content, "hi");
    chat.innerLength = chat.inner.InnerLength();
    // 21 fixed bytes (two text lengths, two ids and a flag) plus 1 for the mood and 2 for the
    // content.
    EXPECT_EQ(chat.innerLength, 24);
    EXPECT_EQ(WrittenSize(chat), 2 + 4 + 8 + 2 + 24 + 8);

    // A received text of the full 1025 bytes stays terminated.
    const std::string content(1025, 'c');
    // The content has no length of its own on the wire. It is what the inner length leaves after
    // the 21 fixed bytes and the other two texts, here 1046 - 21 = 1025.
    const std::string body = Le().u16(5383).u32(1).i64(0).u16(21 + 1025).u16(0).u16(0).raw(content).i64(5).i64(6).u8(0)
                                 .i64(5).str();
    STRU_KQ_CL_CRS_DATA_ID_350 received;
    ASSERT_TRUE(Unpack(received, body.data(), int(body.size())));
    // Building the string stops at the first zero byte, so equality needs a terminator right after
    // byte 1025.
    EXPECT_EQ(std::string(received.inner.content), content);
    EXPECT_EQ(received.inner.targetId, 6);
}

TEST(GiftMessages, GiftRequestLayout) {
    STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ_EX request;
    request.userId = 88;
    request.targetId = 6;
    request.giftId = 101;
    request.giftName = "rose";
    request.count = 3;
    Dp::Writer writer;
    request.Write(writer);
    EXPECT_EQ(writer.size(), 2u + 8 + 8 + 4 + (4 + 4) + 4 + 1 + 4 + 4);
    EXPECT_EQ(std::vector<uint8_t>(writer.data() + writer.size() - 4, writer.data() + writer.size()),
              std::vector<uint8_t>(4, 0));
}

}  // namespace
