// Account-gateway messages: the payload of one datagram is a uint16 message type and the
// fields of one record below, in the order its Serialize walks them.
//
// Field forms (CPackSerializer): integers little-endian, a 64-bit value as its low then
// high 32-bit word; a text of at most K bytes is a uint16 length and the bytes (its
// in-memory field holds K + 1 with the terminator). Encoding fails when a text does not
// fit its field or the message does not fit the buffer; decoding fails when the payload
// ends early or a text or count runs past it.
#pragma once

#include "omgSDK/OMGCommon.h"
#include "omgSDK/OMGInterface.h"

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstdint>
#include <vector>

// 102: login.
struct STRU_KQ_CL_ACS_LGI_RQ {
    static constexpr uint16_t kType = omg::kMsgLogin;
    static constexpr int kDeviceCopies = 5;

    char userName[51] = {};
    // Decides which fields follow: reserved, channel and anonymous above 20, value above 21.
    uint8_t format = 24;
    char passwordDigest[81] = {};
    char device[81] = {};
    char version[21] = {};
    char reserved[51] = {};
    char channel[21] = {};
    uint8_t anonymous = 0;
    int32_t value = 0;
    char devices[kDeviceCopies][81] = {};

    void Serialize(CPackSerializer& s) {
        s.Text(userName).Int(format).Text(passwordDigest).Text(device).Text(version);
        if (format > 20)
            s.Text(reserved).Text(channel).Int(anonymous);
        if (format > 21)
            s.Int(value);
        for (auto& copy : devices)
            s.Text(copy);
    }
};

// 103: login result.
struct STRU_KQ_ACS_CL_LGI_RS {
    static constexpr uint16_t kType = omg::kMsgLoginResult;
    uint8_t result = 0;
    int64_t userId = 0;
    uint32_t ticket = 0;
    char reason[256] = {};
    uint8_t newUser = 0;

    void Serialize(CPackSerializer& s) { s.Int(result).Int(userId).Int(ticket).Text(reason).Int(newUser); }
};

// 500: heartbeat.
struct STRU_KQ_CL_ACS_HEARTBEAT_RQ {
    static constexpr uint16_t kType = omg::kMsgHeartbeat;
    int64_t userId = 0;
    uint32_t ticket = 0;

    void Serialize(CPackSerializer& s) { s.Int(userId).Int(ticket); }
};

// 605: user information request.
struct STRU_KQ_CL_ACS_GETUSERINFO_RQ {
    static constexpr uint16_t kType = omg::kMsgGetUserInfo;
    int64_t userId = 0;
    uint32_t ticket = 0;

    void Serialize(CPackSerializer& s) { s.Int(userId).Int(ticket); }
};

// 606: user information.
struct STRU_KQ_ACS_CL_GETUSERINFO_RS {
    static constexpr uint16_t kType = omg::kMsgUserInfo;
    int64_t userId = 0;
    char name[21] = {};
    uint16_t photoNumber = 0;
    uint8_t sex = 0;
    uint32_t totalOnlineTime = 0;
    uint16_t birthYear = 0;
    uint8_t birthMonth = 0;
    uint8_t birthDay = 0;
    uint8_t country = 0;
    char province[21] = {};
    char city[21] = {};
    char introduction[401] = {};
    char mood[401] = {};
    char bloodType[21] = {};

    void Serialize(CPackSerializer& s) {
        s.Int(userId).Text(name).Int(photoNumber).Int(sex).Int(totalOnlineTime).Int(birthYear).Int(birthMonth);
        s.Int(birthDay).Int(country).Text(province).Text(city).Text(introduction).Text(mood).Text(bloodType);
    }
};

// 903: change own information.
struct STRU_KQ_CL_ACS_CHG_SELF_INFO_ID_390 {
    static constexpr uint16_t kType = omg::kMsgChangeSelfInfo;
    struct Item {
        uint8_t option = 0;
        char value[201] = {};
    };
    int64_t userId = 0;
    uint32_t ticket = 0;
    std::vector<Item> items;
    uint8_t final = 8;

    void Serialize(CPackSerializer& s) {
        s.Int(userId).Int(ticket);
        uint8_t count = uint8_t(items.size());
        if (s.IsWriting() && items.size() > 0xFF)
            s.Fail();
        s.Int(count);
        if (s.IsReading()) {
            if (!s.CountFits(count, 3))
                return;
            items.resize(count);
        }
        for (auto& item : items)
            s.Int(item.option).Text(item.value);
        s.Int(final);
    }
};

// 902: change result.
struct STRU_KQ_ACS_CL_CHG_SELF_INFO_RS {
    static constexpr uint16_t kType = omg::kMsgChangeSelfInfoResult;
    int64_t userId = 0;
    uint8_t result = 0;
    uint8_t option = 0;

    void Serialize(CPackSerializer& s) { s.Int(userId).Int(result).Int(option); }
};

// 801: stored-room list request.
struct STRU_KQ_CL_ACS_DOWN_HALLROOM_RQ {
    static constexpr uint16_t kType = omg::kMsgDownloadHallRoom;
    uint32_t ticket = 0;
    int64_t userId = 0;

    void Serialize(CPackSerializer& s) { s.Int(ticket).Int(userId); }
};

// 802: stored-room list. Rooms follow only a result of 1.
struct STRU_KQ_ACS_CL_DOWN_HALLROOM_RS {
    static constexpr uint16_t kType = omg::kMsgHallRoomList;
    uint8_t result = 0;
    std::vector<STRU_OMG_HALLROOM_INFO> rooms;

    void Serialize(CPackSerializer& s) {
        s.Int(result);
        if (result != 1)
            return;
        uint8_t count = uint8_t(rooms.size());
        if (s.IsWriting() && rooms.size() > 0xFF)
            s.Fail();
        s.Int(count);
        if (s.IsReading()) {
            if (!s.CountFits(count, 6))
                return;
            rooms.assign(count, STRU_OMG_HALLROOM_INFO{});
        }
        for (auto& room : rooms)
            s.Text(room.roomName).Int(room.roomId);
    }
};

// 603: user values request.
struct STRU_KQ_CL_ACS_GETUSERVALUEINFO_RQ {
    static constexpr uint16_t kType = omg::kMsgGetUserValueInfo;
    uint8_t zero = 0;
    int64_t userId = 0;
    uint32_t ticket = 0;

    void Serialize(CPackSerializer& s) { s.Int(zero).Int(userId).Int(ticket); }
};

// 604: user values.
struct STRU_KQ_ACS_CL_GETUSERVALUEINFO_RS {
    static constexpr uint16_t kType = omg::kMsgUserValueInfo;
    struct Item {
        uint8_t serviceType = 0;
        uint8_t userLevel = 0;
        uint32_t growValue = 0;
    };
    int64_t userId = 0;
    uint32_t valueSum = 0;
    std::vector<Item> items;

    void Serialize(CPackSerializer& s) {
        s.Int(userId).Int(valueSum);
        uint16_t count = uint16_t(items.size());
        if (s.IsWriting() && items.size() > 0xFFFF)
            s.Fail();
        s.Int(count);
        if (s.IsReading()) {
            if (!s.CountFits(count, 6))
                return;
            items.resize(count);
        }
        for (auto& item : items)
            s.Int(item.serviceType).Int(item.userLevel).Int(item.growValue);
    }
};

// 901: store or remove a room (request), and its echo (reply).
struct STRU_KQ_CL_ACS_STORE_ROOM_ID {
    static constexpr uint16_t kType = omg::kMsgStoreRoom;
    uint32_t ticket = 0;
    int64_t userId = 0;
    uint8_t kind = 0;
    uint32_t roomId = 0;
    char roomName[41] = {};

    void Serialize(CPackSerializer& s) { s.Int(ticket).Int(userId).Int(kind).Int(roomId).Text(roomName); }
};

// 401: status change (request), and the gateway's status notice.
struct STRU_KQ_CL_ACS_CHG_STATUS_CM {
    static constexpr uint16_t kType = omg::kMsgChangeStatus;
    int64_t userId = 0;
    uint8_t status = 0;
    uint8_t flag = 0;
    uint32_t ticket = 0;

    void Serialize(CPackSerializer& s) { s.Int(userId).Int(status).Int(flag).Int(ticket); }
};

// 1: move to another gateway address.
struct STRU_KQ_ACS_CL_REDIRECT {
    static constexpr uint16_t kType = omg::kMsgRedirect;
    int64_t reserved = 0;
    uint8_t reservedByte = 0;
    uint8_t address[4] = {};
    uint16_t port = 0;

    void Serialize(CPackSerializer& s) { s.Int(reserved).Int(reservedByte).Bytes(address, 4, 4).Int(port); }
};

// The message's type and fields into `buffer`; the length, or 0 when it does not fit.
template <class T>
int EncodeOMGMessage(T& message, char* buffer, int capacity) {
    CPackSerializer writer(CPackSerializer::kWrite, buffer, capacity);
    uint16_t type = T::kType;
    writer.Int(type);
    message.Serialize(writer);
    return writer.Failed() ? 0 : writer.Position();
}

// Reads the fields after the type; false when the payload is short or a field does not fit.
template <class T>
bool DecodeOMGMessage(T& message, const char* payload, int length) {
    CPackSerializer reader(payload, length);
    uint16_t type = 0;
    reader.Int(type);
    message.Serialize(reader);
    return !reader.Failed() && !reader.Short();
}
