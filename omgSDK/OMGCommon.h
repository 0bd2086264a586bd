// Console lines, limits and digests shared by the account kernel's parts.
#pragma once

#include "RoomKernel/base/KernelConsole.h"

#include <cstddef>
#include <cstdint>

// Console line of the account kernel: a header with the function and line, then the text.
#define OMG_CONSOLE(text, ...) \
    KernelConsole("OMG    %s [Line %d] \n" text, __PRETTY_FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace omg {

// Clear constant after the enciphered part of every datagram (bytes 92 8A 01 00).
constexpr uint32_t kPackTrailer = 101010;
// An outgoing datagram is built in this many bytes ...
constexpr int kSendBufferSize = 1025;
// ... so a request's payload holds at most this many (2 + packet of 1016 + 4).
constexpr int kMaxSendPayload = 999;
// A received datagram is handed from the socket to the kernel in this many bytes;
// longer ones are dropped.
constexpr int kMaxRecvDatagram = 3000;
// Largest outer record (the bytes after the outer length) the kernel takes.
constexpr int kMaxOuterRecord = 2049;
// Largest body a record may declare.
constexpr int kMaxBody = 20000;

// Message types.
enum : uint16_t {
    kMsgRedirect = 1,
    kMsgLogin = 102,
    kMsgLoginResult = 103,
    kMsgChangeStatus = 401,
    kMsgHeartbeat = 500,
    kMsgHeartbeatReply = 501,
    kMsgGetUserValueInfo = 603,
    kMsgUserValueInfo = 604,
    kMsgGetUserInfo = 605,
    kMsgUserInfo = 606,
    kMsgDownloadHallRoom = 801,
    kMsgHallRoomList = 802,
    kMsgStoreRoom = 901,
    kMsgChangeSelfInfoResult = 902,
    kMsgChangeSelfInfo = 903,
};

// Datagram kinds.
enum : uint8_t {
    kKindRequest = 0,
    kKindReply = 1,
    kKindAck = 2,
};

}  // namespace omg

class COCommon {
public:
    // MD5 of the bytes as 32 lowercase hexadecimal characters and a NUL (33 bytes).
    static void MakeMD5WithBuffer32(const unsigned char* data, unsigned length, unsigned char* out);
    // 16 digest bytes as 32 lowercase hexadecimal characters and a NUL.
    static void ConvertString(const unsigned char* digest, char* out);
};
