// The room's users: user lists (current and older forms), leaving, information and hidden
// state changes, operations on users, general notices, rank notices, black lists.
#pragma once

#include "RoomKernel/base/pack/DpSerializer.h"
#include "RoomKernel/messages/CrsMessage.h"

#include <string>
#include <vector>

// 5591, S->C (Dp): up to 150 users.
struct STRU_KQ_CRS_CL_USER_DATA {
    int64_t userId = 0;
    Dp::String<20> nickname;
    uint16_t photoNumber = 0;
    int32_t userState = 0;
    uint8_t voiceState = 0;
    uint8_t power = 0;
};

// Filled by Read alone; there is no Serialize, so this type only takes lists in and the field
// order on the wire is set in Read, not by the order of the members here.
struct STRU_CRS_CL_USER_LIST_EX {
    static constexpr uint16_t kType = 5591;
    static constexpr size_t kMaximumUsers = 150;
    uint8_t flag = 0;
    uint32_t count = 0;
    Dp::Array<unsigned char, 32> kinds;
    std::vector<STRU_KQ_CRS_CL_USER_DATA> users;
    // Starts as true, so a fresh object counts as complete until Read finds a mismatch. Check it
    // together with Read's result: users may then hold only the records that came before the bad
    // one.
    bool listComplete = true;  // false when a record's length did not match its fields
    // The reader's ok flag; a record whose length does not match stops the list.
    bool Read(const char* body, int length);
};

// 5590, S->C (Dp): extra data of up to 100 users.
struct STRU_KQ_CRS_CL_USER_EXTRA_DATA {
    int64_t userId = 0;
    uint8_t peerLevel = 0;
    uint8_t vipLevel = 0;
    uint8_t seller = 0;
    uint8_t fourthValue = 0;
    uint8_t fifthValue = 0;
    // The four counters are 32 bits wide while the levels and flags before them are single bytes,
    // so a reader has to take each one at its own width.
    uint32_t applaudCount = 0;
    uint32_t babyCount = 0;
    uint32_t masterCount = 0;
    uint32_t wealthGodCount = 0;
    Dp::Array<Dp::USER_PROFESSION_INFO, 16> professions;
};

struct STRU_CRS_CL_USER_EXTRA_LIST {
    static constexpr uint16_t kType = 5590;
    static constexpr size_t kMaximumRecords = 100;
    uint8_t flag = 0;
    uint32_t count = 0;
    std::vector<STRU_KQ_CRS_CL_USER_EXTRA_DATA> records;
    bool Read(const char* body, int length);
};

// The user fields shared by 5519 and the records of 5520 after the leading ones.
struct UserTail {
    // The array sizes are one above the longest text they can hold as a C string: 60, 40, 100 and,
    // for text16, 15 characters plus the terminating zero.
    char text61[61] = {};
    char text41[41] = {};
    char text101[101] = {};
    uint8_t byte1 = 0;
    int32_t values[5] = {};
    uint8_t byte2 = 0;
    char text16[16] = {};
    void Serialize(CPackSerializer& s) {
        // The order of these calls is the wire order for both 5519 and 5520. Changing it here
        // changes both messages at once, and also the byte sum in
        // STRU_CRS_CL_USER_INFO::kMinimumBytes.
        s.Text(text61).Text(text41).Text(text101).Int(byte1);
        // Five separate 4-byte integers with no count before them, which is where the 20 in
        // kMinimumBytes comes from.
        for (int32_t& value : values)
            s.Int(value);
        s.Int(byte2).Text(text16);
    }
};

// 5519, S->C: one user entering (older form).
struct STRU_CRS_CL_USER_ENTER_ID {
    static constexpr uint16_t kType = 5519;
    // Still has to be serialised although nothing here uses it: it takes up the first four bytes,
    // and without it userId and all later fields would be read from the wrong place.
    uint32_t unused = 0;
    int64_t userId = 0;
    char nickname[21] = {};
    uint16_t photoNumber = 0;
    uint8_t attributeA = 0;
    int32_t userState = 0;
    uint8_t unusedByte = 0;
    int32_t attributeB = 0;
    UserTail tail;
    void Serialize(CPackSerializer& s) {
        // Close to a 5520 record but not the same: this form begins with a 4-byte field and has no
        // extraByte between userState and unusedByte. The two leading parts therefore cannot share
        // one function; only the tail is common.
        s.Int(unused).Int(userId).Text(nickname).Int(photoNumber).Int(attributeA).Int(userState).Int(unusedByte);
        s.Int(attributeB);
        tail.Serialize(s);
    }
};

// 5520, S->C: the older user list.
struct STRU_CRS_CL_USER_INFO {
    int64_t userId = 0;
    char nickname[21] = {};
    uint16_t photoNumber = 0;
    uint8_t attributeA = 0;
    int32_t userState = 0;
    // Present in list records only; 5519 goes straight from userState to unusedByte.
    uint8_t extraByte = 0;
    uint8_t unusedByte = 0;
    int32_t attributeB = 0;
    UserTail tail;
    // The size of a record whose texts are all empty, with 2 bytes counted for each text: 23 for
    // the fields up to attributeB, 6 for three texts, 1 for byte1, 20 for values, 1 for byte2 and
    // 2 for text16, 53 in all. Keep it in step with Serialize; too large a figure would misjudge
    // short but valid records.
    static constexpr uint32_t kMinimumBytes = 8 + 2 + 2 + 1 + 4 + 1 + 1 + 4 + 6 + 1 + 20 + 1 + 2;
    void Serialize(CPackSerializer& s) {
        s.Int(userId).Text(nickname).Int(photoNumber).Int(attributeA).Int(userState).Int(extraByte).Int(unusedByte);
        s.Int(attributeB);
        tail.Serialize(s);
    }
};

struct STRU_CRS_CL_USER_LIST {
    static constexpr uint16_t kType = 5520;
    uint32_t unused = 0;
    uint16_t count = 0;
    std::vector<STRU_CRS_CL_USER_INFO> users;
    void Serialize(CPackSerializer& s) {
        // The count goes ahead of the records because a reader must know how many follow before it
        // comes to the first one.
        s.Int(unused).Int(count);
        SerializeArray(s, count, users, STRU_CRS_CL_USER_INFO::kMinimumBytes);
    }
};

// 5382, S->C.
struct STRU_CRS_CL_USER_LEAVE_ID {
    static constexpr uint16_t kType = 5382;
    uint32_t unused = 0;
    int64_t userId = 0;
    uint8_t leaveType = 0;
    char reason[501] = {};
    // The reason comes last and has a variable length; the three fields before it sit at fixed
    // places.
    void Serialize(CPackSerializer& s) { s.Int(unused).Int(userId).Int(leaveType).Text(reason); }
};

// 5554, both directions.
struct STRU_USER_INFO_CHG_ENTRY {
    uint8_t infoType = 0;
    char value[201] = {};
    void Serialize(CPackSerializer& s) { s.Int(infoType).Text(value); }
};

struct STRU_KQ_CL_CRS_CHG_USER_INFO_ID {
    static constexpr uint16_t kType = 5554;
    int64_t userId = 0;
    uint8_t count = 0;
    std::vector<STRU_USER_INFO_CHG_ENTRY> entries;
    void Serialize(CPackSerializer& s) {
        s.Int(userId).Int(count);
        // The 3 is the smallest entry: 1 byte of infoType and 2 for an empty text. As count is a
        // single byte, one message carries at most 255 changes.
        SerializeArray(s, count, entries, 3);
    }
};

// 5363, both directions: a user's hidden state (state kind 1).
struct STRU_CL_CRS_CHATROOM_USER_STATE_CHG_ID {
    static constexpr uint16_t kType = 5363;
    int64_t userId = 0;
    uint8_t stateKind = 0;
    uint8_t value = 0;
    // A fixed body of 10 bytes: 8 for the user, then one each for the kind and the value.
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(stateKind).Int(value); }
};

// 5551, C->S.
struct STRU_CL_CRS_OPERATION_ON_USER_RQ {
    static constexpr uint16_t kType = 5551;
    int64_t operatorId = 0;
    uint8_t operationType = 0;
    int64_t userId = 0;
    int32_t parameter = 0;
    char reason[257] = {};
    // The type stands between the two user ids here, as in the 5362 reply, whereas 5370 sends both
    // ids first. Do not copy the call chain from one to another without checking this.
    void Serialize(CPackSerializer& s) { s.Int(operatorId).Int(operationType).Int(userId).Int(parameter).Text(reason); }
};

// 5362, S->C.
struct STRU_CRS_CL_OPERATION_ON_USER_RS {
    static constexpr uint16_t kType = 5362;
    uint8_t result = 0;
    int64_t operatorId = 0;
    uint8_t operationType = 0;
    int64_t userId = 0;
    char text[257] = {};
    // The result leads, and the request's parameter is not sent back, so a caller that needs it
    // has to remember it.
    void Serialize(CPackSerializer& s) { s.Int(result).Int(operatorId).Int(operationType).Int(userId).Text(text); }
};

// 5370, S->C.
struct STRU_CRS_CL_OPERATION_ON_USER_ID {
    static constexpr uint16_t kType = 5370;
    int64_t operatorId = 0;
    int64_t userId = 0;
    uint8_t operationType = 0;
    char description[257] = {};
    // Both ids come before the type, unlike in 5551 and 5362.
    void Serialize(CPackSerializer& s) { s.Int(operatorId).Int(userId).Int(operationType).Text(description); }
};

// 5384, both directions: a general notice; inner part L = 18 + data bytes.
struct STRU_KQ_CL_CRS_GENERAL_PACK_350 {
    static constexpr uint16_t kType = 5384;
    // The inner part without its data: 8 bytes of innerSenderId, 8 of innerTargetId and 2 of
    // generalType. With 10 data bytes innerLength is 28; a length below 18 cannot describe a valid
    // inner part.
    static constexpr uint16_t kInnerFixed = 18;
    uint32_t roomId = 0;
    int64_t targetId = 0;
    uint16_t innerLength = 0;
    int64_t innerSenderId = 0;
    int64_t innerTargetId = 0;
    uint16_t generalType = 0;
    std::vector<uint8_t> data;
    // Not covered by innerLength, whose 18 fixed bytes are used up by the two inner ids and the
    // type.
    int64_t lastSenderId = 0;
    void Serialize(CPackSerializer& s);
};

// 5385 and 5387, C->S: the own user id.
struct STRU_KQ_CL_CRS_BLACK_QUERY_RQ {
    static constexpr uint16_t kType = 5385;
    int64_t userId = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId); }
};
// Same layout as 5385; only the message type tells the two requests apart.
struct STRU_KQ_CL_CRS_BLACKIP_LIST_RQ {
    static constexpr uint16_t kType = 5387;
    int64_t userId = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId); }
};

// 5386 and 5388, S->C.
struct STRU_BLACK_ENTRY {
    int64_t userId = 0;
    int32_t first = 0;
    int32_t second = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(first).Int(second); }
};
struct STRU_CRS_CL_BLACK_QUERY_RS {
    static constexpr uint16_t kType = 5386;
    int64_t userId = 0;
    // Signed, unlike the counts of the user lists, so the largest count is 32767 and a negative
    // one can be represented.
    int16_t count = 0;
    std::vector<STRU_BLACK_ENTRY> entries;
    void Serialize(CPackSerializer& s) {
        s.Int(userId).Int(count);
        // 16 is the exact size of an entry, not just a lower bound, as it holds no text: 8 + 4 +
        // 4.
        SerializeArray(s, count, entries, 16);
    }
};
struct STRU_BLACKIP_ENTRY {
    int64_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    int32_t fourth = 0;
    void Serialize(CPackSerializer& s) { s.Int(first).Int(second).Int(third).Int(fourth); }
};
struct STRU_CRS_CL_BLACKIP_LIST_RS {
    static constexpr uint16_t kType = 5388;
    int64_t userId = 0;
    int16_t count = 0;
    std::vector<STRU_BLACKIP_ENTRY> entries;
    void Serialize(CPackSerializer& s) {
        s.Int(userId).Int(count);
        // Again an exact entry size: 8 + 4 + 4 + 4.
        SerializeArray(s, count, entries, 20);
    }
};

// 5540, S->C.
struct STRU_CRS_CL_USER_RANK_NOTIFY {
    static constexpr uint16_t kType = 5540;
    uint8_t kind = 0;
    uint8_t known = 0;
    int64_t userId = 0;
    uint32_t level = 0;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    // A fixed body of 22 bytes: two single bytes, the 8-byte id and three 4-byte values.
    void Serialize(CPackSerializer& s) { s.Int(kind).Int(known).Int(userId).Int(level).Int(valueA).Int(valueB); }
};

// 5533, S->C.
struct STRU_CRS_CL_USER_VALUE_ID {
    static constexpr uint16_t kType = 5533;
    int64_t userId = 0;
    int32_t value = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(value); }
};

// 5424, S->C: two lists of text pairs, handed whole to the application.
struct STRU_PAIR_ENTRY {
    char first[41] = {};
    char second[101] = {};
    void Serialize(CPackSerializer& s) { s.Text(first).Text(second); }
};
struct STRU_CRS_CL_PAIR_LISTS_ID {
    static constexpr uint16_t kType = 5424;
    char title[51] = {};
    uint16_t countA = 0;
    uint16_t countB = 0;
    std::vector<STRU_PAIR_ENTRY> listA;
    std::vector<STRU_PAIR_ENTRY> listB;
    void Serialize(CPackSerializer& s) {
        s.Text(title).Int(countA).Int(countB);
        // Both counts precede both lists, so list A must be handled in full before list B can
        // start. With countA 2 and countB 1 the order is title, 2, 1, A0, A1, B0. The 4 is a pair
        // of empty texts at 2 bytes each.
        SerializeArray(s, countA, listA, 4);
        SerializeArray(s, countB, listB, 4);
    }
};
