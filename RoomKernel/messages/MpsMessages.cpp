/*
 * Packs and unpacks the push server's messages. Pack and Unpack set up a big-endian serializer and
 * call the virtual Serialize, and each derived version runs the base version first so that the
 * common head leads.
 */
#include "RoomKernel/messages/MpsMessages.h"

#include <cstdio>
#include <ctime>

namespace {
// The largest value of the 16-bit length fields, so no length they can hold exceeds it.
constexpr uint32_t kMaximumData = 0xFFFF;
}

// The time is taken when the object is built, not when it is packed.
STRU_CL_TCP_MPS_PKG_BASE::STRU_CL_TCP_MPS_PKG_BASE(uint16_t messageType)
    : type(messageType), time(uint32_t(::time(nullptr))) {}

void STRU_CL_TCP_MPS_PKG_BASE::Serialize(CPackSerializer& s) { s.Int(type).Int(reserved).Int(time); }

int STRU_CL_TCP_MPS_PKG_BASE::Pack(char* buffer, int capacity) {
    CPackSerializer s(CPackSerializer::kWrite, buffer, capacity, CPackSerializer::Order::kBig);
    Serialize(s);
    return s.Failed() ? 0 : s.Position();
}

// Overwrites type with the value from the body without comparing it, so choose the struct by
// MpsMessageType first.
bool STRU_CL_TCP_MPS_PKG_BASE::Unpack(const char* body, int length) {
    CPackSerializer s(body, length, CPackSerializer::Order::kBig);
    Serialize(s);
    return !s.Failed() && !s.Short();
}

void STRU_CL_TCP_MPS_PKG_LOGIN_RQ::Serialize(CPackSerializer& s) {
    STRU_CL_TCP_MPS_PKG_BASE::Serialize(s);
    s.Int(userId).Int(appType).Int(loginKind).Bytes(flags, sizeof(flags), sizeof(flags));
}

void STRU_CL_TCP_MPS_PKG_LOGIN_ACK::Serialize(CPackSerializer& s) {
    STRU_CL_TCP_MPS_PKG_BASE::Serialize(s);
    s.Int(result).Int(unused).Int(length);
    // Zero bytes fill up data that is shorter than length: 3 bytes with a length of 5 get two
    // zeros.
    if (s.IsWriting() && data.size() < length)
        data.resize(length);
    s.OwnedBytes(data, length, kMaximumData);
}

bool STRU_CL_TCP_MPS_PKG_LOGIN_ACK::RedirectTarget(std::string* host, uint16_t* port) const {
    if (data.size() < 6)
        return false;
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", data[0], data[1], data[2], data[3]);
    *host = text;
    *port = uint16_t(data[4] | data[5] << 8);
    return true;
}

void STRU_CL_TCP_MPS_PKG_PUSH_MSG::Serialize(CPackSerializer& s) {
    STRU_CL_TCP_MPS_PKG_BASE::Serialize(s);
    s.Int(charset).Int(length);
    if (s.IsWriting() && data.size() < length)
        data.resize(length);
    s.OwnedBytes(data, length, kMaximumData);
}

uint16_t MpsMessageType(const char* body, int length) {
    if (!body || length < 2)
        return 0;
    // High byte first: 80 01 gives 0x8001, the login answer.
    return uint16_t(uint8_t(body[0]) << 8 | uint8_t(body[1]));
}
