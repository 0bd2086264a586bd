// Builds engine RTP packets (little-endian header fields) for tests.
#pragma once

#include <cstdint>
#include <algorithm>
#include <vector>

namespace avstest {

struct RtpFields {
    uint8_t payloadType = 0;
    bool marker = false;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    bool extension = false;
    uint16_t extensionKind = 0;  // for media: the frame's packet count, 0 = continuation
    uint8_t csrcCount = 0;
};

inline void PutLe(std::vector<uint8_t>& v, uint64_t x, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

inline std::vector<uint8_t> BuildRtp(const RtpFields& f, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> p;
    p.push_back(static_cast<uint8_t>(0x80 | (f.extension ? 0x10 : 0) | (f.csrcCount & 0x0F)));
    p.push_back(static_cast<uint8_t>((f.marker ? 0x80 : 0) | (f.payloadType & 0x7F)));
    PutLe(p, f.seq, 2);
    PutLe(p, f.timestamp, 4);
    PutLe(p, f.ssrc, 4);
    for (int i = 0; i < f.csrcCount; ++i)
        PutLe(p, 0, 4);
    if (f.extension) {
        PutLe(p, f.extensionKind, 2);
        PutLe(p, 0, 2);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Splits a frame into packets of at most maxPayload bytes; a frame of several packets
// carries its packet count in the first packet's extension and 0 in the others.
inline std::vector<std::vector<uint8_t>> Packetise(const std::vector<uint8_t>& frame, uint8_t pt, uint32_t ssrc,
                                                   uint16_t* seq, uint32_t ts, bool marker, size_t maxPayload = 960)
{
    std::vector<std::vector<uint8_t>> out;
    const size_t n = frame.empty() ? 1 : (frame.size() + maxPayload - 1) / maxPayload;
    for (size_t i = 0; i < n; ++i) {
        RtpFields f;
        f.payloadType = pt;
        f.seq = (*seq)++;
        f.timestamp = ts;
        f.ssrc = ssrc;
        f.marker = marker && i == 0;
        f.extension = n > 1;
        f.extensionKind = static_cast<uint16_t>(i == 0 ? n : 0);
        const size_t from = i * maxPayload;
        const size_t to = std::min(frame.size(), from + maxPayload);
        out.push_back(BuildRtp(f, std::vector<uint8_t>(frame.begin() + static_cast<long>(from), frame.begin() + static_cast<long>(to))));
    }
    return out;
}

}  // namespace avstest
