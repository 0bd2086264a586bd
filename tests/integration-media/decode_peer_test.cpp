// Real media from the simulated media server through the whole engine to the callbacks,
// on the stepped engine clock: H.264 pictures against ffmpeg's own decode, and AAC in its
// four forms (HE-AAC, HE-AAC v2, ADTS AAC-LC, "lg" framing) against ffmpeg's PCM.
#include "tests/avengine/support/TestMedia.h"
#include "tests/integration-media/support/PeerEngine.h"

#include <cstdio>

using namespace mediatest;
using avstest::ScopedEngineClock;
using avstest::TempDir;

namespace {

constexpr uint32_t kStart = 500000;

// The clock is declared before the client, so it is in place when the engine is built and is still
// there when the engine is destroyed. Swapping the two members would break both.
struct Decode : ::testing::Test {
    ScopedEngineClock engine{kStart};
    Engine client;
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool or server
        // is reported once, here, and not as a series of later failures.
        ASSERT_TRUE(avstest::HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
        ASSERT_TRUE(Service().started()) << Service().error();
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
        ASSERT_EQ(client.Connect(), 1);
    }
    // Streams the job on the wall clock while the engine clock stands and waits until the
    // engine took every packet.
    json Send(const json& job)
    {
        // PacketsIn is a running total that includes the jobs of earlier cases, so the wait has to
        // be for this value plus the packets of the new job.
        const int64_t before = client.PacketsIn();
        json answer = StreamAndWait(job);
        if (answer.is_null())
            return answer;
        int64_t packets = 0;
        for (const auto& s : answer["status"]["streams"])
            packets += s["packets_sent"].get<int64_t>();
        // Fatal assertions need a function returning void, so a missing packet is recorded here
        // without ending the test. The callers' frame counts stop it if frames are lacking.
        EXPECT_TRUE(client.WaitPacketsIn(before + packets)) << "every packet arrives";
        return answer;
    }
    // Plays out: steps the clock until done() holds (at most limitMs), then one more second
    // in which nothing more may come.
    void PlayUntil(const std::function<bool()>& done, uint32_t limitMs)
    {
        // done() is asked before each step, so nothing advances if it already holds. Reaching the
        // limit is no failure by itself; the caller's exact count reports it.
        for (uint32_t t = 0; t < limitMs && !done(); t += 20)
            engine.clock.Advance(20);
        // Without this extra second a frame delivered twice could still be on its way when the
        // caller counts.
        engine.clock.Advance(1000);
    }
};

}  // namespace

// The delivered pictures are compared by position with ffmpeg's decode of the same file, picture k
// with picture k. That makes sense only if none is lost, doubled or reordered, so the count is
// asserted before any picture is compared.
TEST_F(Decode, VideoFramesMatchFfmpegsDecode)
{
    struct Case {
        const char* media;
        int16_t width, height;
    };
    const Case cases[] = {{"cif", 352, 288}, {"vga", 640, 480}};
    // The ids go up with each stream, so the cases share none: the first uses 801 and 802, the
    // second 803 and 804.
    uint32_t channel = 800;
    int mic = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        const json info = Command("media", {{"name", c.media}});
        ASSERT_FALSE(info.is_null());
        ASSERT_EQ(info["width"], c.width);
        ASSERT_EQ(info["height"], c.height);
        constexpr int kFrames = 45;  // three seconds: key frames at 0 and 30
        TempDir dir;
        const std::string ref = dir.Path("ref.rgb");
        // The filter and the pixel format bring the reference into the layout the callback
        // delivers: bottom row first, three bytes a pixel.
        ASSERT_TRUE(avstest::Shell("ffmpeg -nostdin -loglevel error -y -threads 1 -i '" + info["path"].get<std::string>() +
                                   "' -frames:v " + std::to_string(kFrames) + " -vf vflip -f rawvideo -pix_fmt rgb24 '" + ref + "'"));
        const auto reference = avstest::ReadFile(ref);
        // For 352 x 288 this is 304,128 bytes, and 45 pictures make 13,685,760. The size check
        // below keeps every k * frameBytes inside the reference.
        const size_t frameBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;
        ASSERT_EQ(reference.size(), kFrames * frameBytes);

        // The microphone's audio leads the pictures, as in a room.
        Sink& sink = client.NewSink();
        const uint32_t audio = ++channel, video = ++channel;
        // A fatal failure inside a helper leaves just the helper; this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(client.StartMic(mic, &sink, audio, video, {4, 44100, 96, 2, 16, 0},
                                                {7, 15, uint16_t(c.width), uint16_t(c.height), 24, 0}));
        engine.clock.Quiesce();
        const json job = Send({{"streams",
                                {{{"ssrc", audio}, {"media", "aac-lc"}, {"seconds", 3}},
                                 {{"ssrc", video}, {"media", c.media}, {"frames", kFrames}}}},
                               {"pace", "wall"}});
        ASSERT_FALSE(job.is_null());
        PlayUntil([&] { return sink.Videos() >= static_cast<size_t>(kFrames); }, 30000);

        const auto frames = sink.Video();
        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames)) << "every frame sent, once";
        double worst = 1e9;
        int worstDiff = 0;
        for (size_t k = 0; k < frames.size(); ++k) {
            const auto& f = frames[k];
            EXPECT_EQ(f.channel, video);
            EXPECT_EQ(f.width, c.width);
            EXPECT_EQ(f.height, c.height);
            // The comparison below reads frameBytes bytes from the picture, so a shorter one must
            // stop the test first.
            ASSERT_EQ(f.bytes.size(), frameBytes) << "frame " << k;
            int maxDiff = 0;
            worst = std::min(worst, avstest::Psnr(f.bytes.data(), reference.data() + k * frameBytes, frameBytes, &maxDiff));
            worstDiff = std::max(worstDiff, maxDiff);
        }
        RecordProperty(std::string(c.media) + "_worst_psnr_db", std::to_string(worst));
        // With a peak of 255, 45 dB is a mean squared error of about 2. The average can hide a few
        // badly wrong bytes, so the largest single difference is limited as well.
        EXPECT_GE(worst, 45.0);
        EXPECT_LE(worstDiff, 4);
        AvsStopMic(mic);
        AvsCloseMic(mic);
        ++mic;
    }
}

// The reference is ffmpeg's decode of the very file that is streamed, not the PCM that went into
// the encoder. The losses of the encoding are thus in both signals and the ratio measures the
// decoding alone.
TEST_F(Decode, AudioMatchesFfmpegsDecode)
{
    struct Case {
        const char* name;
        int rate, channels, bitrate, aot;  // aot 0: the server's own AAC-LC (ADTS) medium
        const char* framing;
        // Counted per channel. HE-AAC doubles the 1024 samples of an AAC core frame, hence 2048
        // there and 1024 for AAC-LC.
        int samplesPerFrame;
    };
    const Case cases[] = {
        {"HE-AAC v2, raw frames", 44100, 2, 20000, 29, "raw", 2048},
        {"HE-AAC mono, raw frames", 44100, 1, 32000, 5, "raw", 2048},
        {"HE-AAC 48 kHz, lg framing", 48000, 2, 96000, 5, "lg", 2048},
        {"AAC-LC, ADTS frames", 44100, 2, 96000, 0, "adts", 1024},
    };
    uint32_t channel = 900;
    int mic = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string adts;
        std::string media;
        if (c.aot) {
            const std::string pcm = dir.Path("in.pcm");
            char source[256];
            // Each channel has its own tone and level, so in the stereo cases swapped or merged
            // channels would ruin the ratio. Three seconds are encoded and two streamed, which
            // leaves the reference longer than the delivered part.
            std::snprintf(source, sizeof source, "aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=%d", c.rate);
            ASSERT_TRUE(avstest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + std::string(source) + "' -t 3 -ac " +
                                       std::to_string(c.channels) + " -f s16le '" + pcm + "'"));
            adts = dir.Path("in.adts");
            ASSERT_TRUE(avstest::Shell(avstest::FdkaacEncoder() + " '" + pcm + "' " + std::to_string(c.rate) + " " +
                                       std::to_string(c.channels) + " " + std::to_string(c.bitrate) + " " +
                                       std::to_string(c.aot) + " '" + adts + "' > /dev/null"));
            media = "fixture-" + std::to_string(mic);
            const json info = Command("media", {{"name", media}, {"path", adts}, {"format", "adts"}});
            ASSERT_FALSE(info.is_null());
        } else {
            media = "aac-lc";
            const json info = Command("media", {{"name", media}});
            ASSERT_FALSE(info.is_null());
            // The server names the file it streams, so ffmpeg decodes the same frames.
            adts = info["path"].get<std::string>();
        }
        const std::string ref = dir.Path("ref.pcm");
        ASSERT_TRUE(avstest::Shell("ffmpeg -nostdin -loglevel error -y -i '" + adts + "' -ac " + std::to_string(c.channels) +
                                   " -f s16le '" + ref + "'"));

        Sink& sink = client.NewSink();
        const uint32_t audio = ++channel;
        const RKN_STRU_AUDIO_INFO format{4, c.rate, static_cast<uint16_t>(c.bitrate / 1000), static_cast<uint8_t>(c.channels), 16, 0};
        ASSERT_NO_FATAL_FAILURE(client.StartMic(mic, &sink, audio, 0, format));
        engine.clock.Quiesce();
        const json job = Send({{"streams", {{{"ssrc", audio}, {"media", media}, {"seconds", 2}, {"framing", c.framing}}}},
                               {"pace", "wall"}});
        ASSERT_FALSE(job.is_null());
        // The server's own frame count is used, since a number of seconds need not be a whole
        // number of frames.
        const size_t frames = job["streams"][0]["frames"].get<size_t>();
        PlayUntil([&] { return sink.Audios() >= frames; }, 10000);

        const auto blocks = sink.Audio();
        ASSERT_EQ(blocks.size(), frames) << "one PCM block per frame";
        std::vector<uint8_t> pcm;
        for (const auto& b : blocks) {
            // Two bytes a sample: 2048 samples in stereo are 8192 bytes, 2048 in mono or 1024 in
            // stereo are 4096.
            EXPECT_EQ(b.bytes.size(), static_cast<size_t>(c.samplesPerFrame * c.channels * 2))
                << "a frame of " << c.samplesPerFrame << " samples at " << c.channels << " channels";
            pcm.insert(pcm.end(), b.bytes.begin(), b.bytes.end());
        }
        int offset = 0;
        // Two decoders can put a different number of samples before the same sound, so the ratio
        // is taken at the best alignment. At 60 dB the remaining difference has a thousandth of
        // the signal's amplitude.
        const double snr = avstest::SnrBestOffset(avstest::AsSamples(avstest::ReadFile(ref)), avstest::AsSamples(pcm), c.channels,
                                                  4096, 4096, &offset);
        RecordProperty(std::string("snr_db_") + std::to_string(mic), std::to_string(snr));
        EXPECT_GE(snr, 60.0) << "offset " << offset;
        AvsStopMic(mic);
        AvsCloseMic(mic);
        ++mic;
    }
}
