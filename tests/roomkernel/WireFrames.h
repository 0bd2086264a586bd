// Frames built byte by byte from the wire layout, independently of the kernel's packers.
#pragma once

#include "tests/roomkernel/OpenSslReference.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace roomkernel_test {

using ByteVector = std::vector<uint8_t>;

// Low byte first: 0x0102 is appended as 02 01.
inline void AppendLe16(ByteVector& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Chat-room frame around `body`, enciphered with the standard cipher through the key rule.
inline ByteVector CrsFrame(const std::string& body, uint16_t sequence, const std::string& key = "Kom;7vaT") {
    ReferenceBlowfish cipher(key);
    ByteVector packet = cipher.Packet(body);
    ByteVector frame = {1, 2, 3};
    // The length counts only the enciphered packet and is written again at the end. Eight bytes
    // stand before the packet and five after it, so the 8-byte packet of "abc" makes a frame of 21
    // bytes.
    AppendLe16(frame, uint16_t(packet.size()));
    frame.push_back(1);
    AppendLe16(frame, sequence);
    frame.insert(frame.end(), packet.begin(), packet.end());
    frame.insert(frame.end(), {4, 5, 6});
    AppendLe16(frame, uint16_t(packet.size()));
    return frame;
}

// Cuts chat-room frames from a byte stream; returns the bodies and leaves the rest.
inline bool CutCrsFrames(ByteVector& stream, std::vector<std::string>* bodies, std::vector<uint16_t>* sequences = nullptr,
                         const std::string& key = "Kom;7vaT") {
    ReferenceBlowfish cipher(key);
    // 13 bytes are the framing alone. A frame that is not yet complete stays in the stream, so the
    // caller can append more bytes and call again.
    while (stream.size() >= 13) {
        if (stream[0] != 1 || stream[1] != 2 || stream[2] != 3)
            return false;
        const size_t length = stream[3] | stream[4] << 8;
        if (stream.size() < length + 13)
            break;
        if (stream[8 + length] != 4 || stream[9 + length] != 5 || stream[10 + length] != 6)
            return false;
        if ((stream[11 + length] | stream[12 + length] << 8) != int(length))
            return false;
        std::string body;
        if (!cipher.Open(ByteVector(stream.begin() + 8, stream.begin() + 8 + length), &body))
            return false;
        bodies->push_back(body);
        if (sequences)
            sequences->push_back(uint16_t(stream[6] | stream[7] << 8));
        // Erased only after every check has passed: on a false return the bad frame is still at
        // the front, and the bodies cut before it stay in the list.
        stream.erase(stream.begin(), stream.begin() + 13 + length);
    }
    return true;
}

inline ByteVector MpsFrame(const ByteVector& body) {
    // The length counts the whole frame, five bytes before the body and one after it, and goes
    // high byte first, unlike the chat-room frame. A 3-byte body gives n = 9. With 16 bits for n,
    // the body can have at most 65529 bytes.
    const size_t n = body.size() + 6;
    ByteVector frame(n, 0);
    frame[0] = 3;
    frame[1] = uint8_t(n >> 8);
    frame[2] = uint8_t(n);
    std::copy(body.begin(), body.end(), frame.begin() + 5);
    frame[n - 1] = 7;
    return frame;
}

inline bool CutMpsFrames(ByteVector& stream, std::vector<ByteVector>* bodies) {
    while (stream.size() >= 3) {
        if (stream[0] != 3)
            return false;
        const size_t n = size_t(stream[1]) << 8 | stream[2];
        // A smaller n could not hold the framing, and n = 0 would make the index n - 1 below wrap
        // around.
        if (n < 6)
            return false;
        if (stream.size() < n)
            break;
        if (stream[n - 1] != 7)
            return false;
        bodies->emplace_back(stream.begin() + 5, stream.begin() + n - 1);
        stream.erase(stream.begin(), stream.begin() + n);
    }
    return true;
}

}  // namespace roomkernel_test
