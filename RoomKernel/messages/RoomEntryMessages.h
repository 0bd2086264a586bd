// Messages with which the client enters a chat room and keeps its connection alive:
// visitor id, hall login and its result, heartbeat, and the key agreement.
#pragma once

#include "RoomKernel/messages/CrsMessage.h"

#include <string>
#include <vector>

// 5335, C->S: a visitor id instead of a login, for a user record without an id.
struct STRU_KQ_COM_GAS_APPLY_VISITOR_ID_RQ {
    static constexpr uint16_t kType = 5335;
    char version[11] = "1.01";
    void Serialize(CPackSerializer& s) { s.Text(version); }
};

// 5336, S->C.
struct STRU_CRS_CL_VISITOR_ID_RS {
    static constexpr uint16_t kType = 5336;
    int64_t visitorId = 0;
    char nickname[21] = {};
    uint16_t photoNumber = 0;
    void Serialize(CPackSerializer& s) { s.Int(visitorId).Text(nickname).Int(photoNumber); }
};

// One login property: key, the largest text length it may carry, and the text.
struct STRU_CL_CRS_LOGIN_PROPERTY {
    uint32_t key = 0;
    uint32_t size = 0;
    std::string text;
    void Serialize(CPackSerializer& s);
};

// 5372, C->S: the hall login.
struct STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007 {
    static constexpr uint16_t kType = 5372;
    static constexpr uint8_t kPropertyCount = 17;
    char clientVersion[11] = {};
    uint32_t roomId = 0;
    int64_t userId = 0;
    char userName[21] = {};
    uint16_t photoNumber = 0;
    char roomPassword[129] = {};
    uint8_t product = 0;
    int32_t clientFlag = 0;
    char passwordDigest[33] = {};
    uint8_t reserved = 0;
    uint8_t propertyCount = 0;
    std::vector<STRU_CL_CRS_LOGIN_PROPERTY> properties;

    // Properties 0 to 15 empty (size 1), property 16 the device text.
    void SetProperties(const std::string& deviceText);
    void Serialize(CPackSerializer& s);
};

// 5516, S->C: the hall login result.
struct STRU_CRS_CL_LOGIN_HALL_RS {
    static constexpr uint16_t kType = 5516;
    uint32_t token = 0;
    uint8_t result = 0;
    int32_t unused1 = 0;
    int32_t unused2 = 0;
    char reason[257] = {};
    char unusedText1[64] = {};
    uint16_t unused3 = 0;
    char topic[513] = {};
    char salutatory[513] = {};
    char roomPassword[129] = {};
    char unusedText2[21] = {};
    int32_t roomState = 0;
    uint8_t unused4 = 0;
    char unusedText3[257] = {};
    int64_t roomProperty = 0;
    void Serialize(CPackSerializer& s) {
        s.Int(token).Int(result).Int(unused1).Int(unused2).Text(reason).Text(unusedText1).Int(unused3);
        s.Text(topic).Text(salutatory).Text(roomPassword).Text(unusedText2).Int(roomState).Int(unused4);
        s.Text(unusedText3).Int(roomProperty);
    }
    // The failure code given to the application for a result other than 0.
    static int FailureCode(uint8_t result);
};

// 5603, C->S: the room heartbeat.
struct STRU_CL_CRS_ROOM_HEARTBEAT_ID {
    static constexpr uint16_t kType = 5603;
    int64_t userId = 0;
    uint32_t roomId = 0;
    void Serialize(CPackSerializer& s) { s.Int(userId).Int(roomId); }
};

// 5507, C->S: one step of the key agreement (step 1 the modulus, step 2 the public value).
struct STRU_CL_CRS_KEY_EXCHANGE_RQ {
    static constexpr uint16_t kType = 5507;
    uint32_t step = 0;
    int64_t userId = 0;
    uint32_t wordCount = 0;
    uint32_t length = 0;
    std::vector<uint8_t> material;
    void Serialize(CPackSerializer& s) {
        s.Int(step).Int(userId).Int(wordCount).Int(length);
        s.OwnedBytes(material, length & 0xFFFF, 0xFFFF);
    }
};

// 5508, S->C: the server's step.
struct STRU_CRS_CL_KEY_EXCHANGE_RS {
    static constexpr uint16_t kType = 5508;
    uint32_t step = 0;
    int64_t userId = 0;
    uint8_t unused1 = 0;
    uint32_t unused2 = 0;
    uint32_t length = 0;
    std::vector<uint8_t> material;
    void Serialize(CPackSerializer& s) {
        s.Int(step).Int(userId).Int(unused1).Int(unused2).Int(length);
        s.OwnedBytes(material, length, 0xFFFF);
    }
};

// 5509, S->C: one message enciphered with the agreed key.
struct STRU_CRS_CL_ENCRYPTED_DATA {
    static constexpr uint16_t kType = 5509;
    static constexpr uint32_t kMaximumData = 6144;
    uint32_t length = 0;
    std::vector<uint8_t> data;
    void Serialize(CPackSerializer& s) { s.Int(length).OwnedBytes(data, length, kMaximumData); }
};
