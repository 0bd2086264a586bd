// The engine's FFmpeg and FDK-AAC decoders come from the codec module: a program linked
// with the engine maps neither library until its first decoder is made.
#include "avengine/codec/Codec.h"
#include "avengine/rtmp/RtmpCodecs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

#ifdef LUMORA_CODEC_LIBRARIES_AT_START
constexpr bool kAtStart = true;  // the leak-checking build links them in
#else
constexpr bool kAtStart = false;
#endif

bool Mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + library) != std::string::npos)
            return true;
    return false;
}

AvsCodecRequest Request(int code, int kind)
{
    AvsCodecRequest r{};
    r.code = code;
    r.kind = kind;
    r.width = 352;
    r.height = 288;
    r.bitCount = 24;
    r.kbps = 20;
    r.sampleRate = 44100;
    r.channels = 2;
    r.bits = 16;
    return r;
}

}  // namespace

// One test, in order: what is mapped before the first decoder is the point.
TEST(CodecModule, CodecLibrariesLoadWithTheFirstDecoder)
{
    EXPECT_EQ(Mapped("libavcodec.so"), kAtStart);
    EXPECT_EQ(Mapped("libfdk-aac.so"), kAtStart);

    // Codes without a decoder over those libraries leave them unloaded.
    EXPECT_EQ(std::unique_ptr<CCodec>(AvsCreateDefaultCodec(Request(kAvsCodecMp3, 0))), nullptr);
    std::unique_ptr<CCodec> external(AvsCreateDefaultCodec(Request(kAvsCodecH264, 1)));
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->Open(0), 0);
    EXPECT_EQ(Mapped("libavcodec.so"), kAtStart);
    EXPECT_EQ(Mapped("libfdk-aac.so"), kAtStart);

    struct Case {
        const char* name;
        int code, kind;
    };
    for (const Case c : {Case{"AAC", kAvsCodecAac, 0}, Case{"H.264", kAvsCodecX264, 1}}) {
        std::unique_ptr<CCodec> codec(AvsCreateDefaultCodec(Request(c.code, c.kind)));
        ASSERT_NE(codec, nullptr) << c.name;
        EXPECT_EQ(codec->Open(0), 1) << c.name;
        codec->Close();
    }
    EXPECT_TRUE(Mapped("libavcodec.so"));
    EXPECT_TRUE(Mapped("libfdk-aac.so"));

    // The RTMP player's decoders come from the same module and refuse a header they cannot read.
    auto video = RtmpMakeVideoDecoder();
    auto audio = RtmpMakeAudioDecoder();
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    const uint8_t shortHeader[3] = {0x17, 0, 0};
    EXPECT_FALSE(video->Open(shortHeader, sizeof shortHeader, nullptr));
    EXPECT_FALSE(audio->Open(shortHeader, 2, 20, nullptr));
}
