/*
 * Turns 16-bit PCM into AAC and back through FDK-AAC. CAACCodec keeps the settings and makes an
 * encoder or a decoder helper in Open, so SetFormat belongs before Open. Both directions use
 * OpenEncoder: the encoder keeps the handle it returns, while the decoder needs one only briefly,
 * to learn the configuration bytes that raw AAC frames do not carry. Decode strips the frame
 * header and passes the rest to the decoder helper, which notes the resulting format for
 * DecodedFormat; Encode puts the header in front of the coded frame.
 */
#include "avengine/codec/AACCodec.h"

#include <cstdio>
#include <cstring>

#include <fdk-aac/aacdecoder_lib.h>
#include <fdk-aac/aacenc_lib.h>

// Stereo at 48000 Hz: 48000 bit/s gives 29, 128000 gives 5 and 320000 gives 2. Stereo at 44100 Hz:
// 20000 gives 29, while 12000 and 64000 give 5. Mono gives 5 at every rate.
int AvsAacObjectType(int bitrate, int sampleRate, int channels)
{
    if (channels >= 2 && sampleRate == 48000) {
        if (bitrate < 64000)
            return 29;
        return bitrate < 320000 ? 5 : 2;
    }
    if (channels >= 2 && sampleRate == 44100)
        return bitrate >= 16000 && bitrate <= 44000 ? 29 : 5;
    return 5;
}

namespace {

// Opens and configures an FDK encoder; prints the failing step to standard error.
HANDLE_AACENCODER OpenEncoder(int bitrate, int sampleRate, int channels, AACENC_InfoStruct* info)
{
    // The count is passed on unchanged as the channel mode, and FDK's modes 1 to 6 stand for that
    // many channels.
    if (channels < 1 || channels > 6) {
        std::fprintf(stderr, "Unsupported WAV channels %d\n", channels);
        return nullptr;
    }
    HANDLE_AACENCODER enc = nullptr;
    if (aacEncOpen(&enc, 0, static_cast<UINT>(channels)) != AACENC_OK) {
        std::fprintf(stderr, "Unable to open encoder\n");
        return nullptr;
    }
    const char* failure = nullptr;
    // The chain stops at the first step that fails, and that step's text is printed. The
    // parameters take effect in the aacEncEncode call with null arguments, so they come before it;
    // aacEncInfo comes after it because the configuration bytes are ready only then.
    if (aacEncoder_SetParam(enc, AACENC_AOT, static_cast<UINT>(AvsAacObjectType(bitrate, sampleRate, channels))) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_SAMPLERATE, static_cast<UINT>(sampleRate)) != AACENC_OK)
        failure = "Unable to set the AOT\n";
    else if (aacEncoder_SetParam(enc, AACENC_CHANNELMODE, static_cast<UINT>(channels)) != AACENC_OK)
        failure = "Unable to set the channel mode\n";
    else if (aacEncoder_SetParam(enc, AACENC_CHANNELORDER, 1) != AACENC_OK)
        failure = "Unable to set the wav channel order\n";
    else if (aacEncoder_SetParam(enc, AACENC_BITRATE, static_cast<UINT>(bitrate)) != AACENC_OK)
        failure = "Unable to set the bitrate\n";
    else if (aacEncoder_SetParam(enc, AACENC_TRANSMUX, TT_MP4_RAW) != AACENC_OK)
        failure = "Unable to set the TT_MP4_RAW transmux\n";
    else if (aacEncoder_SetParam(enc, AACENC_AFTERBURNER, 1) != AACENC_OK)
        failure = "Unable to set the afterburner mode\n";
    else if (aacEncEncode(enc, nullptr, nullptr, nullptr, nullptr) != AACENC_OK)
        failure = "Unable to initialize the encoder\n";
    else if (aacEncInfo(enc, info) != AACENC_OK)
        failure = "Unable to get the encoder info\n";
    if (failure) {
        std::fputs(failure, stderr);
        aacEncClose(&enc);
        return nullptr;
    }
    return enc;
}

}  // namespace

std::vector<uint8_t> AvsAacConfigFor(int bitrate, int sampleRate, int channels)
{
    AACENC_InfoStruct info{};
    HANDLE_AACENCODER enc = OpenEncoder(bitrate, sampleRate, channels, &info);
    if (!enc)
        return {};
    aacEncClose(&enc);
    // The copy is capped at the size of confBuf, whatever confSize says.
    return std::vector<uint8_t>(info.confBuf, info.confBuf + std::min<UINT>(info.confSize, sizeof info.confBuf));
}

struct AvsAacDecoder {
    HANDLE_AACDECODER handle = nullptr;
    // Set once the input has proved to be ADTS, so that later ADTS frames do not reopen the
    // decoder and lose its state.
    bool adts = false;
    std::vector<uint8_t> asc;
    int bitrate = 20000;
    int sampleRate = 44100;
    int channels = 2;
    int bits = 16;
    // Stays 0 until a frame has decoded; DecodedFormat takes that as unknown.
    int decodedChannels = 0;
    int decodedRate = 0;

    ~AvsAacDecoder() { CloseHandle(); }
    void CloseHandle()
    {
        if (handle)
            aacDecoder_Close(handle);
        handle = nullptr;
    }
    bool Configure(int rate, int sr, int ch, int b)
    {
        bitrate = rate;
        sampleRate = sr;
        channels = ch;
        bits = b;
        // Only the stored bytes change here; a handle that is already open keeps its configuration
        // until Open runs.
        asc = AvsAacConfigFor(rate, sr, ch);
        return !asc.empty();
    }
    void LimitChannels()
    {
        // Mono HE-AAC would come out as stereo otherwise.
        if (channels >= 1 && channels <= 6)
            aacDecoder_SetParam(handle, AAC_PCM_MAX_OUTPUT_CHANNELS, channels);
    }
    bool Open()
    {
        CloseHandle();
        handle = aacDecoder_Open(TT_MP4_RAW, 1);
        if (!handle)
            return false;
        // Raw frames hold no sample rate or channel layout, so the decoder must get them before
        // the first frame.
        if (!asc.empty()) {
            UCHAR* conf[] = {asc.data()};
            UINT length[] = {static_cast<UINT>(asc.size())};
            aacDecoder_ConfigRaw(handle, conf, length);
        }
        LimitChannels();
        return true;
    }
    int Decode(const uint8_t* in, int len, int fill, int16_t* pcm, int pcmSamples, int* pcmBytes)
    {
        *pcmBytes = 0;
        // An ADTS frame starts with twelve set bits, as in FF F1. Such a stream describes itself,
        // so the new handle needs no asc, but the channel limit belongs to the handle and must be
        // set again.
        if (len >= 2 && in[0] == 0xFF && in[1] >= 0xF0 && !adts) {
            CloseHandle();
            handle = aacDecoder_Open(TT_MP4_ADTS, 1);
            if (!handle)
                return 0;
            LimitChannels();
            adts = true;
        }
        if (!handle)
            return 0;
        if (fill) {
            UCHAR* buffers[] = {const_cast<UCHAR*>(in)};
            UINT sizes[] = {static_cast<UINT>(len)};
            UINT valid = static_cast<UINT>(len);
            if (aacDecoder_Fill(handle, buffers, sizes, &valid) != AAC_DEC_OK)
                return 0;
        }
        // With fill 0 no new data went in, and the decoder is asked to conceal a missing frame. If
        // the first try fails, the second tells it that the input was interrupted.
        if (aacDecoder_DecodeFrame(handle, pcm, pcmSamples, fill ? 0 : AACDEC_CONCEAL) != AAC_DEC_OK &&
            aacDecoder_DecodeFrame(handle, pcm, pcmSamples, AACDEC_INTR) != AAC_DEC_OK)
            return 0;
        const CStreamInfo* info = aacDecoder_GetStreamInfo(handle);
        if (!info || info->frameSize <= 0 || info->numChannels <= 0)
            return 0;
        // frameSize counts samples per channel: 2048 in stereo make 2048 * 2 * 2 = 8192 bytes.
        const long bytes = static_cast<long>(info->frameSize) * info->numChannels * 2;
        if (bytes > static_cast<long>(pcmSamples) * 2)
            return 0;
        decodedChannels = info->numChannels;
        decodedRate = info->sampleRate;
        *pcmBytes = static_cast<int>(bytes);
        return 1;
    }
};

struct AvsAacEncoder {
    HANDLE_AACENCODER handle = nullptr;
    AACENC_InfoStruct info{};
    int bitrate = 20000;
    int sampleRate = 44100;
    int channels = 2;
    ~AvsAacEncoder()
    {
        if (handle)
            aacEncClose(&handle);
    }
    bool Open()
    {
        handle = OpenEncoder(bitrate, sampleRate, channels, &info);
        return handle != nullptr;
    }
    int Encode(const uint8_t* pcm, int bytes, uint8_t* out, int capacity, int* outLen)
    {
        *outLen = 0;
        if (!handle)
            return 0;
        void* inBufs[] = {const_cast<uint8_t*>(pcm)};
        INT inIds[] = {IN_AUDIO_DATA};
        INT inSizes[] = {bytes};
        INT inElSizes[] = {2};
        AACENC_BufDesc inDesc{1, inBufs, inIds, inSizes, inElSizes};
        void* outBufs[] = {out};
        INT outIds[] = {OUT_BITSTREAM_DATA};
        INT outSizes[] = {capacity};
        INT outElSizes[] = {1};
        AACENC_BufDesc outDesc{1, outBufs, outIds, outSizes, outElSizes};
        AACENC_InArgs inArgs{};
        // Samples are counted over all channels: 4096 bytes of stereo are 2048 samples, 1024 for
        // each channel.
        inArgs.numInSamples = bytes / 2;
        AACENC_OutArgs outArgs{};
        // Success may come with 0 bytes out, as the encoder holds samples back until it has a full
        // frame.
        if (aacEncEncode(handle, &inDesc, &outDesc, &inArgs, &outArgs) != AACENC_OK) {
            std::fprintf(stderr, "Encoding failed\n");
            return 0;
        }
        *outLen = outArgs.numOutBytes;
        return 1;
    }
};

CAACCodec::CAACCodec() = default;
CAACCodec::~CAACCodec() = default;

int CAACCodec::SetFormat(int bitrate, int sampleRate, int channels, int bits)
{
    // Values under 1000 are taken as kbit/s: 48 becomes 48000, while 1000 stays as it is.
    bitrate_ = bitrate < 1000 ? bitrate * 1000 : bitrate;
    sampleRate_ = sampleRate;
    channels_ = channels;
    bits_ = bits;
    if (decoder_)
        decoder_->Configure(bitrate_, sampleRate, channels, bits);
    if (encoder_) {
        encoder_->bitrate = bitrate_;
        encoder_->sampleRate = sampleRate;
        encoder_->channels = channels;
    }
    return 1;
}

int CAACCodec::Open(int encode)
{
    if (encode) {
        // A second Open in the same direction is refused until Close, even after one that failed.
        // An encoder and a decoder may exist side by side.
        if (encoder_)
            return 0;
        encoder_ = std::make_unique<AvsAacEncoder>();
        encoder_->bitrate = bitrate_;
        encoder_->sampleRate = sampleRate_;
        encoder_->channels = channels_;
        return encoder_->Open() ? 1 : 0;
    }
    if (decoder_)
        return 0;
    decoder_ = std::make_unique<AvsAacDecoder>();
    decoder_->Configure(bitrate_, sampleRate_, channels_, bits_);
    return decoder_->Open() ? 1 : 0;
}

int CAACCodec::Close()
{
    decoder_.reset();
    encoder_.reset();
    return 1;
}

int CAACCodec::Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int fill)
{
    *outLen = 0;
    if (!decoder_ || !out)
        return 0;
    if (fill && (!in || inLen <= 0))
        return 0;
    // The magic is stored low byte first, as 6C 67. Data without it goes to the decoder whole.
    if (fill && inLen >= kHeaderBytes && in[0] == (kMagic & 0xFF) && in[1] == (kMagic >> 8)) {
        in += kHeaderBytes;
        inLen -= kHeaderBytes;
    }
    // One frame of up to 8192 samples, and never more than the buffer holds: the decoder
    // writes as many samples as it is told there is room for.
    constexpr int kMostSamples = 4096 * 2;
    const int samples = outCapacity / 2 < kMostSamples ? outCapacity / 2 : kMostSamples;
    return decoder_->Decode(in, inLen, fill, reinterpret_cast<int16_t*>(out), samples, outLen);
}

int CAACCodec::Encode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen)
{
    *outLen = 0;
    if (!encoder_ || !out || outCapacity < kHeaderBytes)
        return 0;
    int n = 0;
    const int r = encoder_->Encode(in, inLen, out + kHeaderBytes, outCapacity - kHeaderBytes, &n);
    out[0] = kMagic & 0xFF;
    out[1] = kMagic >> 8;
    // The length is little-endian and leaves out the header: 300 bytes are stored as 2C 01.
    out[2] = static_cast<uint8_t>(n);
    out[3] = static_cast<uint8_t>(n >> 8);
    std::memset(out + 4, 0, 4);
    *outLen = n + kHeaderBytes;
    return r;
}

int CAACCodec::DecodedFormat(int* channels, int* sampleRate)
{
    if (!decoder_ || decoder_->decodedChannels == 0)
        return 0;
    if (channels)
        *channels = decoder_->decodedChannels;
    if (sampleRate)
        *sampleRate = decoder_->decodedRate;
    return 1;
}
