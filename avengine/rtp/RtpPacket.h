// The engine's RTP packet. Header fields are little-endian (not network order):
//
//   0      1      2      3      4 .. 7      8 .. 11
//  +------+------+------+------+-----------+-----------+
//  |V P X CC|M PT|  sequence   | timestamp |   SSRC    |
//  +------+------+------+------+-----------+-----------+
//  | CSRC list, 4 x CC bytes                           |
//  | when X: uint16 extension kind, uint16 extension   |
//  |         length n, then n extension bytes          |
//  | payload                                           |
//
// Extension kind 0 asks for an acknowledgement, 1 is the acknowledgement (ECHO).
// For media payload types a set X with kind field k means: k > 0 is the packet count of
// a frame starting here, 0 a continuation packet of such a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
    kRtpFixedHeader = 12,
    kRtpMaxDatagram = 1152,
    kRtpPayloadSession = 104,
    kRtpPayloadResend = 105,
    kRtpPayloadMicList = 106,
    kRtpPayloadInternal = 110,
};

class CRtpPacket {
public:
    explicit CRtpPacket(int payloadCapacity = 1024);
    CRtpPacket(const CRtpPacket& other);
    CRtpPacket& operator=(const CRtpPacket& other);

    // Takes a received datagram. Fails (and keeps nothing) when it is shorter than the
    // header it announces (CSRC list and extension included).
    bool Assign(const uint8_t* data, size_t size);
    static bool HeaderLengthOf(const uint8_t* data, size_t size, size_t* headerLength);

    uint8_t* Bytes() { return bytes_.data(); }
    const uint8_t* Bytes() const { return bytes_.data(); }
    int Capacity() const { return static_cast<int>(bytes_.size()); }
    int HeaderLength() const;
    int PayloadLength() const { return payloadLength_; }
    int TotalLength() const { return HeaderLength() + payloadLength_; }
    uint8_t* Payload() { return bytes_.data() + HeaderLength(); }
    const uint8_t* Payload() const { return bytes_.data() + HeaderLength(); }
    // Grows the allocation when needed, keeping header and payload bytes.
    void SetPayloadLength(int n);

    int Version() const { return bytes_[0] >> 6; }
    bool Padding() const { return bytes_[0] & 0x20; }
    void SetPadding(bool on) { setBit(0, 0x20, on); }
    bool Extension() const { return bytes_[0] & 0x10; }
    // Setting the flag keeps the payload where it is relative to the new header.
    void SetExtension(bool on);
    int CsrcCount() const { return bytes_[0] & 0x0F; }
    bool Marker() const { return bytes_[1] & 0x80; }
    void SetMarker(bool on) { setBit(1, 0x80, on); }
    int PayloadType() const { return bytes_[1] & 0x7F; }
    void SetPayloadType(int pt) { bytes_[1] = static_cast<uint8_t>((bytes_[1] & 0x80) | (pt & 0x7F)); }
    uint16_t Sequence() const { return rd16(2); }
    void SetSequence(uint16_t s) { wr16(2, s); }
    uint32_t Timestamp() const { return rd32(4); }
    void SetTimestamp(uint32_t t) { wr32(4, t); }
    uint32_t Ssrc() const { return rd32(8); }
    void SetSsrc(uint32_t s) { wr32(8, s); }
    // Extension fields (0 when X is clear).
    uint16_t ExtensionKind() const { return Extension() ? rd16(extOffset()) : 0; }
    uint16_t ExtensionLength() const { return Extension() ? rd16(extOffset() + 2) : 0; }
    void SetExtensionKind(uint16_t k);  // also zeroes the extension length

private:
    size_t extOffset() const { return kRtpFixedHeader + 4 * static_cast<size_t>(CsrcCount()); }
    void setBit(size_t i, uint8_t mask, bool on) { bytes_[i] = static_cast<uint8_t>(on ? bytes_[i] | mask : bytes_[i] & ~mask); }
    uint16_t rd16(size_t at) const { return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
    uint32_t rd32(size_t at) const
    {
        return static_cast<uint32_t>(bytes_[at]) | (static_cast<uint32_t>(bytes_[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes_[at + 2]) << 16) | (static_cast<uint32_t>(bytes_[at + 3]) << 24);
    }
    void wr16(size_t at, uint16_t v)
    {
        bytes_[at] = static_cast<uint8_t>(v);
        bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void wr32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> bytes_;
    int payloadLength_ = 0;
};

// Sequence numbers compared modulo 2^16: true when a is after b.
inline bool AvsSeqNewer(uint16_t a, uint16_t b) { return a != b && static_cast<uint16_t>(a - b) < 0x8000; }
inline bool AvsSeqNewerOrEqual(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a - b) < 0x8000; }

// RTCP is recognised by version 2 and a second byte of 200 to 204.
inline bool AvsIsRtcp(const uint8_t* p, size_t n) { return n >= 2 && (p[0] >> 6) == 2 && p[1] >= 200 && p[1] <= 204; }
