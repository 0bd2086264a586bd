// Frames of the chat-room and push connections: mark start and end and carry the length,
// so that whole frames can be cut out of a TCP byte stream.
//
// Chat room (little-endian), 13 bytes around the Blowfish packet of the body:
//   0  01 02 03        start marker
//   3  uint16 L        packet length
//   5  01
//   6  uint16          sequence number (per packer, from 0, wrapping)
//   8  L bytes         CBlowfish packet of the body
//   8+L 04 05 06       end marker
//   11+L uint16 L      packet length again
//
// Push (big-endian length), body in clear:
//   0  03
//   1  uint16 N        frame length = body + 6
//   3  uint16          reserved (0)
//   5  N-6 bytes       body
//   N-1 07
#pragma once

#include "RoomKernel/base/pack/Blowfish.h"

#include <atomic>
#include <cstdint>

constexpr int DEF_MAX_BUFFER_LEN = 2560;

class CNetPack {
public:
    // Unpack results: 1 a frame, 0 need more bytes, negative a broken stream.
    enum {
        kNeedMore = 0,
        kFrame = 1,
        kBodyTooLong = -1,      // Pack: body longer than the limit or the output
        kFrameTooLong = -2,     // Pack: frame does not fit the output
        kBadStart = -3,         // Unpack; Pack: cipher failure
        kBadLength = -4,        // Unpack: length field out of bounds
        kBadEnd = -5,
        kTrailerMismatch = -6,
        kDecipherFailed = -7,
    };

    CNetPack(int minimumBytes, int maximumBody) : m_minimumBytes(minimumBytes), m_maximumBody(maximumBody) {}
    virtual ~CNetPack() = default;
    virtual int CheckPack() { return 1; }
    // Frames `body` into `out` (capacity *outLength); returns the frame length and stores
    // it in *outLength, or a negative code with *outLength unchanged.
    virtual int Pack(const char* body, int bodyLength, char* out, int* outLength) = 0;
    // Cuts the first frame of `in`; on 1 the body is in `out` (capacity *outLength, at
    // least DEF_MAX_BUFFER_LEN) with its length in *outLength and *consumed frame bytes.
    virtual int Unpack(const char* in, int inLength, char* out, int* outLength, int* consumed) = 0;

    // Fewest buffered bytes worth offering to Unpack.
    int MinimumBytes() const { return m_minimumBytes; }
    int MaximumBody() const { return m_maximumBody; }

private:
    int m_minimumBytes;
    int m_maximumBody;
};

class CNetPackCRS : public CNetPack {
public:
    static constexpr int kOverhead = 13;

    CNetPackCRS();                                   // keyed with the default packet key
    CNetPackCRS(const char* key, int keyLength);
    int Pack(const char* body, int bodyLength, char* out, int* outLength) override;
    int Unpack(const char* in, int inLength, char* out, int* outLength, int* consumed) override;
    void SetNextSequence(uint16_t sequence) { m_sequence.store(sequence); }

private:
    std::atomic<uint16_t> m_sequence{0};
    CBlowfish m_cipher;
};

class CNetPackMPS : public CNetPack {
public:
    static constexpr int kOverhead = 6;

    CNetPackMPS();
    int Pack(const char* body, int bodyLength, char* out, int* outLength) override;
    int Unpack(const char* in, int inLength, char* out, int* outLength, int* consumed) override;
};
