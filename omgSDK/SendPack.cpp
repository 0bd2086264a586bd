/*
 * Converts a CSendPack to and from the bytes of a gateway datagram. Going out, PackGatewayDatagram
 * calls Pack, which lays out the clear body with WriteBody, enciphers it and appends the trailer;
 * the outer length then goes in front. Coming in, ReadGatewayDatagram checks the outer length and
 * Unpack reverses the rest. Both parse into temporaries and change the target record only after
 * everything has succeeded.
 */
#include "omgSDK/SendPack.h"

#include "omgSDK/OMGCommon.h"

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstring>

namespace {

constexpr int kTrailerSize = 4;
constexpr int kOuterLengthSize = 2;

// Largest enciphered part of a datagram the kernel takes.
constexpr int kMaxPacket = omg::kMaxOuterRecord - kTrailerSize;

// Shifting makes the byte order independent of the host and needs no alignment: 101010 (0x18A92)
// is stored as 92 8A 01 00.
void PutLE32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = char(uint8_t(value >> (8 * i)));
}

uint32_t GetLE32(const char* at) {
    uint32_t value = 0;
    // The uint8_t cast stops a char of 0x80 or above from sign-extending over the higher bytes.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(at[i])) << (8 * i);
    return value;
}

// Writes the clear body; its length, or -1 when it does not fit.
int WriteBody(const CSendPack& record, char* destination, int capacity) {
    // The size is bounded while still a size_t, ahead of the narrowing to 16 bits below.
    if (record.payload.size() > size_t(omg::kMaxBody - CSendPack::kBodyOverhead))
        return -1;
    CPackSerializer writer(CPackSerializer::kWrite, destination, capacity);
    uint8_t lead = record.lead;
    uint16_t payloadLength = uint16_t(record.payload.size());
    uint16_t sequence = record.sequence;
    uint8_t kind = record.kind;
    uint8_t needReply = record.needReply;
    // The id is split as unsigned, low half first: 0x100000002 becomes 2, then 1.
    uint32_t userLow = uint32_t(uint64_t(record.userId));
    uint32_t userHigh = uint32_t(uint64_t(record.userId) >> 32);
    writer.Int(lead).Int(payloadLength);
    writer.Bytes(const_cast<uint8_t*>(record.payload.data()), payloadLength, payloadLength);
    writer.Int(sequence).Int(kind).Int(needReply).Int(userLow).Int(userHigh);
    return writer.Failed() ? -1 : writer.Position();
}

}  // namespace

// A payload too short to hold a type reports 0, the same as a real type 0.
uint16_t CSendPack::MessageType() const {
    if (payload.size() < 2)
        return 0;
    return uint16_t(payload[0] | (payload[1] << 8));
}

int CSendPack::Pack(const CBlowfish& cipher, char* destination, uint16_t* outLength, unsigned capacity,
                    uint32_t trailer, int encipher) const {
    if (!destination || !outLength)
        return -1;
    // The overhead of 15 is 1+2 bytes before the payload and 2+1+1+4+4 after it, so a 20-byte
    // payload makes a 35-byte body.
    const int bodyLength = int(payload.size()) + kBodyOverhead;
    if (bodyLength > omg::kMaxBody)
        return -1;
    std::vector<char> body(static_cast<size_t>(bodyLength));
    // Demanding the exact length also catches a field added to WriteBody without adjusting
    // kBodyOverhead.
    if (WriteBody(*this, body.data(), bodyLength) != bodyLength)
        return -1;
    // The clear form carries no trailer, so that argument is ignored here.
    if (!encipher) {
        if (capacity < unsigned(bodyLength))
            return -1;
        std::memcpy(destination, body.data(), size_t(bodyLength));
        *outLength = uint16_t(bodyLength);
        return 1;
    }
    // Space for packet and trailer is checked before the cipher writes to destination, and the sum
    // must also fit the 16-bit outLength.
    const int packetSize = CBlowfish::PacketSize(bodyLength);
    if (packetSize < 0 || unsigned(packetSize) + kTrailerSize > capacity || packetSize + kTrailerSize > 0xFFFF)
        return -1;
    uint16_t packetLength = 0;
    if (cipher.EncryptPacket(body.data(), bodyLength, destination, &packetLength) != 1)
        return -1;
    PutLE32(destination + packetLength, trailer);
    *outLength = uint16_t(packetLength + kTrailerSize);
    return 1;
}

int CSendPack::Unpack(const CBlowfish& cipher, const char* source, unsigned length, uint32_t* trailer, int decipher) {
    if (!source || length > unsigned(omg::kMaxBody))
        return -1;
    const char* body = source;
    unsigned bodyLength = length;
    char clear[kMaxPacket];
    if (decipher) {
        // The shortest input is 12 bytes, one 8-byte cipher block plus the trailer, which also
        // keeps the subtraction from wrapping. The upper bound ties the packet to the size of
        // clear.
        if (length < kTrailerSize + 8 || length - kTrailerSize > unsigned(kMaxPacket))
            return -1;
        const unsigned packetLength = length - kTrailerSize;
        // The trailer is handed out before deciphering, so it may be set even when the call then
        // fails.
        if (trailer)
            *trailer = GetLE32(source + packetLength);
        uint16_t clearLength = 0;
        if (cipher.DecryptPacket(source, packetLength, clear, &clearLength) != 1)
            return -1;
        body = clear;
        bodyLength = clearLength;
    }

    CPackSerializer reader(body, int(bodyLength));
    uint8_t newLead = 0;
    uint16_t payloadLength = 0;
    // Three bytes are consumed here and 12 must follow the payload: a 35-byte body leaves 32, so P
    // may be at most 20.
    reader.Int(newLead).Int(payloadLength);
    // The payload length must leave room for the fields after it inside this body.
    if (reader.Failed() || reader.Short() || int(payloadLength) > reader.Remaining() - (kBodyOverhead - 3))
        return -1;
    std::vector<uint8_t> newPayload;
    reader.OwnedBytes(newPayload, payloadLength, payloadLength);
    uint16_t newSequence = 0;
    uint8_t newKind = 0;
    uint8_t newNeedReply = 0;
    uint32_t userLow = 0;
    uint32_t userHigh = 0;
    reader.Int(newSequence).Int(newKind).Int(newNeedReply).Int(userLow).Int(userHigh);
    if (reader.Failed() || reader.Short())
        return -1;
    lead = newLead;
    payload = std::move(newPayload);
    sequence = newSequence;
    kind = newKind;
    needReply = newNeedReply;
    // Joining unsigned halves restores negative ids too.
    userId = int64_t((uint64_t(userHigh) << 32) | userLow);
    return 1;
}

int PackGatewayDatagram(const CSendPack& record, const CBlowfish& cipher, char* destination, size_t capacity) {
    if (!destination || capacity < size_t(kOuterLengthSize))
        return -1;
    uint16_t recordLength = 0;
    // The cap keeps a very large capacity from being cut to a wrong value when narrowed to
    // unsigned.
    const size_t room = capacity - kOuterLengthSize;
    if (record.Pack(cipher, destination + kOuterLengthSize, &recordLength, unsigned(room > 0xFFFF ? 0xFFFF : room),
                    omg::kPackTrailer, 1) != 1)
        return -1;
    // The length is known only after Pack, which wrote two bytes further in; 300 (0x012C) is
    // stored as 2C 01.
    destination[0] = char(recordLength & 0xFF);
    destination[1] = char(recordLength >> 8);
    return kOuterLengthSize + recordLength;
}

bool ReadGatewayDatagram(const CBlowfish& cipher, const char* data, size_t length, CSendPack& record) {
    if (!data || length < size_t(kOuterLengthSize) || length > size_t(omg::kMaxRecvDatagram))
        return false;
    const unsigned outer = unsigned(uint8_t(data[0])) | (unsigned(uint8_t(data[1])) << 8);
    // Bytes after the outer record are tolerated, but a record longer than what arrived is not.
    if (outer > length - kOuterLengthSize || outer > unsigned(omg::kMaxOuterRecord))
        return false;
    CSendPack read;
    uint32_t trailer = 0;
    if (read.Unpack(cipher, data + kOuterLengthSize, outer, &trailer, 1) != 1)
        return false;
    // Fields are taken over one by one so that the caller's port, host and reply tracking stay as
    // they were.
    record.lead = read.lead;
    record.payload = std::move(read.payload);
    record.sequence = read.sequence;
    record.kind = read.kind;
    record.needReply = read.needReply;
    record.userId = read.userId;
    return true;
}
