// The player's decoders over FFmpeg and FDK-AAC, built into the codec module.
#pragma once

#include "avengine/rtmp/RtmpCodecs.h"

// Declares the two decoder classes and merely names the library types, so that includers need no
// FFmpeg or FDK headers. Each object owns raw library handles, which Open creates and Close
// releases; copying is therefore deleted and the destructors call Close. Results stay in member
// buffers that later decodes overwrite.
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct AAC_DECODER_INSTANCE;

class CRtmpVideoDecoder final : public RtmpVideoDecoder {
public:
    CRtmpVideoDecoder() = default;
    ~CRtmpVideoDecoder() override { Close(); }
    CRtmpVideoDecoder(const CRtmpVideoDecoder&) = delete;
    CRtmpVideoDecoder& operator=(const CRtmpVideoDecoder&) = delete;

    bool Open(const uint8_t* body, size_t size, RtmpVideoInfo* info) override;
    bool Decode(const uint8_t* body, size_t size) override;
    void Close() override;

    // A caller that needs the picture beyond the next Decode must copy it.
    const std::vector<uint8_t>& Picture() const override { return picture_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

private:
    bool SendAndConvert(const std::vector<uint8_t>& annexB);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int lengthSize_ = 4;
    // Size of the last converted picture, 0 until there is one; the size found by Open goes to its
    // info argument alone.
    int width_ = 0;
    int height_ = 0;
    int scalerFormat_ = -1;
    std::vector<uint8_t> annexB_;
    std::vector<uint8_t> picture_;
};

class CRtmpAudioDecoder final : public RtmpAudioDecoder {
public:
    CRtmpAudioDecoder() = default;
    ~CRtmpAudioDecoder() override { Close(); }
    CRtmpAudioDecoder(const CRtmpAudioDecoder&) = delete;
    CRtmpAudioDecoder& operator=(const CRtmpAudioDecoder&) = delete;

    bool Open(const uint8_t* body, size_t size, int32_t bitrate, RtmpAudioInfo* info) override;
    bool Decode(const uint8_t* body, size_t size) override;
    void Close() override;

    const int16_t* Pcm() const override { return pcm_.data(); }
    int PcmBytes() const override { return pcmBytes_; }
    int channels() const override { return channels_; }
    int sampleRate() const override { return sampleRate_; }

private:
    AAC_DECODER_INSTANCE* decoder_ = nullptr;
    // Parentheses matter here: braces would make a vector holding the single value 4096.
    std::vector<int16_t> pcm_ = std::vector<int16_t>(kMaxSamples);
    int pcmBytes_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
};
