// The engine's decoders on received frames: H.264 access units through CX264CodecNew (its
// copy that leaves out repeated parameter sets, then FFmpeg and the RGB24 conversion) and
// AAC frames through CAACCodec (the "lg" header, ADTS detection, FDK-AAC).
//
// Input: a selector byte (bit 0: 0 H.264, 1 AAC; for AAC bits 1-3 the channel count 1-6
// and bit 4 the rate, 44.1 or 48 kHz), then frames back to back, each a big-endian uint16
// length and its bytes (a length past the input takes what is left).
#include "avengine/codec/AACCodec.h"
#include "avengine/codec/X264CodecNew.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 1; at + 2 <= size && frames.size() < 64;) {
        size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        frames.emplace_back(data + at, data + at + length);
        at += length;
    }
    if ((selector & 1) == 0) {
        CX264CodecNew codec;
        codec.SetFormat(64, 64, 24);
        if (codec.Open(0) != 1)
            return 0;
        std::vector<uint8_t> rgb(64 * 64 * 3);
        for (const auto& frame : frames) {
            int length = 0;
            if (codec.Decode(frame.data(), static_cast<int>(frame.size()), rgb.data(), static_cast<int>(rgb.size()),
                             &length, 1) == 1 &&
                length > static_cast<int>(rgb.size()))
                std::abort();
            int width = 0, height = 0;
            codec.GetFormat(&width, &height, nullptr);
            if (width > 0 && height > 0 && static_cast<size_t>(width) * static_cast<size_t>(height) <= (1u << 22))
                rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        }
        return 0;
    }
    CAACCodec codec;
    const int channels = 1 + (selector >> 1) % 6;
    codec.SetFormat(64, (selector & 0x10) ? 48000 : 44100, channels, 16);
    if (codec.Open(0) != 1)
        return 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Room for one frame of every kind, and on every third frame too little.
        const int capacity = i % 3 == 2 ? 4000 : 16384;
        std::vector<uint8_t> pcm(static_cast<size_t>(capacity));
        int length = 0;
        if (codec.Decode(frames[i].data(), static_cast<int>(frames[i].size()), pcm.data(), capacity, &length, 1) == 1 &&
            (length < 0 || length > capacity))
            std::abort();
    }
    return 0;
}
