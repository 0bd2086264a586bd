/*
 * Builds and cuts the frames of two stream protocols, one with an enciphered body and numbered
 * frames, the other with the body in clear. Pack settles all sizes before it writes to the output.
 * Unpack looks only at the front of the input, asks for more while bytes are lacking, and sets the
 * consumed count only for a whole frame; the caller drops that many bytes before the next call.
 * Success overwrites *outLength, so it must be set back to the buffer's capacity each time.
 */
#include "RoomKernel/base/pack/NetPack.h"

#include <cstring>

namespace {

const uint8_t kCrsStart[3] = {0x01, 0x02, 0x03};
const uint8_t kCrsEnd[3] = {0x04, 0x05, 0x06};
constexpr uint8_t kMpsStart = 0x03;
constexpr uint8_t kMpsEnd = 0x07;

inline uint16_t LoadLe16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}
inline void StoreLe16(char* p, uint16_t v) {
    p[0] = char(v & 0xff);
    p[1] = char(v >> 8);
}

}  // namespace

CNetPackCRS::CNetPackCRS() : CNetPack(kOverhead, DEF_MAX_BUFFER_LEN) {}

CNetPackCRS::CNetPackCRS(const char* key, int keyLength)
    : CNetPack(kOverhead, DEF_MAX_BUFFER_LEN), m_cipher(key, keyLength) {}

int CNetPackCRS::Pack(const char* body, int bodyLength, char* out, int* outLength) {
    if (!out || !outLength || bodyLength < 0 || (bodyLength > 0 && !body))
        return kBodyTooLong;
    if (*outLength < bodyLength || bodyLength > DEF_MAX_BUFFER_LEN)
        return kBodyTooLong;
    // The enciphered packet is held to the same limit as the body: 2558 bytes fill a packet of
    // exactly 2560, while 2559 would need 2568 and are refused.
    const int packetLength = CBlowfish::PacketSize(bodyLength);
    if (packetLength < 0 || packetLength > DEF_MAX_BUFFER_LEN)
        return kBodyTooLong;
    char packet[DEF_MAX_BUFFER_LEN];
    uint16_t enciphered = 0;
    if (m_cipher.EncryptPacket(body, bodyLength, packet, &enciphered) != 1)
        return kBadStart;
    const int frameLength = packetLength + kOverhead;
    if (frameLength > *outLength)
        return kFrameTooLong;
    std::memcpy(out, kCrsStart, 3);
    StoreLe16(out + 3, uint16_t(packetLength));
    out[5] = 1;
    // The atomic increment gives threads packing at the same time different numbers. It comes
    // after every check, so a refused body uses up no number.
    StoreLe16(out + 6, m_sequence.fetch_add(1));
    std::memcpy(out + 8, packet, packetLength);
    std::memcpy(out + 8 + packetLength, kCrsEnd, 3);
    StoreLe16(out + 11 + packetLength, uint16_t(packetLength));
    *outLength = frameLength;
    return frameLength;
}

int CNetPackCRS::Unpack(const char* in, int inLength, char* out, int* outLength, int* consumed) {
    if (!in || inLength <= 0 || !out || !outLength || !consumed)
        return kNeedMore;
    // The header is checked as soon as its bytes are there, so a broken stream is noticed
    // without waiting for a frame that will never complete.
    const int markerBytes = inLength < 3 ? inLength : 3;
    if (std::memcmp(in, kCrsStart, markerBytes) != 0)
        return kBadStart;
    if (inLength < 5)
        return kNeedMore;
    const int packetLength = LoadLe16(in + 3);
    // The output must have room for the packet, not just the body: a 6-byte body needs a capacity
    // of 8. Testing this before waiting for the rest reports a bad length at once.
    if (packetLength > *outLength || packetLength > DEF_MAX_BUFFER_LEN)
        return kBadLength;
    if (inLength < packetLength + kOverhead)
        return kNeedMore;
    const char* packet = in + 8;
    uint16_t bodyLength = 0;
    char body[DEF_MAX_BUFFER_LEN];
    // Deciphers into a local array, so the caller's buffer and length stay untouched if this or a
    // later check fails. A packet length of 0, or one that is no multiple of 8, ends here.
    if (m_cipher.DecryptPacket(packet, unsigned(packetLength), body, &bodyLength) != 1)
        return kDecipherFailed;
    if (std::memcmp(in + 8 + packetLength, kCrsEnd, 3) != 0)
        return kBadEnd;
    if (LoadLe16(in + 11 + packetLength) != packetLength)
        return kTrailerMismatch;
    std::memcpy(out, body, bodyLength);
    *outLength = bodyLength;
    *consumed = packetLength + kOverhead;
    return kFrame;
}

CNetPackMPS::CNetPackMPS() : CNetPack(kOverhead, DEF_MAX_BUFFER_LEN) {}

int CNetPackMPS::Pack(const char* body, int bodyLength, char* out, int* outLength) {
    if (!out || !outLength || bodyLength < 0 || (bodyLength > 0 && !body))
        return kBodyTooLong;
    if (*outLength < bodyLength || bodyLength > DEF_MAX_BUFFER_LEN)
        return kBodyTooLong;
    const int frameLength = bodyLength + kOverhead;
    if (frameLength > *outLength)
        return kFrameTooLong;
    out[0] = char(kMpsStart);
    // The high byte goes first, unlike in the CRS frame: a body of 300 makes a frame of 306, sent
    // as 01 32.
    out[1] = char(frameLength >> 8);
    out[2] = char(frameLength & 0xff);
    out[3] = 0;
    out[4] = 0;
    if (bodyLength > 0)
        std::memcpy(out + 5, body, bodyLength);
    out[frameLength - 1] = char(kMpsEnd);
    *outLength = frameLength;
    return frameLength;
}

int CNetPackMPS::Unpack(const char* in, int inLength, char* out, int* outLength, int* consumed) {
    if (!in || inLength <= 0 || !out || !outLength || !consumed)
        return kNeedMore;
    if (uint8_t(in[0]) != kMpsStart)
        return kBadStart;
    if (inLength < 3)
        return kNeedMore;
    const int frameLength = int(uint8_t(in[1])) << 8 | uint8_t(in[2]);
    const int bodyLength = frameLength - kOverhead;
    // The field counts the whole frame, so 7 means one body byte. A value below 6 would make
    // bodyLength negative and is turned away before any copy.
    if (frameLength < kOverhead || bodyLength > DEF_MAX_BUFFER_LEN || bodyLength > *outLength)
        return kBadLength;
    // Waiting is right only after the bounds check, since a length that can never be accepted
    // would otherwise stall the stream.
    if (frameLength > inLength)
        return kNeedMore;
    if (uint8_t(in[frameLength - 1]) != kMpsEnd)
        return kBadEnd;
    if (bodyLength > 0)
        std::memcpy(out, in + 5, bodyLength);
    *outLength = bodyLength;
    *consumed = frameLength;
    return kFrame;
}
