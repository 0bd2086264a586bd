/*
 * Turns RTMP message bodies into pictures and PCM through FFmpeg and the FDK. Both decoders follow
 * one order: Open takes the sequence header and begins with Close, so an object can be opened
 * again, and Decode then takes data packets and leaves its result in a member buffer behind the
 * getters. For video, Decode rewrites the NAL units to start-code form and SendAndConvert decodes,
 * converts and flips them. FFmpeg contexts are opened and freed under one process-wide lock, which
 * the audio decoder does not take.
 */
#include "avengine/rtmp/RtmpDecoders.h"

#include "RoomKernel/base/KernelConsole.h"

#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <fdk-aac/aacdecoder_lib.h>
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

// Codec creation is serialised across the process.
std::mutex& CodecCreationLock()
{
    // Built on first use; the language makes sure that racing first calls construct it once.
    static std::mutex lock;
    return lock;
}

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Video body: frame type and codec, packet type, composition time (3 bytes), then data.
constexpr size_t kVideoBodyHeader = 5;
// Audio body: sound format byte, packet type, then data.
constexpr size_t kAudioBodyHeader = 2;

}  // namespace

// ---- CRtmpVideoDecoder ----

bool CRtmpVideoDecoder::Open(const uint8_t* body, size_t size, RtmpVideoInfo* info)
{
    Close();
    RtmpAvcConfig config;
    if (!body || size <= kVideoBodyHeader || !RtmpParseAvcConfig(body + kVideoBodyHeader, size - kVideoBodyHeader, &config)) {
        std::fprintf(stderr, "rtmp: video sequence header not understood\n");
        return false;
    }
    // Decode needs this for each packet, since the packets do not state the width of their own
    // length prefixes.
    lengthSize_ = config.lengthSize;
    // The parameter sets go to the decoder in start-code form ahead of the first picture.
    std::vector<uint8_t> parameterSets;
    // SPS come first because a PPS refers to one. A 20-byte SPS and a 4-byte PPS give 4 + 20 + 4 +
    // 4 = 32 bytes.
    for (const auto* sets : {&config.sps, &config.pps})
        for (const auto& set : *sets) {
            parameterSets.insert(parameterSets.end(), kStartCode, kStartCode + 4);
            parameterSets.insert(parameterSets.end(), set.begin(), set.end());
        }
    {
        std::lock_guard<std::mutex> lock(CodecCreationLock());
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!context_)
            return false;
        // A starting size. It ends up in info when the SPS cannot be read and the codec has set no
        // other size.
        context_->width = 320;
        context_->height = 240;
        // One thread and the low-delay flag keep pictures from being held back; frame threading
        // would add delay with each extra thread.
        context_->thread_count = 1;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // FFmpeg's bit readers may run past the end of extradata, so zeroed padding has to follow
        // the data. The buffer must come from the av_malloc family because the context frees it.
        context_->extradata = static_cast<uint8_t*>(av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context_->extradata) {
            std::memcpy(context_->extradata, parameterSets.data(), parameterSets.size());
            context_->extradata_size = static_cast<int>(parameterSets.size());
        }
        if (!context_->extradata || avcodec_open2(context_, codec, nullptr) < 0) {
            Close();
            return false;
        }
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
        Close();
        return false;
    }
    // The decoder learns the picture size only from the first slice; the parameter set
    // announces it now.
    int width = 0, height = 0;
    if (!RtmpSpsPictureSize(config.sps[0].data(), config.sps[0].size(), &width, &height)) {
        width = context_->width;
        height = context_->height;
    }
    if (info) {
        info->width = width;
        info->height = height;
        info->word12 = 12;
        info->word10 = 10;
    }
    return true;
}

bool CRtmpVideoDecoder::Decode(const uint8_t* body, size_t size)
{
    // Packet type 1 marks NAL units. A sequence header (0) or an end of sequence (2) is refused,
    // as is any packet while no context exists.
    if (!context_ || !body || size <= kVideoBodyHeader || body[1] != 1)
        return false;
    if (!RtmpNalUnitsToAnnexB(body + kVideoBodyHeader, size - kVideoBodyHeader, lengthSize_, &annexB_)) {
        std::fprintf(stderr, "rtmp: video packet of %zu bytes has a NAL unit length past its end\n", size);
        return false;
    }
    return SendAndConvert(annexB_);
}

bool CRtmpVideoDecoder::SendAndConvert(const std::vector<uint8_t>& annexB)
{
    // The new packet has a padded, reference-counted buffer. avcodec_send_packet keeps what it
    // needs, so the packet is unreferenced right after and packet_ serves again for the next call.
    if (av_new_packet(packet_, static_cast<int>(annexB.size())) < 0)
        return false;
    std::memcpy(packet_->data, annexB.data(), annexB.size());
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0)
        return false;
    bool produced = false;
    // Draining until no frame is left keeps the decoder ready for the next send, which could
    // otherwise be refused with EAGAIN. When one packet yields several pictures, the last one
    // stays in picture_. Each receive call first drops the frame's old contents, so the early
    // continues need no cleanup.
    while (avcodec_receive_frame(context_, frame_) == 0) {
        const int w = frame_->width;
        const int h = frame_->height;
        if (w <= 0 || h <= 0)
            continue;
        // The scaler converts the pixel format and keeps the size. It is bound to one size and
        // source format, so a change in mid-stream rebuilds it.
        if (!scaler_ || w != width_ || h != height_ || frame_->format != scalerFormat_) {
            sws_freeContext(scaler_);
            int flags = SWS_FAST_BILINEAR;
            // 1280x720 divides by 8 both ways and stays on the fast path; 1366x768 leaves 1366 % 8
            // = 6 and gets accurate rounding.
            if (w % 8 || h % 8)
                flags |= SWS_ACCURATE_RND;
            scaler_ = sws_getContext(w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_RGB24, flags,
                                     nullptr, nullptr, nullptr);
            width_ = w;
            height_ = h;
            scalerFormat_ = frame_->format;
        }
        // This frame is dropped, and the null scaler makes the next frame try again.
        if (!scaler_)
            continue;
        // The picture is written bottom row first: the destination starts at the last row
        // and steps backwards.
        picture_.resize(static_cast<size_t>(w) * h * 3);
        // For 4x3 pixels a row is 12 bytes: the first source row goes to offset 24, the next to
        // 12, the last to 0. Rows are packed without alignment, so a width of 3 gives 9-byte rows.
        uint8_t* dst[4] = {picture_.data() + static_cast<size_t>(h - 1) * w * 3, nullptr, nullptr, nullptr};
        int dstStride[4] = {-w * 3, 0, 0, 0};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, dst, dstStride);
        produced = true;
    }
    return produced;
}

void CRtmpVideoDecoder::Close()
{
    if (context_) {
        std::lock_guard<std::mutex> lock(CodecCreationLock());
        avcodec_free_context(&context_);
    }
    // These calls accept null, so Close can run on a decoder that was never opened or is already
    // closed.
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    width_ = height_ = 0;
    scalerFormat_ = -1;
}

// ---- CRtmpAudioDecoder ----

bool CRtmpAudioDecoder::Open(const uint8_t* body, size_t size, int32_t bitrate, RtmpAudioInfo* info)
{
    Close();
    KernelDebug("audioBitRate: %d", bitrate);
    // A value below 1000 is taken as kbit/s: 64 becomes 64000. The info record keeps 16 bits, so
    // 128000 is stored there as 128000 - 65536 = 62464.
    if (bitrate < 1000)
        bitrate *= 1000;
    RtmpAudioConfig config;
    if (!body || size <= kAudioBodyHeader ||
        !RtmpParseAudioConfig(body + kAudioBodyHeader, size - kAudioBodyHeader, &config)) {
        std::fprintf(stderr, "rtmp: audio sequence header not understood\n");
        return false;
    }
    // Raw transport means the packets carry no header of their own, so the decoder learns the
    // format from the configuration passed below. The 1 is the number of layers.
    decoder_ = aacDecoder_Open(TT_MP4_RAW, 1);
    if (!decoder_) {
        std::fprintf(stderr, "aacDecoder_Open failed\n");
        return false;
    }
    UCHAR* asc = const_cast<UCHAR*>(body + kAudioBodyHeader);
    UINT ascSize = static_cast<UINT>(size - kAudioBodyHeader);
    const AAC_DECODER_ERROR error = aacDecoder_ConfigRaw(decoder_, &asc, &ascSize);
    if (error != AAC_DEC_OK) {
        std::fprintf(stderr, "aacDecoder_ConfigRaw failed, error code: %d\n", static_cast<int>(error));
        Close();
        return false;
    }
    // Parametric stereo carries two channels in a mono core.
    channels_ = config.objectType == 29 ? 2 : config.channelConfig;
    sampleRate_ = config.outputRate;
    // A channel configuration of 0 leaves the layout to the stream itself, so no limit is set
    // then.
    if (channels_ > 0)
        aacDecoder_SetParam(decoder_, AAC_PCM_MAX_OUTPUT_CHANNELS, channels_);
    if (info) {
        info->channels = static_cast<uint8_t>(channels_);
        info->bitrate = static_cast<uint16_t>(bitrate);
        info->sampleRate = sampleRate_;
        info->bits = 16;
    }
    return true;
}

bool CRtmpAudioDecoder::Decode(const uint8_t* body, size_t size)
{
    // Cleared first, so that a failed call leaves PcmBytes at 0 and not at the previous frame's
    // length.
    pcmBytes_ = 0;
    if (!decoder_ || !body || size <= kAudioBodyHeader)
        return false;
    UCHAR* data = const_cast<UCHAR*>(body + kAudioBodyHeader);
    UINT length = static_cast<UINT>(size - kAudioBodyHeader);
    UINT valid = length;
    AAC_DECODER_ERROR error = aacDecoder_Fill(decoder_, &data, &length, &valid);
    if (error != AAC_DEC_OK) {
        std::fprintf(stderr, "aacDecoder_Fill failed, error code: %d\n", static_cast<int>(error));
        return false;
    }
    // The buffer size is given in samples over all channels, not in bytes.
    error = aacDecoder_DecodeFrame(decoder_, pcm_.data(), kMaxSamples, 0);
    if (error != AAC_DEC_OK) {
        std::fprintf(stderr, "aacDecoder_DecodeFrame failed, error code: %d\n", static_cast<int>(error));
        return false;
    }
    const CStreamInfo* stream = aacDecoder_GetStreamInfo(decoder_);
    // 1024 stereo samples make 2048 values, or 4096 bytes; 2048 stereo samples fill the 4096-value
    // buffer exactly.
    if (!stream || stream->frameSize <= 0 || stream->numChannels <= 0 ||
        stream->frameSize * stream->numChannels > kMaxSamples)
        return false;
    // The decoded stream overrides what Open took from the header, so the getters describe the
    // current PCM.
    channels_ = stream->numChannels;
    sampleRate_ = stream->sampleRate;
    pcmBytes_ = stream->frameSize * stream->numChannels * 2;
    return true;
}

void CRtmpAudioDecoder::Close()
{
    if (decoder_) {
        aacDecoder_Close(decoder_);
        decoder_ = nullptr;
    }
    pcmBytes_ = 0;
}
