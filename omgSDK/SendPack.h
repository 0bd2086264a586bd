// One account-gateway datagram, sent or received.
//
// Body (clear, little-endian), P = payload length:
//
//    0      1      3          3+P    5+P    6+P         7+P              11+P      15+P
//   +------+------+----------+------+------+-----------+----------------+----------------+
//   | lead | P    | payload  | seq  | kind | needReply | user id low 32 | user id hi 32  |
//   +------+------+----------+------+------+-----------+----------------+----------------+
//
// Datagram on the wire (little-endian):
//
//   +---------+-------------------------------------------+--------------------+
//   | N (u16) | body as a Blowfish packet (N - 4 bytes)    | trailer 101010 (4) |
//   +---------+-------------------------------------------+--------------------+
//
// N counts the bytes after it. The trailer of a received datagram is not checked.
#pragma once

#include "RoomKernel/base/pack/Blowfish.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSendPack {
public:
    static constexpr int kBodyOverhead = 15;

    // 0 on every datagram the client sends; received: 1 reply, 2 bare acknowledgement,
    // anything else a message from the gateway.
    uint8_t kind = 0;
    uint8_t needReply = 0;
    int64_t userId = 0;
    // Gateway port (sending) or sender's port (received), host order.
    uint16_t port = 0;
    uint16_t sequence = 0;
    // Gateway host (sending) or sender's dotted address (received).
    std::string host;
    // The account message: uint16 type and its fields.
    std::vector<uint8_t> payload;
    uint8_t lead = 0;
    // Reply tracking: seconds to wait for a reply, resends left, when last sent.
    int32_t timeout = 0;
    uint32_t resendsLeft = 0;
    uint64_t lastSentMs = 0;

    // Writes [packet][trailer] (enciphered) or the clear body. 1, or -1 when it does not
    // fit `capacity` or cannot be enciphered.
    int Pack(const CBlowfish& cipher, char* destination, uint16_t* outLength, unsigned capacity, uint32_t trailer,
             int encipher) const;
    // Reads [packet][trailer] (decipher 1) or a clear body. 1, or -1 for a length above the
    // body limit, a packet that does not decipher, or a body whose payload length runs
    // past it; the record is then unchanged.
    int Unpack(const CBlowfish& cipher, const char* source, unsigned length, uint32_t* trailer, int decipher);

    uint16_t MessageType() const;
};

// The whole datagram [N][packet][trailer] of a record to send; its length, or -1 when it
// does not fit `capacity`.
int PackGatewayDatagram(const CSendPack& record, const CBlowfish& cipher, char* destination, size_t capacity);

// Reads one received datagram; false (record unchanged) when it is not a whole datagram:
// shorter than its outer length, an outer record above the buffer limit, a packet that is
// not a non-empty multiple of 8 or does not decipher, a body too short for its payload.
bool ReadGatewayDatagram(const CBlowfish& cipher, const char* data, size_t length, CSendPack& record);
