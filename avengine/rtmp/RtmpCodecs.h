// The player's decoders: H.264 (FFmpeg) to bottom-up RGB24 and AAC (FDK-AAC) to 16-bit PCM,
// each opened from its stream's own sequence header, and the parsing of those headers.
#pragma once

#include "avengine/rtmp/RtmpPlayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The AVC decoder configuration record of a video sequence header (body from byte 5).
struct RtmpAvcConfig {
    int lengthSize = 4;  // bytes of each NAL unit's length prefix
    std::vector<std::vector<uint8_t>> sps;
    std::vector<std::vector<uint8_t>> pps;
};
bool RtmpParseAvcConfig(const uint8_t* data, size_t size, RtmpAvcConfig* out);
// The picture size a sequence parameter set NAL unit (with its header byte) announces,
// cropping applied; false when it cannot be read.
bool RtmpSpsPictureSize(const uint8_t* nal, size_t size, int* width, int* height);
// Length-prefixed NAL units to start-code form; false when a length runs past the data.
bool RtmpNalUnitsToAnnexB(const uint8_t* data, size_t size, int lengthSize, std::vector<uint8_t>* out);

// The parts of an AudioSpecificConfig the player reports.
struct RtmpAudioConfig {
    int objectType = 0;
    int sampleRate = 0;        // core rate
    int channelConfig = 0;
    int outputRate = 0;        // with SBR, the extension rate
};
bool RtmpParseAudioConfig(const uint8_t* data, size_t size, RtmpAudioConfig* out);

// The decoders live in the codec module (avengine/codec/CodecModule.h), loaded on the first
// one made.
class RtmpVideoDecoder {
public:
    virtual ~RtmpVideoDecoder() = default;
    // Opens from a sequence header's whole body and fills info with the picture size.
    virtual bool Open(const uint8_t* body, size_t size, RtmpVideoInfo* info) = 0;
    // Decodes one video packet's whole body; true when it produced a picture.
    virtual bool Decode(const uint8_t* body, size_t size) = 0;
    virtual void Close() = 0;

    virtual const std::vector<uint8_t>& Picture() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

class RtmpAudioDecoder {
public:
    static constexpr int kMaxSamples = 4096;

    virtual ~RtmpAudioDecoder() = default;
    // Opens from a sequence header's whole body (its AudioSpecificConfig from byte 2);
    // bitrate (kbit/s below 1000) goes into the info record only.
    virtual bool Open(const uint8_t* body, size_t size, int32_t bitrate, RtmpAudioInfo* info) = 0;
    // Decodes one audio packet's whole body (the raw frame from byte 2).
    virtual bool Decode(const uint8_t* body, size_t size) = 0;
    virtual void Close() = 0;

    virtual const int16_t* Pcm() const = 0;
    virtual int PcmBytes() const = 0;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
};

// New decoders; null when the codec module cannot be loaded.
std::unique_ptr<RtmpVideoDecoder> RtmpMakeVideoDecoder();
std::unique_ptr<RtmpAudioDecoder> RtmpMakeAudioDecoder();
