// The value-added service: gift requests and notices, loudspeaker lines, fireworks,
// awards and the balance.
#pragma once

#include "RoomKernel/base/pack/DpSerializer.h"
#include "RoomKernel/messages/ChatMessages.h"
#include "RoomKernel/messages/CrsMessage.h"

#include <vector>

// 5586, C->S (Dp): the gift request.
struct STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ_EX {
    static constexpr uint16_t kType = 5586;
    // Held as a field because Write sends it as the first value of the body. The CPackSerializer
    // messages in this header keep the code in kType, and their Serialize leaves it out.
    uint16_t type = kType;
    int64_t userId = 0;
    int64_t targetId = 0;
    int32_t giftId = 0;
    Dp::String<255> giftName;
    int32_t count = 0;
    uint8_t option = 0;
    Dp::String<40> note;
    // The order of the insertions is the wire order, and EndMessage has to come after the last
    // field.
    void Write(Dp::Writer& writer) const {
        writer << type << userId << targetId << giftId << giftName << count << option << note;
        writer.EndMessage();
    }
};

// 5523, C->S: the older gift request.
struct STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ {
    static constexpr uint16_t kType = 5523;
    int64_t userId = 0;
    int64_t targetId = 0;
    int32_t giftId = 0;
    char giftName[256] = {};
    int32_t count = 0;
    // The same chain reads and writes, depending on the mode of the serializer, so one field order
    // serves both directions. Int takes its width from the type of the field: making count 64 bits
    // wide would add four bytes to the message.
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(targetId).Int(giftId).Text(giftName).Int(count); }
};

// 5524, S->C.
struct STRU_CRS_CL_GIFT_PROP_USE_RS {
    static constexpr uint16_t kType = 5524;
    uint8_t result = 0;
    int64_t userId = 0;
    int64_t targetId = 0;
    int32_t giftId = 0;
    char giftName[256] = {};
    int32_t count = 0;
    int32_t unused = 0;
    // Repeats the fields of 5523 behind a result byte and adds one integer at the end.
    void Serialize(CPackSerializer& s) {
        s.Int(result).Int(userId).Int(targetId).Int(giftId).Text(giftName).Int(count).Int(unused);
    }
};

// 5525, S->C.
struct STRU_CRS_CL_GIFT_PROP_USE_ID {
    static constexpr uint16_t kType = 5525;
    int64_t firstId = 0;
    int64_t secondId = 0;
    int32_t value = 0;
    char text[256] = {};
    int32_t values[5] = {};
    char name1[21] = {};
    char name2[21] = {};
    void Serialize(CPackSerializer& s) {
        s.Int(firstId).Int(secondId).Int(value).Text(text);
        // The five integers have no count on the wire. The array size alone fixes these 20 bytes,
        // so resizing the array would shift both names behind it.
        for (int32_t& v : values)
            s.Int(v);
        s.Text(name1).Text(name2);
    }
};

// 5587, S->C (Dp).
struct STRU_CRS_CL_GIFT_NOTIFY_EX {
    static constexpr uint16_t kType = 5587;
    int64_t senderId = 0;
    int64_t targetId = 0;
    int32_t giftId = 0;
    Dp::String<255> giftName;
    int32_t useCount = 0;
    int32_t countA = 0;
    int32_t packMark = 0;
    int32_t packBegin = 0;
    int32_t countB = 0;
    Dp::String<20> firstText;
    Dp::String<20> secondText;
    uint8_t flag = 0;
    Dp::String<40> note;
    // After false the fields may be partly filled, since they are extracted straight into the
    // struct and the reader's state is looked at once, at the end.
    bool Read(const char* body, int length);
};

// 5589, S->C (Dp).
struct STRU_CRS_CL_GIFT_NOTIFY_NAMED {
    static constexpr uint16_t kType = 5589;
    int64_t senderId = 0;
    Dp::String<20> senderName;
    int64_t targetId = 0;
    Dp::String<20> targetName;
    int32_t giftId = 0;
    Dp::String<255> giftName;
    int32_t useCount = 0;
    // The unused fields cannot be dropped: Read has to pass over them to reach passedOn, the marks
    // and the text.
    int32_t unused1 = 0;
    Dp::String<30> unusedText;
    int32_t passedOn = 0;
    int32_t unused2 = 0;
    int16_t unused3 = 0;
    int32_t unused4 = 0;
    int32_t unused5 = 0;
    uint8_t senderMarks[5] = {};
    uint8_t targetMarks[5] = {};
    Dp::String<40> text;
    bool Read(const char* body, int length);
};

// 5588, S->C (Dp).
struct STRU_CRS_CL_FIREWORKS_EX {
    static constexpr uint16_t kType = 5588;
    int64_t userId = 0;
    Dp::String<20> userName;
    int32_t giftId = 0;
    int32_t useCount = 0;
    int64_t gainedPoints = 0;
    // 5536 has no such text; the five fields before it come in the same order there.
    Dp::String<40> text;
    bool Read(const char* body, int length);
};

// 5528, S->C: the older gift notice.
struct STRU_CRS_CL_GIFT_NOTIFY_ID {
    static constexpr uint16_t kType = 5528;
    int64_t senderId = 0;
    // The name fields are 24 bytes here, but 21 in 5525, 5530 and 5536.
    char senderName[24] = {};
    int64_t targetId = 0;
    char targetName[24] = {};
    int32_t giftId = 0;
    char giftName[256] = {};
    int32_t firstPassedOn = 0;
    int32_t unused1 = 0;
    char unusedText[32] = {};
    int32_t secondPassedOn = 0;
    int32_t unused2 = 0;
    // The one 16-bit value among the unused integers. Its width still matters: as a 32-bit field
    // it would move the ten marks by two bytes.
    uint16_t unused3 = 0;
    int32_t unused4 = 0;
    int32_t unused5 = 0;
    uint8_t senderMarks[5] = {};
    uint8_t targetMarks[5] = {};
    int32_t unused6 = 0;
    int32_t unused7 = 0;
    void Serialize(CPackSerializer& s) {
        s.Int(senderId).Text(senderName).Int(targetId).Text(targetName).Int(giftId).Text(giftName);
        s.Int(firstPassedOn).Int(unused1).Text(unusedText).Int(secondPassedOn).Int(unused2).Int(unused3);
        s.Int(unused4).Int(unused5);
        for (uint8_t& mark : senderMarks)
            s.Int(mark);
        for (uint8_t& mark : targetMarks)
            s.Int(mark);
        s.Int(unused6).Int(unused7);
    }
};

// 5529, S->C.
struct STRU_CRS_CL_BALANCE_NOTIFY {
    static constexpr uint16_t kType = 5529;
    int64_t userId = 0;
    int32_t balance = 0;
    uint8_t unused1 = 0;
    int32_t unused2 = 0;
    // 17 bytes in all: 8 + 4 + 1 + 4.
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(balance).Int(unused1).Int(unused2); }
};

// 5530, both directions: a loudspeaker line around a chat line's inner part.
struct STRU_KQ_CRS_CL_LOUDSPEAKER_NOTIFY {
    static constexpr uint16_t kType = 5530;
    int64_t senderId = 0;
    char senderName[21] = {};
    int64_t targetId = 0;
    char targetName[21] = {};
    uint8_t marks[6] = {};
    // Set this before writing; nothing in this struct derives it from inner.
    uint16_t innerLength = 0;
    STRU_CHAT_INNER inner;
    void Serialize(CPackSerializer& s) {
        s.Int(senderId).Text(senderName).Int(targetId).Text(targetName);
        for (uint8_t& mark : marks)
            s.Int(mark);
        // The length goes first because inner.Serialize takes it as an argument, and when reading
        // it is known only after this call.
        s.Int(innerLength);
        inner.Serialize(s, innerLength);
    }
};

// 5451, S->C: like 5530 with a byte run before the inner part.
struct STRU_CRS_CL_LOUDSPEAKER_EX {
    static constexpr uint16_t kType = 5451;
    int64_t senderId = 0;
    char senderName[21] = {};
    int64_t targetId = 0;
    char targetName[21] = {};
    uint8_t marks[6] = {};
    uint16_t runLength = 0;
    // Room for 256 bytes, although the 16-bit runLength can announce up to 65535.
    uint8_t run[256] = {};
    uint16_t innerLength = 0;
    STRU_CHAT_INNER inner;
    void Serialize(CPackSerializer& s) {
        s.Int(senderId).Text(senderName).Int(targetId).Text(targetName);
        for (uint8_t& mark : marks)
            s.Int(mark);
        // The announced length and the size of the array are passed side by side, so that a run
        // length of 300 can be told from one that fits. The offset of innerLength depends on
        // runLength, so the run must be passed before it.
        s.Int(runLength).Bytes(run, runLength, sizeof(run)).Int(innerLength);
        inner.Serialize(s, innerLength);
    }
};

// 5536, S->C.
struct STRU_CRS_CL_FIREWORKS_ID {
    static constexpr uint16_t kType = 5536;
    int64_t userId = 0;
    char userName[21] = {};
    int32_t giftId = 0;
    int32_t useCount = 0;
    int64_t gainedPoints = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId).Text(userName).Int(giftId).Int(useCount).Int(gainedPoints); }
};

// 5535, S->C: entries of 16 bytes.
struct STRU_AWARD_SURPRISE_ENTRY {
    int32_t awardCount = 0;
    int32_t awardTimes = 0;
    int32_t points = 0;
    int32_t reserved = 0;
    // Four 4-byte integers make up the 16 bytes that the message below gives to SerializeArray. A
    // field added here changes that number too.
    void Serialize(CPackSerializer& s) { s.Int(awardCount).Int(awardTimes).Int(points).Int(reserved); }
};
// A head followed by a list. The count is a field of its own, separate from the size of the
// vector, and stands on the wire directly before the entries.
struct STRU_CRS_CL_AWARD_BIG_SURPRISE_ID {
    static constexpr uint16_t kType = 5535;
    uint32_t packMark = 0;
    int64_t userId = 0;
    char userName[21] = {};
    int32_t giftId = 0;
    int32_t reserved = 0;
    int32_t count = 0;
    std::vector<STRU_AWARD_SURPRISE_ENTRY> entries;
    void Serialize(CPackSerializer& s) {
        s.Int(packMark).Int(userId).Text(userName).Int(giftId).Int(reserved).Int(count);
        // The count must be handled before this call, as it tells how many entries to read. With a
        // count of 3 the entries take 48 bytes.
        SerializeArray(s, count, entries, 16);
    }
};

// 5537, S->C: entries of 8 bytes.
struct STRU_AWARD_PROP_ENTRY {
    int32_t multiple = 0;
    int32_t times = 0;
    // Two 4-byte integers, the 8 bytes given to SerializeArray below.
    void Serialize(CPackSerializer& s) { s.Int(multiple).Int(times); }
};
// Laid out like 5535 up to the count, with maximumTimes in the place of reserved, but each entry
// is half as long.
struct STRU_CRS_CL_AWARD_PROP_INFO_ID {
    static constexpr uint16_t kType = 5537;
    uint32_t packMark = 0;
    int64_t userId = 0;
    char userName[21] = {};
    int32_t giftId = 0;
    int32_t maximumTimes = 0;
    int32_t count = 0;
    std::vector<STRU_AWARD_PROP_ENTRY> entries;
    void Serialize(CPackSerializer& s) {
        s.Int(packMark).Int(userId).Text(userName).Int(giftId).Int(maximumTimes).Int(count);
        // The last argument is the wire size of one entry, so it has to follow changes to the
        // entry struct. A count of 5 means 40 bytes here.
        SerializeArray(s, count, entries, 8);
    }
};

// 5531, S->C.
struct STRU_CRS_CL_VALUE_ADDED_STATE_ID {
    static constexpr uint16_t kType = 5531;
    uint8_t value = 0;
    void Serialize(CPackSerializer& s) { s.Int(value); }
};
