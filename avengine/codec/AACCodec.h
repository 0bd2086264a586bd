// AAC over FDK-AAC. The decoder opens in raw mode with the AudioSpecificConfig that a
// temporary encoder produces for the stream's settings, and reopens for ADTS when the
// data start with an ADTS sync word. Payloads may carry the 8-byte "lg" frame header:
//
//   0: uint16 magic 0x676C ("lg")   2: uint16 AAC frame length   4: uint32 0   8: frame
#pragma once

#include "avengine/codec/Codec.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AvsAacDecoder;
struct AvsAacEncoder;

// Audio object type for the settings: 5 (HE-AAC) by default, 29 (HE-AAC v2) or 2 (LC)
// for stereo by sample rate and bit rate.
int AvsAacObjectType(int bitrate, int sampleRate, int channels);
// The AudioSpecificConfig a raw-mode encoder writes for these settings; empty on failure.
std::vector<uint8_t> AvsAacConfigFor(int bitrate, int sampleRate, int channels);

class CAACCodec : public CAudioCodec {
public:
    static constexpr uint16_t kMagic = 0x676C;
    static constexpr int kHeaderBytes = 8;

    CAACCodec();
    ~CAACCodec() override;

    int SetFormat(int bitrate, int sampleRate, int channels, int bits) override;
    int Open(int encode) override;
    int Close() override;
    // out receives 16-bit PCM; *outLen is its byte count.
    int Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int fill) override;
    int Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen) override;
    int GetFormat(int*, int*, int16_t*) override { return 0; }
    // Channels and rate of the last decoded block.
    int DecodedFormat(int* channels, int* sampleRate) override;

    int Bitrate() const { return bitrate_; }

private:
    std::unique_ptr<AvsAacDecoder> decoder_;
    std::unique_ptr<AvsAacEncoder> encoder_;
    int bitrate_ = 20000;
    int sampleRate_ = 44100;
    int channels_ = 2;
    int bits_ = 16;
};
