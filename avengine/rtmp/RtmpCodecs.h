// The player's decoders: H.264 (FFmpeg) to bottom-up RGB24 and AAC (FDK-AAC) to 16-bit PCM,
// each opened from its stream's own sequence header.
#pragma once

#include "avengine/rtmp/RtmpPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct AAC_DECODER_INSTANCE;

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

class RtmpVideoDecoder {
public:
    RtmpVideoDecoder() = default;
    ~RtmpVideoDecoder() { Close(); }
    RtmpVideoDecoder(const RtmpVideoDecoder&) = delete;
    RtmpVideoDecoder& operator=(const RtmpVideoDecoder&) = delete;

    // Opens from a sequence header's whole body and fills info with the picture size.
    bool Open(const uint8_t* body, size_t size, RtmpVideoInfo* info);
    // Decodes one video packet's whole body; true when it produced a picture.
    bool Decode(const uint8_t* body, size_t size);
    void Close();

    const std::vector<uint8_t>& Picture() const { return picture_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    bool SendAndConvert(const std::vector<uint8_t>& annexB);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int lengthSize_ = 4;
    int width_ = 0;
    int height_ = 0;
    int scalerFormat_ = -1;
    std::vector<uint8_t> annexB_;
    std::vector<uint8_t> picture_;
};

class RtmpAudioDecoder {
public:
    static constexpr int kMaxSamples = 4096;

    RtmpAudioDecoder() = default;
    ~RtmpAudioDecoder() { Close(); }
    RtmpAudioDecoder(const RtmpAudioDecoder&) = delete;
    RtmpAudioDecoder& operator=(const RtmpAudioDecoder&) = delete;

    // Opens from a sequence header's whole body (its AudioSpecificConfig from byte 2);
    // bitrate (kbit/s below 1000) goes into the info record only.
    bool Open(const uint8_t* body, size_t size, int32_t bitrate, RtmpAudioInfo* info);
    // Decodes one audio packet's whole body (the raw frame from byte 2).
    bool Decode(const uint8_t* body, size_t size);
    void Close();

    const int16_t* Pcm() const { return pcm_.data(); }
    int PcmBytes() const { return pcmBytes_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }

private:
    AAC_DECODER_INSTANCE* decoder_ = nullptr;
    std::vector<int16_t> pcm_ = std::vector<int16_t>(kMaxSamples);
    int pcmBytes_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
};
