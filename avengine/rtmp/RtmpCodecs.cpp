#include "avengine/rtmp/RtmpCodecs.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/base/ByteKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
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
    static std::mutex lock;
    return lock;
}

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Video body: frame type and codec, packet type, composition time (3 bytes), then data.
constexpr size_t kVideoBodyHeader = 5;
// Audio body: sound format byte, packet type, then data.
constexpr size_t kAudioBodyHeader = 2;

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    // Exp-Golomb codes of H.264 parameter sets.
    bool Ue(uint32_t* out)
    {
        int zeros = 0;
        uint32_t bit = 0;
        while (Read(1, &bit) && bit == 0)
            if (++zeros > 31)
                return false;
        if (bit != 1)
            return false;
        uint32_t rest = 0;
        if (!Read(zeros, &rest))
            return false;
        *out = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
        return true;
    }
    bool Se(int32_t* out)
    {
        uint32_t v = 0;
        if (!Ue(&v))
            return false;
        *out = v & 1 ? static_cast<int32_t>((v + 1) / 2) : -static_cast<int32_t>(v / 2);
        return true;
    }
    bool Read(int n, uint32_t* out)
    {
        if (n < 0 || n > 32 || pos_ + static_cast<size_t>(n) > bits_)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_)
            v = (v << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        *out = v;
        return true;
    }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
};

bool ReadObjectType(BitReader& r, uint32_t* type)
{
    if (!r.Read(5, type))
        return false;
    if (*type == 31) {
        uint32_t extension = 0;
        if (!r.Read(6, &extension))
            return false;
        *type = 32 + extension;
    }
    return true;
}

bool ReadRate(BitReader& r, int* rate)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                 16000, 12000, 11025, 8000, 7350};
    uint32_t index = 0;
    if (!r.Read(4, &index))
        return false;
    if (index == 15) {
        uint32_t explicitRate = 0;
        if (!r.Read(24, &explicitRate))
            return false;
        *rate = static_cast<int>(explicitRate);
        return true;
    }
    if (index >= sizeof kRates / sizeof kRates[0])
        return false;
    *rate = kRates[index];
    return true;
}

}  // namespace

bool RtmpParseAvcConfig(const uint8_t* data, size_t size, RtmpAvcConfig* out)
{
    // version, profile, compatibility, level, 6 bits reserved + length size - 1,
    // 3 bits reserved + SPS count, SPS (uint16 length, bytes)..., PPS count, PPS...
    AvsBeReader r(data, size);
    uint8_t version = 0, lengthByte = 0, spsCount = 0, ppsCount = 0;
    r.u8(version);
    r.skip(3);
    r.u8(lengthByte);
    r.u8(spsCount);
    if (!r.ok() || version != 1)
        return false;
    RtmpAvcConfig config;
    config.lengthSize = (lengthByte & 3) + 1;
    if (config.lengthSize == 3)
        return false;
    auto readSets = [&](int count, std::vector<std::vector<uint8_t>>* sets) {
        for (int i = 0; i < count; ++i) {
            uint16_t length = 0;
            if (!r.u16(length) || length == 0 || length > r.remaining())
                return false;
            sets->emplace_back(r.cursor(), r.cursor() + length);
            r.skip(length);
        }
        return true;
    };
    if (!readSets(spsCount & 0x1F, &config.sps) || !r.u8(ppsCount) || !readSets(ppsCount, &config.pps) ||
        config.sps.empty() || config.pps.empty())
        return false;
    *out = std::move(config);
    return true;
}

bool RtmpSpsPictureSize(const uint8_t* nal, size_t size, int* width, int* height)
{
    if (!nal || size < 4 || (nal[0] & 0x1F) != 7)
        return false;
    // Without emulation-prevention bytes (00 00 03 -> 00 00).
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size);
    for (size_t i = 1; i < size; ++i) {
        if (i >= 3 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0 && rbsp.size() >= 2 &&
            rbsp[rbsp.size() - 1] == 0 && rbsp[rbsp.size() - 2] == 0)
            continue;
        rbsp.push_back(nal[i]);
    }
    BitReader r(rbsp.data(), rbsp.size());
    uint32_t profile = 0, skip = 0, chroma = 1, separatePlanes = 0, v = 0;
    int32_t s = 0;
    if (!r.Read(8, &profile) || !r.Read(16, &skip) || !r.Ue(&v))
        return false;
    static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        uint32_t scaling = 0;
        if (!r.Ue(&chroma) || chroma > 3 || (chroma == 3 && !r.Read(1, &separatePlanes)) || !r.Ue(&v) || !r.Ue(&v) ||
            !r.Read(1, &v) || !r.Read(1, &scaling))
            return false;
        for (int list = 0; scaling && list < (chroma != 3 ? 8 : 12); ++list) {
            uint32_t present = 0;
            if (!r.Read(1, &present))
                return false;
            int last = 8, next = 8;
            for (int j = 0; present && j < (list < 6 ? 16 : 64); ++j) {
                if (next != 0) {
                    if (!r.Se(&s) || s < -128 || s > 127)  // delta_scale's range
                        return false;
                    next = (last + s + 256) % 256;
                }
                last = next == 0 ? last : next;
            }
        }
    }
    uint32_t pocType = 0;
    if (!r.Ue(&v) || !r.Ue(&pocType))
        return false;
    if (pocType == 0) {
        if (!r.Ue(&v))
            return false;
    } else if (pocType == 1) {
        uint32_t cycle = 0;
        if (!r.Read(1, &v) || !r.Se(&s) || !r.Se(&s) || !r.Ue(&cycle) || cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            if (!r.Se(&s))
                return false;
    } else if (pocType != 2) {
        return false;
    }
    uint32_t widthMbs = 0, heightUnits = 0, frameMbsOnly = 0, cropping = 0;
    if (!r.Ue(&v) || !r.Read(1, &v) || !r.Ue(&widthMbs) || !r.Ue(&heightUnits) || !r.Read(1, &frameMbsOnly))
        return false;
    if ((!frameMbsOnly && !r.Read(1, &v)) || !r.Read(1, &v) || !r.Read(1, &cropping))
        return false;
    uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
    for (int i = 0; cropping && i < 4; ++i)
        if (!r.Ue(&crop[i]))
            return false;
    if (widthMbs >= 1024 || heightUnits >= 1024)
        return false;
    const int64_t fieldFactor = 2 - frameMbsOnly;
    const bool subsampled = chroma != 0 && chroma != 3 && !separatePlanes;
    const int64_t cropX = subsampled ? 2 : 1;
    const int64_t cropY = (chroma == 1 && !separatePlanes ? 2 : 1) * fieldFactor;
    const int64_t w = (widthMbs + 1) * 16 - cropX * (int64_t{crop[0]} + crop[1]);
    const int64_t h = fieldFactor * (heightUnits + 1) * 16 - cropY * (int64_t{crop[2]} + crop[3]);
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool RtmpNalUnitsToAnnexB(const uint8_t* data, size_t size, int lengthSize, std::vector<uint8_t>* out)
{
    out->clear();
    AvsBeReader r(data, size);
    while (r.remaining() > 0) {
        uint32_t length = 0;
        for (int i = 0; i < lengthSize; ++i) {
            uint8_t b = 0;
            if (!r.u8(b))
                return false;
            length = (length << 8) | b;
        }
        if (length > r.remaining())
            return false;
        out->insert(out->end(), kStartCode, kStartCode + 4);
        out->insert(out->end(), r.cursor(), r.cursor() + length);
        r.skip(length);
    }
    return !out->empty();
}

bool RtmpParseAudioConfig(const uint8_t* data, size_t size, RtmpAudioConfig* out)
{
    BitReader r(data, size);
    RtmpAudioConfig c;
    uint32_t type = 0, channels = 0;
    if (!ReadObjectType(r, &type) || !ReadRate(r, &c.sampleRate) || !r.Read(4, &channels))
        return false;
    c.objectType = static_cast<int>(type);
    c.channelConfig = static_cast<int>(channels);
    c.outputRate = c.sampleRate;
    if (type == 5 || type == 29) {  // explicit SBR (and PS): the extension rate follows
        if (!ReadRate(r, &c.outputRate))
            return false;
    }
    *out = c;
    return true;
}

// ---- RtmpVideoDecoder ----

bool RtmpVideoDecoder::Open(const uint8_t* body, size_t size, RtmpVideoInfo* info)
{
    Close();
    RtmpAvcConfig config;
    if (!body || size <= kVideoBodyHeader || !RtmpParseAvcConfig(body + kVideoBodyHeader, size - kVideoBodyHeader, &config)) {
        std::fprintf(stderr, "rtmp: video sequence header not understood\n");
        return false;
    }
    lengthSize_ = config.lengthSize;
    // The parameter sets go to the decoder in start-code form ahead of the first picture.
    std::vector<uint8_t> parameterSets;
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
        context_->width = 320;
        context_->height = 240;
        context_->thread_count = 1;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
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

bool RtmpVideoDecoder::Decode(const uint8_t* body, size_t size)
{
    if (!context_ || !body || size <= kVideoBodyHeader || body[1] != 1)
        return false;
    if (!RtmpNalUnitsToAnnexB(body + kVideoBodyHeader, size - kVideoBodyHeader, lengthSize_, &annexB_)) {
        std::fprintf(stderr, "rtmp: video packet of %zu bytes has a NAL unit length past its end\n", size);
        return false;
    }
    return SendAndConvert(annexB_);
}

bool RtmpVideoDecoder::SendAndConvert(const std::vector<uint8_t>& annexB)
{
    if (av_new_packet(packet_, static_cast<int>(annexB.size())) < 0)
        return false;
    std::memcpy(packet_->data, annexB.data(), annexB.size());
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    if (sent < 0)
        return false;
    bool produced = false;
    while (avcodec_receive_frame(context_, frame_) == 0) {
        const int w = frame_->width;
        const int h = frame_->height;
        if (w <= 0 || h <= 0)
            continue;
        if (!scaler_ || w != width_ || h != height_ || frame_->format != scalerFormat_) {
            sws_freeContext(scaler_);
            int flags = SWS_FAST_BILINEAR;
            if (w % 8 || h % 8)
                flags |= SWS_ACCURATE_RND;
            scaler_ = sws_getContext(w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_RGB24, flags,
                                     nullptr, nullptr, nullptr);
            width_ = w;
            height_ = h;
            scalerFormat_ = frame_->format;
        }
        if (!scaler_)
            continue;
        // The picture is written bottom row first: the destination starts at the last row
        // and steps backwards.
        picture_.resize(static_cast<size_t>(w) * h * 3);
        uint8_t* dst[4] = {picture_.data() + static_cast<size_t>(h - 1) * w * 3, nullptr, nullptr, nullptr};
        int dstStride[4] = {-w * 3, 0, 0, 0};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, dst, dstStride);
        produced = true;
    }
    return produced;
}

void RtmpVideoDecoder::Close()
{
    if (context_) {
        std::lock_guard<std::mutex> lock(CodecCreationLock());
        avcodec_free_context(&context_);
    }
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    width_ = height_ = 0;
    scalerFormat_ = -1;
}

// ---- RtmpAudioDecoder ----

bool RtmpAudioDecoder::Open(const uint8_t* body, size_t size, int32_t bitrate, RtmpAudioInfo* info)
{
    Close();
    KernelDebug("audioBitRate: %d", bitrate);
    if (bitrate < 1000)
        bitrate *= 1000;
    RtmpAudioConfig config;
    if (!body || size <= kAudioBodyHeader ||
        !RtmpParseAudioConfig(body + kAudioBodyHeader, size - kAudioBodyHeader, &config)) {
        std::fprintf(stderr, "rtmp: audio sequence header not understood\n");
        return false;
    }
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

bool RtmpAudioDecoder::Decode(const uint8_t* body, size_t size)
{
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
    error = aacDecoder_DecodeFrame(decoder_, pcm_.data(), kMaxSamples, 0);
    if (error != AAC_DEC_OK) {
        std::fprintf(stderr, "aacDecoder_DecodeFrame failed, error code: %d\n", static_cast<int>(error));
        return false;
    }
    const CStreamInfo* stream = aacDecoder_GetStreamInfo(decoder_);
    if (!stream || stream->frameSize <= 0 || stream->numChannels <= 0 ||
        stream->frameSize * stream->numChannels > kMaxSamples)
        return false;
    channels_ = stream->numChannels;
    sampleRate_ = stream->sampleRate;
    pcmBytes_ = stream->frameSize * stream->numChannels * 2;
    return true;
}

void RtmpAudioDecoder::Close()
{
    if (decoder_) {
        aacDecoder_Close(decoder_);
        decoder_ = nullptr;
    }
    pcmBytes_ = 0;
}
