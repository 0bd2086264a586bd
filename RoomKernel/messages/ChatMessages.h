// The room's conversation and settings: chat lines, broadcasts, flowers, room properties
// and state switches.
#pragma once

#include "RoomKernel/messages/CrsMessage.h"

#include <vector>

// The inner part of a chat line (also inside the loudspeaker messages):
//   uint16 m | m bytes mood | uint16 c | c bytes control | t bytes content |
//   int64 sender | int64 target | uint8 chat kind
// with L = 21 + m + c + t given by the enclosing message. Texts hold at most 1025 bytes;
// the fields keep one more byte so a received text is always terminated.
struct STRU_CHAT_INNER {
    static constexpr uint16_t kFixed = 21;
    static constexpr uint32_t kMaximumText = 1025;
    char mood[kMaximumText + 1] = {};
    char control[kMaximumText + 1] = {};
    char content[kMaximumText + 1] = {};
    int64_t senderId = 0;
    int64_t targetId = 0;
    uint8_t chatKind = 0;

    // The inner length for the texts as they stand.
    uint16_t InnerLength() const;
    // Reading fails the message when L does not fit the two text lengths and the content.
    void Serialize(CPackSerializer& s, uint16_t innerLength);
};

// 5383, both directions: one chat line.
struct STRU_KQ_CL_CRS_DATA_ID_350 {
    static constexpr uint16_t kType = 5383;
    uint32_t roomId = 0;
    int64_t targetId = 0;
    uint16_t innerLength = 0;
    STRU_CHAT_INNER inner;
    int64_t lastSenderId = 0;
    void Serialize(CPackSerializer& s) {
        s.Int(roomId).Int(targetId).Int(innerLength);
        inner.Serialize(s, innerLength);
        s.Int(lastSenderId);
    }
};

// 5360, both directions: a broadcast line of L bytes (the sender includes the terminator).
struct STRU_CL_CRS_CHATROOM_BROADCAST_RQ {
    static constexpr uint16_t kType = 5360;
    static constexpr uint32_t kMaximumText = 513;
    int64_t senderId = 0;
    uint16_t length = 0;
    char text[kMaximumText + 1] = {};
    void Serialize(CPackSerializer& s) {
        s.Int(senderId).Int(length).Bytes(text, length, kMaximumText);
    }
};

// 5408, both directions.
struct STRU_KQ_CL_CRS_FLOWERS_ID {
    static constexpr uint16_t kType = 5408;
    uint32_t roomId = 0;
    int64_t targetId = 0;
    int64_t senderId = 0;
    uint8_t unused = 0;
    int32_t flowerIndex = 0;
    void Serialize(CPackSerializer& s) { s.Int(roomId).Int(targetId).Int(senderId).Int(unused).Int(flowerIndex); }
};

// 5377 (C->S) and 5378 (S->C): the room's properties.
struct STRU_ROOM_PROPERTY {
    int64_t operatorId = 0;
    char topic[513] = {};
    char salutatory[513] = {};
    char extraPassword[129] = {};
    uint8_t locked = 0;
    void Serialize(CPackSerializer& s) { s.Int(operatorId).Text(topic).Text(salutatory).Text(extraPassword).Int(locked); }
};
struct STRU_CL_CRS_CHATROOM_PROPERTY_CHG_RQ : STRU_ROOM_PROPERTY {
    static constexpr uint16_t kType = 5377;
};
struct STRU_CRS_CL_CHATROOM_PROPERTY_CHG_ID : STRU_ROOM_PROPERTY {
    static constexpr uint16_t kType = 5378;
};

// 5379, S->C.
struct STRU_CRS_CL_CHATROOM_TOPIC_CHG_ID {
    static constexpr uint16_t kType = 5379;
    int64_t operatorId = 0;
    char topic[513] = {};
    char salutatory[513] = {};
    void Serialize(CPackSerializer& s) { s.Int(operatorId).Text(topic).Text(salutatory); }
};

// 5410, both directions: one of the room's state switches.
struct STRU_KQ_CL_CRS_HALL_STAT_CHG_ID {
    static constexpr uint16_t kType = 5410;
    int64_t operatorId = 0;
    uint32_t roomId = 0;
    uint16_t propertyType = 0;
    int32_t value = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
    void Serialize(CPackSerializer& s) {
        s.Int(operatorId).Int(roomId).Int(propertyType).Int(value).Int(length);
        if (s.IsWriting() && data.size() < length)
            data.resize(length);
        s.OwnedBytes(data, length, 256);
    }
};
