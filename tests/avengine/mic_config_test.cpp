/*
 * Checks how a room's text such as "{m1,2;s=44;b=16}" becomes audio and video settings per
 * microphone, and how codec records are converted from one form to another. Parsed runs the parser
 * in its constructor and keeps the outcome, and its two readers then look settings up by
 * microphone number. The conversion test at the end calls the converters directly and needs no
 * parser.
 */
#include "avengine/config/MicConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The results start at -1, which no test expects, so an output that Parse leaves unwritten shows
// up as a failure.
struct Parsed {
    CRoomMicConfig config;
    int result = -1;
    int count = -1;
    char big = -1;
    explicit Parsed(const char* text) { result = config.Parse(text, &count, &big); }
    STRU_AUDIO_CONFIG_EX Audio(uint32_t i, int* found = nullptr)
    {
        // Starts zeroed, so a key that the lookup does not fill in reads as 0 or as an empty name.
        STRU_AUDIO_CONFIG_EX a{};
        const int r = config.ReadAudio(i, &a);
        if (found)
            *found = r;
        return a;
    }
    STRU_VIDEO_CONFIG_EX Video(uint32_t i, int* found = nullptr)
    {
        STRU_VIDEO_CONFIG_EX v{};
        const int r = config.ReadVideo(i, &v);
        if (found)
            *found = r;
        return v;
    }
};

}  // namespace

TEST(RoomMicConfig, SpacesAreIgnored)
{
    for (const char* text : {"{m1,2;s=44;b=16}", "{ m 1 , 2 ; s = 44 ; b = 16 }"}) {
        Parsed p(text);
        EXPECT_EQ(p.result, 1) << text;
        EXPECT_EQ(p.count, 2) << text;
        // The text has no big= entry, so 1 is the value given when groups exist and nothing sets
        // it.
        EXPECT_EQ(p.big, 1) << text;
        for (uint32_t mic : {1u, 2u}) {
            int found = -1;
            const auto a = p.Audio(mic, &found);
            // 0 does not mean that nothing was read: the rate and sample size below are still
            // filled in.
            EXPECT_EQ(found, 0) << "channels key missing";
            EXPECT_EQ(a.sampleRate, 44100);
            EXPECT_EQ(a.bitsPerSample, 16);
            EXPECT_EQ(a.channels, 0);
            EXPECT_EQ(a.codec[0], 0);
        }
    }
}

TEST(RoomMicConfig, SampleRateValues)
{
    // Only 44 is special and becomes 44100; other numbers are multiplied by 1000, so 22 gives
    // 22000. Letters after the digits are ignored, and a value without digits gives 0.
    const std::pair<const char*, int> cases[] = {{"44", 44100}, {"16", 16000}, {"22", 22000}, {"x", 0}, {"48k", 48000}};
    for (auto [value, rate] : cases) {
        // The joined string is gone once this declaration ends, so the lookup below has to work
        // from what the parser kept.
        Parsed p(("{m1;s=" + std::string(value) + ";}").c_str());
        EXPECT_EQ(p.Audio(1).sampleRate, rate) << value;
    }
}

TEST(RoomMicConfig, GroupsCountsAndLookups)
{
    Parsed p("big=0 {m1;s=16;b=16;ch=1;ca=aac;ba=32;cbr=1}{m2,3;w=352;h=288;f=15;cv=x264;bv=300;abr=0}{m12;s=44}");
    EXPECT_EQ(p.result, 1);
    // Counts microphones and not groups: 1, then 2 and 3, then 12.
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.big, 0);
    int found = 0;
    const auto a = p.Audio(1, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(a.channels, 1);
    EXPECT_STREQ(a.codec, "aac");
    EXPECT_EQ(a.bitrate, 32);
    EXPECT_EQ(a.cbr, 1);
    const auto v = p.Video(3, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(v.width, 352);
    EXPECT_EQ(v.height, 288);
    EXPECT_STREQ(v.codec, "x264");
    EXPECT_EQ(p.Audio(12).sampleRate, 44100);
    EXPECT_EQ(p.Audio(2).sampleRate, 0) << "mic 2's group has no audio keys";
    EXPECT_EQ(p.Audio(4).sampleRate, 0) << "listed nowhere";
    EXPECT_EQ(p.Audio(17).sampleRate, 0) << "index above 16";
}

TEST(RoomMicConfig, MicrophoneTwelveIsNotOneOrTwo)
{
    Parsed p("{m1,2;s=16}{m12;s=22}");
    EXPECT_EQ(p.Audio(12).sampleRate, 22000);
    EXPECT_EQ(p.Audio(1).sampleRate, 16000);
}

TEST(RoomMicConfig, KeyFoundByPlainTextSearch)
{
    Parsed p("{m1;w=352;ch=2;h=288;f=15}");
    // The order of keys in the text therefore matters: with h=288 written ahead of ch=2, the
    // search would meet 288 first.
    EXPECT_EQ(p.Video(1).height, 2) << "'h=' first occurs inside 'ch='";
}

TEST(RoomMicConfig, TextWithoutGroups)
{
    Parsed p("big=1 nothing here");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.count, 0);
    // Without any group even a written big=1 is not taken over.
    EXPECT_EQ(p.big, 0);
    CRoomMicConfig c;
    EXPECT_EQ(c.Parse(nullptr, nullptr, nullptr), 0);
}

TEST(RoomMicConfig, OverlongTextAndValuesAreBounded)
{
    // The text is 1110 characters long and is refused as a whole, not cut short, so the valid s=16
    // at its start has no effect either.
    std::string longText = "{m1;s=16;" + std::string(1100, 'x') + "}";
    Parsed p(longText.c_str());
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.count, 0);
    Parsed q("{m1;ca=averyveryverylongcodecname;s=16;b=16;ch=2;ba=1;cbr=0}");
    const auto a = q.Audio(1);
    // The name has 26 characters and is cut to 15 plus the terminating zero.
    EXPECT_EQ(std::strlen(a.codec), 15u);
}

TEST(CodecTables, ConvertsBetweenKernelRecordsAndConfigurations)
{
    RKN_STRU_AUDIO_INFO kernel{4, 44100, 32, 2, 16, 777};
    STRU_AUDIO_INFO_EX ex{};
    EXPECT_EQ(AvsConvertAudioInfo(kernel, &ex), 1);
    EXPECT_STREQ(ex.codec, "aac");
    EXPECT_EQ(ex.channelId, 777u);
    kernel.codec = 9;
    AvsConvertAudioInfo(kernel, &ex);
    // An unknown codec number clears the name left by the previous conversion, so a reused record
    // does not keep a stale "aac".
    EXPECT_STREQ(ex.codec, "");
    kernel.codec = 2;
    AvsConvertAudioInfo(kernel, &ex);
    EXPECT_STREQ(ex.codec, "g7231");

    // The kernel's record carries unsigned sizes: a large width is not sign-extended.
    RKN_STRU_VIDEO_INFO vk{7, 15, 40000, 288, 24, 888};
    STRU_VIDEO_INFO_EX vex{};
    AvsConvertVideoInfo(vk, &vex);
    EXPECT_STREQ(vex.codec, "x264");
    // Read as a signed 16-bit number, 40000 would come out as -25536.
    EXPECT_EQ(vex.width, 40000);
    EXPECT_EQ(vex.channelId, 888u);

    // The codec name is in capitals on purpose: the match to number 4 below ignores case.
    STRU_AUDIO_CONFIG_EX cfg{48000, 16, 2, "AAC", 64, 0};
    RKN_STRU_AUDIO_INFO out{};
    out.channelId = 5;
    EXPECT_EQ(AvsConvertAudioConfig(cfg, &out), 1);
    EXPECT_EQ(out.codec, 4);
    EXPECT_EQ(out.samplesPerSecond, 48000);
    EXPECT_EQ(out.kbps, 64);
    EXPECT_EQ(out.channelId, 5u) << "not written";
    std::strcpy(cfg.codec, "speex");
    RKN_STRU_AUDIO_INFO untouched{};
    EXPECT_EQ(AvsConvertAudioConfig(cfg, &untouched), 0);
    // On an unknown name the conversion returns 0 and leaves the codec number alone.
    EXPECT_EQ(untouched.codec, 0);

    // The last row shows that 352x240 has no code of its own and shares 3 with 352x288.
    const std::tuple<int, int, int> sizes[] = {{128, 96, 1}, {176, 144, 2}, {352, 288, 3}, {264, 216, 4}, {576, 432, 5}, {352, 240, 3}};
    for (auto [w, h, code] : sizes) {
        STRU_VIDEO_CONFIG_EX v{w, h, 15, "h264", 200, 0};
        AvsVideoConfig vc{};
        ASSERT_EQ(AvsConvertVideoConfig(v, &vc), 1);
        EXPECT_EQ(vc.sizeCode, code) << w << "x" << h;
        EXPECT_EQ(vc.codec, 5);
    }
}
