// Base of every engine codec and the seam through which streams get their decoders.
#pragma once

#include <cstdint>

class CCodec {
public:
    // Capability flag: decoding with no input repeats the current picture.
    static constexpr int kFlagConceal = 1;

    virtual ~CCodec() = default;
    virtual int Open(int encode) = 0;
    virtual int Close() = 0;
    // Returns 0 on failure. With no input a video codec answers its picture size.
    virtual int Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int fill) = 0;
    virtual int Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen) = 0;
    virtual int GetFormat(int* width, int* height, int16_t* bits)
    {
        (void)width;
        (void)height;
        (void)bits;
        return 0;
    }
    int GetFlags() const { return flags_; }

protected:
    int flags_ = 0;
};

class CAudioCodec : public CCodec {
public:
    virtual int SetFormat(int bitrate, int sampleRate, int channels, int bits)
    {
        (void)bitrate;
        (void)sampleRate;
        (void)channels;
        (void)bits;
        return 0;
    }
    // Channels and sample rate of the PCM last decoded; 0 when unknown.
    virtual int DecodedFormat(int* channels, int* sampleRate)
    {
        (void)channels;
        (void)sampleRate;
        return 0;
    }
};

// What a stream asks of its decoder: the engine codec code and the announced format.
struct AvsCodecRequest {
    int code;
    int kind;  // 0 audio, 1 video
    int width, height, bitCount;
    int kbps, sampleRate, channels, bits;
};

// Engine codec codes of the stream descriptions.
enum : int {
    kAvsCodecMp3 = 2, kAvsCodecG7221 = 6, kAvsCodecAac = 11, kAvsCodecOpus = 13,
    kAvsCodecMpeg4 = 1, kAvsCodecH263 = 3, kAvsCodecVcm = 4, kAvsCodecDivx = 5,
    kAvsCodecH264 = 10, kAvsCodecVp8 = 12, kAvsCodecX264 = 29,
};

// Makes the decoder for a stream, or null when the code cannot be decoded.
using AvsCodecFactory = CCodec* (*)(const AvsCodecRequest& request);
// The built-in decoders (AAC for code 11, H.264 for codes 29 and 10); those over FFmpeg and
// FDK-AAC come from the codec module (CodecModule.h).
CCodec* AvsCreateDefaultCodec(const AvsCodecRequest& request);
// Replaces the factory (tests install a pass-through codec); null restores the default.
void AvsSetCodecFactory(AvsCodecFactory factory);
CCodec* AvsCreateCodec(const AvsCodecRequest& request);
