// Frames and records of the media relay.
//
// Frame (little-endian), 13 bytes around the record's Blowfish packet:
//   0     01 02 03     start marker
//   3     uint16 L     packet length
//   5     01
//   6     uint16       sequence number (per relay socket, random start, incremented before use)
//   8     L bytes      CBlowfish packet of the record
//   8+L   04 05 06     end marker
//   11+L  uint16 L     packet length again
//
// Records (little-endian; addresses are 4 bytes in network order as inet_addr gives them):
//   hello               01 00 addr(4) 0000
//   hello reply         kind result addr(4) port           result 1 = accepted
//   datagram by address 03 addr(4) port n data
//   datagram by name    06 00000000 port m name n data
//   received datagram   kind addr(4) port n data            (relay to client)
//   stream connect      01 01 addr(4) port                  by address
//                       01 01 00000000 port m name          by name
//   stream reply        kind result ...                     result 1 = connected
#pragma once

#include "avengine/base/AvsKit.h"
#include "RoomKernel/base/pack/Blowfish.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kAvsRelayOverhead = 13;
constexpr int kAvsRelayHeader = 8;      // start marker, length, 01, sequence
constexpr int kAvsRelayCapacity = 65535;

// The process-wide cipher of the relay frames (keyed with the service's packet key).
const CBlowfish& AvsRelayCipher();

// Frames a record. Returns the frame length, -1 when the packet would reach 65536 bytes,
// -2 when the cipher fails.
int AvsRelayPack(const uint8_t* record, size_t length, uint16_t sequence, std::vector<uint8_t>* frame);

enum AvsRelayUnpackResult {
    kAvsRelayFrameOk = 1,
    kAvsRelayFrameShort = -2,
    kAvsRelayFrameBadStart = -3,
    kAvsRelayFrameBadEnd = -5,
    kAvsRelayFrameBadTrailer = -6,
    kAvsRelayFrameBadPacket = -7,
};
// Checks one whole frame and deciphers its record.
int AvsRelayUnpack(const uint8_t* frame, size_t length, std::vector<uint8_t>* record, uint16_t* sequence);

// The receive buffer of one relay socket and its frame counter.
class AvsRelayQueue {
public:
    AvsRelayQueue();
    AvsRelayQueue(const AvsRelayQueue&) = delete;
    AvsRelayQueue& operator=(const AvsRelayQueue&) = delete;

    // Appends received bytes: 0, or -1 for a null source or when the buffer would reach
    // 65536 bytes (the buffer is then cleared).
    int Append(const void* data, int length);
    // Bytes that may still be appended.
    int Space();
    int Held();
    // Cuts the next whole frame (at most maxLength bytes) into out: 1, or 0 to wait for
    // more bytes. Bytes before a start marker are dropped; candidates that are too long
    // or whose markers and lengths do not match are skipped.
    int TakeFrame(std::vector<uint8_t>* out, size_t maxLength = kAvsRelayCapacity);
    void Clear();

    uint16_t NextSequence();
    void SetSequence(uint16_t value);
    // Frames a record with the next sequence number.
    int Pack(const std::vector<uint8_t>& record, std::vector<uint8_t>* frame);

private:
    std::vector<uint8_t> buffer_;
    int held_ = 0;
    uint16_t sequence_ = 0;
    CAvsMutex lock_;
};

// ---- records ----

struct AvsRelayHelloReply {
    uint8_t kind = 0;
    uint8_t result = 0;
    uint32_t address = 0;  // network order
    uint16_t port = 0;
};

struct AvsRelayDatagram {
    uint8_t kind = 0;
    uint32_t address = 0;  // network order
    uint16_t port = 0;
    const uint8_t* data = nullptr;  // inside the record
    uint16_t length = 0;
};

std::vector<uint8_t> AvsRelayHelloRecord(uint32_t hostAddress);
bool AvsRelayReadHelloReply(const std::vector<uint8_t>& record, AvsRelayHelloReply* out);
// False when the record would not fit a frame.
bool AvsRelayDatagramRecord(uint32_t address, uint16_t port, const void* data, int length, std::vector<uint8_t>* out);
bool AvsRelayDatagramByNameRecord(const char* name, uint16_t port, const void* data, int length,
                                  std::vector<uint8_t>* out);
// False when the record is shorter than its header or its announced data.
bool AvsRelayReadDatagram(const std::vector<uint8_t>& record, AvsRelayDatagram* out);
bool AvsRelayStreamConnectRecord(uint32_t address, const char* name, uint16_t port, std::vector<uint8_t>* out);
// The result byte of a stream reply; false when the record is shorter than two bytes.
bool AvsRelayReadStreamReply(const std::vector<uint8_t>& record, uint8_t* result);
