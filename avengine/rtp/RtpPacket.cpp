/*
 * Keeps one RTP datagram in a byte vector that may be longer than the packet, so the used length
 * is always the header length read from the bytes plus payloadLength_. Assign checks a received
 * datagram's announced header once, and the length and payload accessors rely on that check. The
 * editing methods move the payload whenever the header changes size.
 */
#include "avengine/rtp/RtpPacket.h"

#include <algorithm>
#include <cstring>

CRtpPacket::CRtpPacket(int payloadCapacity)
    : bytes_(static_cast<size_t>(std::max(payloadCapacity, 0)) + kRtpFixedHeader, 0)
{
    bytes_[0] = 0x80;
}

CRtpPacket::CRtpPacket(const CRtpPacket& other) = default;

CRtpPacket& CRtpPacket::operator=(const CRtpPacket& other)
{
    if (this == &other)
        return *this;
    // Grows only for what the other packet holds, so ring slots keep their size.
    const size_t n = static_cast<size_t>(other.TotalLength());
    if (bytes_.size() < n)
        bytes_.resize(n);
    std::memcpy(bytes_.data(), other.bytes_.data(), n);
    payloadLength_ = other.payloadLength_;
    return *this;
}

bool CRtpPacket::HeaderLengthOf(const uint8_t* data, size_t size, size_t* headerLength)
{
    if (!data || size < kRtpFixedHeader)
        return false;
    // With two CSRC entries and a 4-byte extension the header is 12 + 8 + 4 + 4 = 28 bytes; the
    // extension's own 4 bytes must be present before its length field is read.
    size_t len = kRtpFixedHeader + 4 * static_cast<size_t>(data[0] & 0x0F);
    if (data[0] & 0x10) {
        if (len + 4 > size)
            return false;
        len += 4 + static_cast<size_t>(data[len + 2] | (data[len + 3] << 8));
    }
    if (len > size)
        return false;
    *headerLength = len;
    return true;
}

bool CRtpPacket::Assign(const uint8_t* data, size_t size)
{
    size_t header = 0;
    if (!HeaderLengthOf(data, size, &header))
        return false;
    if (bytes_.size() < size)
        bytes_.resize(size);
    std::memcpy(bytes_.data(), data, size);
    payloadLength_ = static_cast<int>(size - header);
    return true;
}

int CRtpPacket::HeaderLength() const
{
    size_t len = extOffset();
    if (Extension())
        len += 4 + rd16(len + 2);
    return static_cast<int>(len);
}

void CRtpPacket::SetPayloadLength(int n)
{
    if (n < 0)
        n = 0;
    // The header length comes from the current bytes, so CSRC count and extension must be set
    // before the payload is sized.
    const size_t need = static_cast<size_t>(HeaderLength()) + static_cast<size_t>(n);
    if (need > bytes_.size())
        bytes_.resize(need);
    payloadLength_ = n;
}

void CRtpPacket::SetExtension(bool on)
{
    if (on == Extension())
        return;
    const size_t at = extOffset();
    if (on) {
        // Make room for the 4-byte extension header in front of the payload.
        if (bytes_.size() < static_cast<size_t>(TotalLength()) + 4)
            bytes_.resize(static_cast<size_t>(TotalLength()) + 4);
        // Old and new payload ranges overlap, hence memmove, and the move must come before the
        // zeroing, which would otherwise overwrite payload.
        std::memmove(bytes_.data() + at + 4, bytes_.data() + at, static_cast<size_t>(payloadLength_));
        std::memset(bytes_.data() + at, 0, 4);
        setBit(0, 0x10, true);
    } else {
        const size_t ext = 4 + rd16(at + 2);
        std::memmove(bytes_.data() + at, bytes_.data() + at + ext, static_cast<size_t>(payloadLength_));
        setBit(0, 0x10, false);
    }
}

void CRtpPacket::SetExtensionKind(uint16_t k)
{
    if (!Extension())
        SetExtension(true);
    const size_t at = extOffset();
    const uint16_t oldLength = rd16(at + 2);
    // Extension bytes already present are dropped by pulling the payload up to the 4-byte
    // extension header.
    if (oldLength) {
        std::memmove(bytes_.data() + at + 4, bytes_.data() + at + 4 + oldLength, static_cast<size_t>(payloadLength_));
    }
    wr16(at, k);
    wr16(at + 2, 0);
}
