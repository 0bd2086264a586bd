// Encodes 16-bit little-endian PCM into an ADTS file with FDK-AAC, for test fixtures
// (Debian's ffmpeg has no FDK encoder, so HE-AAC and HE-AAC v2 come from here).
//   avs_fdkaac_encode <in.s16le> <sample rate> <channels> <bit rate> <aot> <out.adts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fdk-aac/aacenc_lib.h>

// Feeds the encoder one frame of input at a time, then drains it until it reports its end. The
// exit status is 2 for a wrong argument count, 1 when a file, the configuration or the encoding
// fails, and 0 when the file is written.
int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s in.s16le rate channels bitrate aot out.adts\n", argv[0]);
        return 2;
    }
    const int rate = std::atoi(argv[2]), channels = std::atoi(argv[3]), bitrate = std::atoi(argv[4]), aot = std::atoi(argv[5]);
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[6], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "cannot open files\n");
        return 1;
    }
    HANDLE_AACENCODER enc = nullptr;
    // The chain stops at the first failure. The closing aacEncEncode call without buffers makes
    // the encoder apply the parameters, so it has to follow all of them. The channel count also
    // serves as channel mode, which matches for mono (1) and stereo (2).
    if (aacEncOpen(&enc, 0, static_cast<UINT>(channels)) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_AOT, static_cast<UINT>(aot)) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_SAMPLERATE, static_cast<UINT>(rate)) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_CHANNELMODE, static_cast<UINT>(channels)) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_CHANNELORDER, 1) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_BITRATE, static_cast<UINT>(bitrate)) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_TRANSMUX, TT_MP4_ADTS) != AACENC_OK ||
        aacEncoder_SetParam(enc, AACENC_AFTERBURNER, 1) != AACENC_OK ||
        aacEncEncode(enc, nullptr, nullptr, nullptr, nullptr) != AACENC_OK) {
        std::fprintf(stderr, "encoder configuration failed\n");
        return 1;
    }
    AACENC_InfoStruct info{};
    aacEncInfo(enc, &info);
    // The frame length is known only after the configuration took effect and counts samples per
    // channel: 2048 with two channels needs 4096 values.
    std::vector<int16_t> pcm(static_cast<size_t>(info.frameLength) * static_cast<size_t>(channels));
    std::vector<uint8_t> coded(8192);
    bool flushing = false;
    for (;;) {
        size_t got = 0;
        if (!flushing) {
            got = std::fread(pcm.data(), 2, pcm.size(), in);
            // Only a read of nothing starts the flush; a short last read is still encoded as it
            // is.
            if (got == 0)
                flushing = true;
        }
        void* inBufs[] = {pcm.data()};
        INT inIds[] = {IN_AUDIO_DATA};
        // Buffer sizes are in bytes, while numInSamples below counts samples over all channels:
        // 4096 samples are 8192 bytes.
        INT inSizes[] = {static_cast<INT>(got * 2)};
        INT inElSizes[] = {2};
        AACENC_BufDesc inDesc{1, inBufs, inIds, inSizes, inElSizes};
        void* outBufs[] = {coded.data()};
        INT outIds[] = {OUT_BITSTREAM_DATA};
        INT outSizes[] = {static_cast<INT>(coded.size())};
        INT outElSizes[] = {1};
        AACENC_BufDesc outDesc{1, outBufs, outIds, outSizes, outElSizes};
        AACENC_InArgs inArgs{};
        // Minus one asks for the samples the encoder still holds back; without it the end of the
        // sound would be missing.
        inArgs.numInSamples = flushing ? -1 : static_cast<INT>(got);
        AACENC_OutArgs outArgs{};
        const AACENC_ERROR err = aacEncEncode(enc, &inDesc, &outDesc, &inArgs, &outArgs);
        // The normal end of the flush, tested first because it is an error code too and would
        // otherwise be reported as a failure.
        if (err == AACENC_ENCODE_EOF)
            break;
        if (err != AACENC_OK) {
            std::fprintf(stderr, "encoding failed\n");
            return 1;
        }
        // While the encoder fills its delay a call may yield 0 bytes, and then nothing is written.
        std::fwrite(coded.data(), 1, static_cast<size_t>(outArgs.numOutBytes), out);
    }
    aacEncClose(&enc);
    std::fclose(in);
    std::fclose(out);
    return 0;
}
