// Messages of the push-message server. Unlike the chat room these are big-endian.
//
//   base:       uint16 type | uint32 reserved (0) | uint32 time (seconds since 1970)
//   login:      base | int64 user id | uint16 application type | uint32 login kind | 16 flag bytes
//   answer:     base | uint16 result | uint8 (unused) | uint16 L | L bytes of data
//   push:       base | uint8 charset | uint16 L | L bytes of data
//
// Received messages fail on a short body or a data length beyond the body.
#pragma once

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint16_t {
    MPS_TYPE_LOGIN_RQ = 0x0001,
    MPS_TYPE_PUSH_MSG = 0x0002,
    MPS_TYPE_LOGIN_ACK = 0x8001,
};

struct STRU_CL_TCP_MPS_PKG_BASE {
    uint16_t type = 0;
    uint32_t reserved = 0;
    uint32_t time = 0;

    explicit STRU_CL_TCP_MPS_PKG_BASE(uint16_t messageType);
    virtual ~STRU_CL_TCP_MPS_PKG_BASE() = default;
    virtual void Serialize(CPackSerializer& s);

    // Writes the message; its length, or 0 when it does not fit.
    int Pack(char* buffer, int capacity);
    // Reads a whole message; false for a short or malformed body.
    bool Unpack(const char* body, int length);
};

struct STRU_CL_TCP_MPS_PKG_LOGIN_RQ : STRU_CL_TCP_MPS_PKG_BASE {
    static constexpr uint32_t kLoginKind = 8194;
    int64_t userId = 0;
    uint16_t appType = 0;
    uint32_t loginKind = kLoginKind;
    uint8_t flags[16] = {1, 1};

    STRU_CL_TCP_MPS_PKG_LOGIN_RQ() : STRU_CL_TCP_MPS_PKG_BASE(MPS_TYPE_LOGIN_RQ) {}
    void Serialize(CPackSerializer& s) override;
};

struct STRU_CL_TCP_MPS_PKG_LOGIN_ACK : STRU_CL_TCP_MPS_PKG_BASE {
    enum { kAccepted = 0, kRedirect = 1, kRefused = 2 };
    uint16_t result = 0;
    uint8_t unused = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;

    STRU_CL_TCP_MPS_PKG_LOGIN_ACK() : STRU_CL_TCP_MPS_PKG_BASE(MPS_TYPE_LOGIN_ACK) {}
    void Serialize(CPackSerializer& s) override;
    // The redirect target: data bytes 0-3 the IPv4 octets in order, bytes 4-5 the port
    // (little-endian). False when the data is shorter than 6 bytes.
    bool RedirectTarget(std::string* host, uint16_t* port) const;
};

struct STRU_CL_TCP_MPS_PKG_PUSH_MSG : STRU_CL_TCP_MPS_PKG_BASE {
    uint8_t charset = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;

    STRU_CL_TCP_MPS_PKG_PUSH_MSG() : STRU_CL_TCP_MPS_PKG_BASE(MPS_TYPE_PUSH_MSG) {}
    void Serialize(CPackSerializer& s) override;
};

// The message type of a push body (its first two bytes, big-endian); 0 when too short.
uint16_t MpsMessageType(const char* body, int length);
