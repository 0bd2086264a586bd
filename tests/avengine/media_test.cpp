// Media through the whole engine on the stepped clock: packets from the media server (or
// fed in-process) to the application's callbacks, with real decoders or the
// pass-through codec.
#include "avengine/AvsApi.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/avengine/support/RtpBuild.h"
#include "tests/avengine/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

using namespace avstest;

namespace {

// The pixels are a deep copy taken inside the callback, and tick is the stepped clock's time at
// that moment. Tests can therefore check content and timing long after the engine has reused its
// own buffer.
struct VideoFrame {
    uint32_t tick;
    int width, height;
    std::vector<uint8_t> pixels;
};
struct AudioBlock {
    uint32_t tick;
    std::vector<uint8_t> pcm;
};

// Collects what the engine delivers, passed to it as the user pointer. The callbacks append under
// m, and a test that reads the vectors directly holds m as well. Videos() and Audios() lock m
// themselves, so calling them while already holding it would deadlock, since the mutex is not
// recursive.
struct Sink {
    std::mutex m;
    std::vector<VideoFrame> video;
    std::vector<AudioBlock> audio;
    static int OnVideo(const void* user, const AvsVideoFrame* f)
    {
        auto* s = static_cast<Sink*>(const_cast<void*>(user));
        if (!f)
            return 0;
        std::lock_guard<std::mutex> l(s->m);
        // The length comes from f->size and not from width times height, so a pass-through payload
        // of 300 bytes is kept just as exactly as a full RGB picture.
        s->video.push_back({AvsTickMs(), f->width, f->height, std::vector<uint8_t>(f->data, f->data + f->size)});
        return 0;
    }
    static int OnAudio(const void* user, const void* pcm, int32_t length)
    {
        auto* s = static_cast<Sink*>(const_cast<void*>(user));
        if (!pcm)
            return 0;
        std::lock_guard<std::mutex> l(s->m);
        const auto* p = static_cast<const uint8_t*>(pcm);
        s->audio.push_back({AvsTickMs(), std::vector<uint8_t>(p, p + length)});
        return 0;
    }
    size_t Videos()
    {
        std::lock_guard<std::mutex> l(m);
        return video.size();
    }
    size_t Audios()
    {
        std::lock_guard<std::mutex> l(m);
        return audio.size();
    }
};

// Lives outside the fixture because OnEvent is registered without a pointer to one. It is atomic
// because the callback may run on an engine thread while SetUp polls it, and SetUp resets it for
// every test.
std::atomic<int> g_logins{0};
int OnEvent(int32_t, int32_t code, const void* data)
{
    // The code is tested first, so data is dereferenced only for code 3, the one event whose data
    // is read here as a 16-bit value. Other events pass through uncounted.
    if (code == 3 && *static_cast<const uint16_t*>(data) == 1)
        ++g_logins;
    return 0;
}

// Brings up an engine logged in to a local server before each test. TearDown closes the engine
// while the members still exist; they are then destroyed in reverse order, so the server goes
// before the clock it was built under. Keep the clock as the first member.
struct Engine : ::testing::Test {
    ScopedEngineClock engine{500000};
    FakeMediaServer server;
    uint32_t openedAt = 0;

    void SetUp() override
    {
        g_logins = 0;
        ASSERT_EQ(AvsOpenMedia(), 1);
        openedAt = AvsTickMs();
        AvsSetToken(1);
        // Registered before the connection is made, so the login event that the wait at the end of
        // SetUp depends on cannot slip by uncounted.
        AvsSetEventCallback(&OnEvent, 0);
        engine.clock.Quiesce();
        ASSERT_EQ(AvsQueryConn(77, server.Host().c_str(), server.Port(), nullptr, 0, 5), 1);
        engine.clock.Quiesce();
        ASSERT_TRUE(server.WaitFor([] { return g_logins == 1; }));
    }
    void TearDown() override { AvsCloseMedia(); }

    // Describes both streams to the engine before starting the microphone; audio-only tests pass 0
    // as the video channel. A failed ASSERT in this helper returns from the helper alone, so the
    // calling test goes on and fails later at its own checks.
    void StartMic(int mic, Sink* sink, uint32_t audioChannel, uint32_t videoChannel, int width = 352, int height = 288,
                  int rate = 44100, int channels = 2, int kbps = 20)
    {
        ASSERT_EQ(AvsOpenMic(mic), 1);
        const RKN_STRU_AUDIO_INFO a{4, rate, static_cast<uint16_t>(kbps), static_cast<uint8_t>(channels), 16, audioChannel};
        const RKN_STRU_VIDEO_INFO v{7, 15, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 24, videoChannel};
        ASSERT_EQ(AvsSetMicAudioInfo(mic, &a), 1);
        ASSERT_EQ(AvsSetMicVideoInfo(mic, &v), 1);
        ASSERT_EQ(AvsStartMic(mic, &Sink::OnVideo, sink, &Sink::OnAudio, sink), 1);
        // Lets the engine's threads settle at the present time, so a tick read straight after
        // StartMic is the moment the streams started.
        engine.clock.Quiesce();
    }
    CEndPoint* Ep() { return CAvsClient::Instance().EndPoint(); }
    // Sends packets through the server and waits until the engine took them.
    void SendAll(const std::vector<std::vector<uint8_t>>& packets, const std::set<size_t>& drop = {})
    {
        // The count runs over the end point's whole life, so only the difference from this
        // starting value belongs to the present call.
        const int64_t before = Ep()->ReceivedPacketCount();
        int64_t expected = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            // A dropped packet is still handed to the server, flagged as lost, and is left out of
            // the expected count. Three packets with drop {0} wait for two. The wait uses >=
            // because further packets, such as resends, may raise the count beyond that.
            server.SendMedia(packets[i], drop.count(i) > 0);
            expected += drop.count(i) ? 0 : 1;
        }
        ASSERT_TRUE(server.WaitFor([&] { return Ep()->ReceivedPacketCount() - before >= expected; }));
    }
    // Feeds packets straight into the end point's receive function.
    void Feed(const std::vector<uint8_t>& packet)
    {
        // Gives the server's address and port as the source, so the packet looks as if it came
        // from there. No socket is involved, so the call needs no waiting and the clock stays
        // where it is.
        Ep()->Receive(packet.data(), static_cast<int>(packet.size()), server.Host().c_str(), server.Port(), 0);
    }
    // Checks the condition before each step and gives up silently once limitMs of stepped time is
    // used. It reports nothing, so callers must assert the result themselves. A smaller step stops
    // closer to the moment the condition came true.
    void AdvanceUntil(const std::function<bool()>& done, uint32_t limitMs, uint32_t stepMs = 50)
    {
        for (uint32_t t = 0; t < limitMs && !done(); t += stepMs)
            engine.clock.Advance(stepMs);
    }
};

// Writes ts little-endian into the first four bytes and fills the rest with 0x5A, so size must be
// at least 4. For 7020 the payload starts 6C 1B 00 00. The pass-through codec keeps these bytes,
// which lets TagOf tell which packet a delivered block came from.
std::vector<uint8_t> Tagged(uint32_t ts, size_t size = 40)
{
    std::vector<uint8_t> p(size, 0x5A);
    for (int i = 0; i < 4; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(ts >> (8 * i));
    return p;
}
// The top byte is widened to unsigned before the shift, because a value of 0x80 or more moved up
// by 24 bits would not fit the int it is otherwise promoted to.
uint32_t TagOf(const std::vector<uint8_t>& p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Builds exactly one packet and never splits the payload; tests with larger frames use Packetise.
// Callers pass type 11 for audio channels and 29 for video channels.
std::vector<uint8_t> Media(uint8_t pt, uint32_t ssrc, uint16_t seq, uint32_t ts, const std::vector<uint8_t>& payload, bool marker = false)
{
    RtpFields f;
    f.payloadType = pt;
    f.ssrc = ssrc;
    f.seq = seq;
    f.timestamp = ts;
    f.marker = marker;
    return BuildRtp(f, payload);
}

}  // namespace

// ---- real media ----

TEST_F(Engine, VideoFramesMatchFfmpegsOwnDecode)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(MakeH264(dir.Path("cif.h264"), 352, 288, 4.0));
    ASSERT_TRUE(DecodeRgbReference(dir.Path("cif.h264"), dir.Path("ref.rgb")));
    const auto units = SplitAccessUnits(ReadFile(dir.Path("cif.h264")));
    const auto ref = ReadFile(dir.Path("ref.rgb"));
    const size_t frame = 352 * 288 * 3;
    // Proves that one access unit yields one reference picture of 352 * 288 * 3 = 304128 bytes.
    // The comparison below relies on this to match pictures by index.
    ASSERT_EQ(ref.size(), units.size() * frame);
    Sink sink;
    StartMic(1, &sink, 4001, 4002);
    uint16_t seq = 65400;  // wraps during the stream
    for (size_t i = 0; i < units.size(); ++i) {
        // Timestamps are milliseconds at 15 pictures a second: 0, 66, 133, 200 above the base.
        // Multiplying before dividing keeps the rounding from adding up, although the clock itself
        // moves a flat 66 ms per picture.
        SendAll(Packetise(units[i].bytes, 29, 4002, &seq, 20000 + static_cast<uint32_t>(i * 1000 / 15), units[i].keyFrame));
        engine.clock.Advance(66);
    }
    AdvanceUntil([&] { return sink.Videos() == units.size(); }, 60000);
    // Taken only after AdvanceUntil has finished, because its condition calls Videos(), which
    // locks the same mutex.
    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.video.size(), units.size()) << "every frame sent arrives";
    double worst = 1e9;
    int worstDiff = 0;
    for (size_t k = 0; k < sink.video.size(); ++k) {
        const auto& f = sink.video[k];
        ASSERT_EQ(f.pixels.size(), frame);
        EXPECT_EQ(f.width, 352);
        EXPECT_EQ(f.height, 288);
        int maxDiff = 0;
        // Picture k of the reference starts at byte k * 304128, so one missing or repeated picture
        // would shift all later comparisons and show up as a poor PSNR.
        const double psnr = Psnr(f.pixels.data(), ref.data() + k * frame, frame, &maxDiff);
        worst = std::min(worst, psnr);
        worstDiff = std::max(worstDiff, maxDiff);
    }
    RecordProperty("worst_psnr_db", std::to_string(worst));
    // PSNR averages the error over a whole picture and could hide a few bad bytes; the second
    // limit bounds the difference of each single byte.
    EXPECT_GE(worst, 45.0);
    EXPECT_LE(worstDiff, 4);
}

TEST_F(Engine, VideoSizeChangesMidStream)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(MakeH264(dir.Path("a.h264"), 352, 288, 1.0));
    ASSERT_TRUE(MakeH264(dir.Path("b.h264"), 640, 480, 1.0));
    ASSERT_TRUE(MakeH264(dir.Path("c.h264"), 176, 144, 1.0));
    auto units = SplitAccessUnits(ReadFile(dir.Path("a.h264")));
    // The clips are joined into one list, so the engine sees a single stream whose picture size
    // changes and not three separate streams.
    for (const char* more : {"b.h264", "c.h264"}) {
        const auto u = SplitAccessUnits(ReadFile(dir.Path(more)));
        units.insert(units.end(), u.begin(), u.end());
    }
    Sink sink;
    StartMic(2, &sink, 4101, 4102);
    uint16_t seq = 1;
    for (size_t i = 0; i < units.size(); ++i) {
        // Both seq and i run on across the joins, so sequence numbers and timestamps never restart
        // when the size changes.
        SendAll(Packetise(units[i].bytes, 29, 4102, &seq, 20000 + static_cast<uint32_t>(i * 1000 / 15), units[i].keyFrame));
        engine.clock.Advance(66);
    }
    const size_t expected = units.size() - 2;  // each size change costs one picture
    AdvanceUntil([&] { return sink.Videos() == expected; }, 60000);
    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.video.size(), expected);
    std::vector<std::pair<int, int>> sizes;
    for (const auto& f : sink.video) {
        EXPECT_EQ(f.pixels.size(), static_cast<size_t>(f.width * f.height * 3));
        // Runs of equal sizes collapse into one entry. A late picture of an earlier size would add
        // a fourth entry and fail the comparison below.
        if (sizes.empty() || sizes.back() != std::pair{f.width, f.height})
            sizes.emplace_back(f.width, f.height);
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{352, 288}, {640, 480}, {176, 144}}));
}

TEST_F(Engine, VideoResumesAtTheNextKeyFrameAfterALoss)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(MakeH264(dir.Path("a.h264"), 352, 288, 5.0));  // key frames at 0, 30, 60
    const auto units = SplitAccessUnits(ReadFile(dir.Path("a.h264")));
    // The expected count below holds only if the next key frame after the loss is unit 30, so the
    // encoder's output is checked first.
    ASSERT_TRUE(units[30].keyFrame);
    // With answers on, the resend request would bring the lost packet back and no picture would be
    // missing.
    server.SetResendAnswers(false);
    Sink sink;
    StartMic(3, &sink, 4201, 4202);
    uint16_t seq = 1;
    for (size_t i = 0; i < units.size(); ++i) {
        const auto packets = Packetise(units[i].bytes, 29, 4202, &seq, 20000 + static_cast<uint32_t>(i * 1000 / 15), units[i].keyFrame);
        // Only the first packet of unit 10 is lost. That unit cannot be completed, and units 11 to
        // 29 build on it until the key frame at 30, which makes 20 pictures withheld.
        SendAll(packets, i == 10 ? std::set<size_t>{0} : std::set<size_t>{});
        engine.clock.Advance(66);
    }
    const size_t expected = units.size() - 20;  // frames 10 to 29 are not shown
    AdvanceUntil([&] { return sink.Videos() >= expected; }, 60000);
    // Runs on after the expected count is reached, so that a damaged picture shown late would
    // still be counted and fail the exact check.
    engine.clock.Advance(3000);
    EXPECT_EQ(sink.Videos(), expected);
}

TEST_F(Engine, AudioThroughTheEngineDecodesLikeFfmpeg)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100' "
                      "-t 3 -ac 2 -f s16le '" + dir.Path("in.pcm") + "'"));
    ASSERT_TRUE(Shell(FdkaacEncoder() + " '" + dir.Path("in.pcm") + "' 44100 2 20000 29 '" + dir.Path("a.adts") + "'"));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i '" + dir.Path("a.adts") + "' -f s16le -ac 2 '" + dir.Path("ref.pcm") + "'"));
    const auto frames = SplitAdts(ReadFile(dir.Path("a.adts")));
    Sink sink;
    StartMic(0, &sink, 4301, 0, 352, 288, 44100, 2, 20);
    uint16_t seq = 100;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Strips the ADTS header, whose length is worked out per frame, because the RTP payload
        // carries the bare AAC frame.
        std::vector<uint8_t> raw(frames[i].begin() + static_cast<long>(AdtsHeaderLength(frames[i])), frames[i].end());
        // Each frame stands for 2048 samples, about 46.44 ms at 44100 Hz. Rounding from the exact
        // position gives 0, 46, 93 and so on; adding 46 each time would drift away from the sound.
        const uint32_t ts = 30000 + static_cast<uint32_t>(std::llround(static_cast<double>(i) * 2048 * 1000 / 44100));
        SendAll({Media(11, 4301, seq++, ts, raw)});
        engine.clock.Advance(46);
    }
    AdvanceUntil([&] { return sink.Audios() == frames.size(); }, 10000, 20);
    std::lock_guard<std::mutex> l(sink.m);
    EXPECT_EQ(sink.audio.size(), frames.size());
    std::vector<uint8_t> all;
    for (const auto& b : sink.audio)
        all.insert(all.end(), b.pcm.begin(), b.pcm.end());
    int offset = 0;
    // The two decodes are compared at their best-fitting offset, so a constant start delay between
    // them does not count as noise.
    const double snr = SnrBestOffset(AsSamples(ReadFile(dir.Path("ref.pcm"))), AsSamples(all), 2, 4096, 4096, &offset);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 60.0);
}

// ---- playout timing, pass-through codec, packets fed in-process ----

struct Playout : Engine {
    // Built with the fixture, before SetUp opens the engine, and destroyed after TearDown has
    // closed it, so the engine meets only pass-through codecs during the whole test.
    ScopedPassThroughCodecs codecs;
};

TEST_F(Playout, FirstAudioAfterEachMicrophonesMinimumDelay)
{
    Sink mic0, mic2;
    StartMic(0, &mic0, 5001, 0);
    StartMic(2, &mic2, 5021, 0);
    // The clock does not move between here and the last Feed, so all 200 packets arrive at t0 and
    // the delays below are counted from their arrival.
    const uint32_t t0 = AvsTickMs();
    for (uint16_t i = 0; i < 100; ++i) {
        Feed(Media(11, 5001, i, 7000 + 20u * i, Tagged(7000 + 20u * i)));
        Feed(Media(11, 5021, i, 9000 + 20u * i, Tagged(9000 + 20u * i)));
    }
    engine.clock.Advance(1300);
    std::lock_guard<std::mutex> l0(mic0.m);
    std::lock_guard<std::mutex> l2(mic2.m);
    ASSERT_FALSE(mic0.audio.empty());
    ASSERT_FALSE(mic2.audio.empty());
    const uint32_t first0 = mic0.audio[0].tick - t0;
    const uint32_t first2 = mic2.audio[0].tick - t0;
    // Microphone 0 holds its first audio back for 200 ms and microphone 2 for 1200 ms. As the
    // mixer runs every 20 ms, the first block may come up to 19 ms later than that.
    EXPECT_GE(first0, 200u);
    EXPECT_LT(first0, 220u) << "the first mixer tick after 200 ms";
    EXPECT_GE(first2, 1200u);
    EXPECT_LT(first2, 1220u);
    // Then one block every 20 ms, in timestamp order.
    for (size_t i = 1; i < mic0.audio.size(); ++i) {
        EXPECT_EQ(mic0.audio[i].tick - mic0.audio[i - 1].tick, 20u) << i;
        // Ties each block to its packet: block 1 must carry 7020. A lost or swapped packet breaks
        // the match even when the rhythm stays right.
        EXPECT_EQ(TagOf(mic0.audio[i].pcm), 7000 + 20u * i);
    }
}

TEST_F(Playout, VideoWaitsForTheAudioOfItsMicrophone)
{
    Sink sink;
    StartMic(1, &sink, 5101, 5102);
    // Audio every 20 ms and video every 60 ms on one timeline, fed as they would arrive.
    uint16_t aseq = 0, vseq = 0;
    for (uint32_t t = 0; t < 4000; t += 20) {
        Feed(Media(11, 5101, aseq++, 40000 + t, Tagged(40000 + t)));
        // One packet is a whole picture here, and the marker is set on every tenth one, starting
        // with the first.
        if (t % 60 == 0)
            Feed(Media(29, 5102, vseq++, 40000 + t, Tagged(40000 + t, 300), t % 600 == 0));
        engine.clock.Advance(20);
    }
    engine.clock.Advance(3000);
    std::lock_guard<std::mutex> l(sink.m);
    // 67 pictures and 200 audio blocks were fed. These lower limits keep the loop below from
    // passing on a handful of pictures or none.
    ASSERT_GT(sink.video.size(), 40u);
    ASSERT_GT(sink.audio.size(), 150u);
    size_t a = 0;
    for (const auto& v : sink.video) {
        const uint32_t ts = TagOf(v.pixels);
        // Every picture's timestamp also occurs in the audio, since 60 is a multiple of 20. Both
        // lists are in timestamp order, so the index only moves forward.
        while (a < sink.audio.size() && TagOf(sink.audio[a].pcm) < ts)
            ++a;
        ASSERT_LT(a, sink.audio.size());
        // Shown at most 29 ms ahead of its audio (the sync tolerance) and within one
        // playout step after it.
        const int32_t lead = static_cast<int32_t>(v.tick - sink.audio[a].tick);
        // A negative lead means the picture came first. The ticks are unsigned, so 100 - 120 wraps
        // around and the cast to a signed type turns it back into -20.
        EXPECT_GE(lead, -29) << "video " << ts;
        EXPECT_LE(lead, 50) << "video " << ts;
    }
}

TEST_F(Playout, VideoPlayoutSleepsWhileItsRingIsEmptyAndKeepsItsSchedule)
{
    // Wake-ups of every engine thread over 2 s with an audio stream only, then with a
    // second microphone's audio and video streams added, none of them receiving.
    Sink audioOnly, sink;
    StartMic(3, &audioOnly, 5301, 0);
    // Lets the wake-ups caused by starting the stream pass before counting begins; the same is
    // done for the second microphone below.
    engine.clock.Advance(100);
    uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(2000);
    const uint64_t withoutVideo = engine.clock.Wakeups() - before;

    StartMic(4, &sink, 5401, 5402);
    const uint32_t started = AvsTickMs();
    engine.clock.Advance(100);
    before = engine.clock.Wakeups();
    engine.clock.Advance(2000);
    // The video playout would wake 40 times in 2 s; with its ring empty it sleeps on.
    EXPECT_LE(engine.clock.Wakeups() - before, withoutVideo + 2);

    Feed(Media(29, 5402, 0, 90000, Tagged(90000, 300), true));
    AdvanceUntil([&] { return sink.Videos() == 1; }, 3000, 10);
    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.video.size(), 1u);
    EXPECT_EQ((sink.video[0].tick - started) % 50, 0u) << "shown on a tick of the playout's own schedule";
}

TEST_F(Playout, IdleVideoPlayoutIsWokenByAWholeFrameNotByItsFirstPacket)
{
    // A frame of three packets whose last two come after the playout's minimum delay: woken
    // by the first, the playout would take the frame without them and lose it.
    Sink sink;
    StartMic(6, &sink, 5601, 5602);
    engine.clock.Advance(100);
    uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(1500);
    const uint64_t empty = engine.clock.Wakeups() - before;

    std::vector<uint8_t> frame(2500);
    // The pattern repeats every 256 bytes, which does not divide the 1000-byte pieces evenly, so
    // pieces joined in the wrong order would differ from the original.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    uint16_t seq = 0;
    // At 1000 bytes a packet, 2500 bytes split into 1000, 1000 and 500.
    const auto packets = Packetise(frame, 29, 5602, &seq, 60000, true, 1000);
    ASSERT_EQ(packets.size(), 3u);
    Feed(packets[0]);
    before = engine.clock.Wakeups();
    engine.clock.Advance(1500);
    EXPECT_LE(engine.clock.Wakeups() - before, empty + 1) << "the playout slept through the part of a frame";
    // An incomplete frame must be neither shown nor thrown away, as the last check needs all three
    // pieces.
    EXPECT_EQ(sink.Videos(), 0u);

    Feed(packets[1]);
    Feed(packets[2]);
    AdvanceUntil([&] { return sink.Videos() == 1; }, 3000, 10);
    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.video.size(), 1u);
    EXPECT_EQ(sink.video[0].pixels, frame);
}

TEST_F(Playout, MixerSleepsWhileEveryAudioRingIsEmptyAndKeepsItsSchedule)
{
    Sink sink;
    StartMic(5, &sink, 5501, 0);
    const uint32_t started = AvsTickMs();
    engine.clock.Advance(100);
    // The mixer alone would wake 100 times in 2 s; with nothing to mix it sleeps on.
    const uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(2000);
    // Far below the 100 wake-ups of a mixer ticking every 20 ms, yet with room for those of other
    // engine threads.
    EXPECT_LT(engine.clock.Wakeups() - before, 20u);

    Feed(Media(11, 5501, 0, 70000, Tagged(70000)));
    AdvanceUntil([&] { return sink.Audios() == 1; }, 3000, 10);
    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.audio.size(), 1u);
    EXPECT_EQ(TagOf(sink.audio[0].pcm), 70000u);
    EXPECT_EQ((sink.audio[0].tick - started) % 20, 0u) << "mixed on a tick of the mixer's own schedule";
}

TEST_F(Playout, MutedStreamKeepsEmptyingItsRingAndDeliversNothing)
{
    Sink sink;
    StartMic(4, &sink, 5401, 0);
    // The second argument 0 mutes the microphone's audio and 1, used further down, turns it on
    // again; the stream stays open in between.
    AvsSwitchMicAudio(4, 0, 1);
    for (uint16_t i = 0; i < 50; ++i)
        Feed(Media(11, 5401, i, 3000 + 20u * i, Tagged(i)));
    engine.clock.Advance(3000);
    EXPECT_EQ(sink.Audios(), 0u);
    // Starts at a value the check refuses, so the test also fails if the stream is not found and
    // the lambda never runs.
    size_t pending = 99;
    Ep()->WithStream(5401, [&](CRemoteStream& s) { pending = static_cast<size_t>(s.Pending()); });
    EXPECT_EQ(pending, 0u);
    AvsSwitchMicAudio(4, 1, 1);
    // Continues the stream exactly, with sequence 50 after 49 and timestamp 3000 + 20 * 50. The
    // single block counted below shows that nothing from the muted time is played afterwards.
    Feed(Media(11, 5401, 50, 4000, Tagged(4000)));
    engine.clock.Advance(1300);
    EXPECT_EQ(sink.Audios(), 1u);
}

namespace {

// A sink that stops or closes its own microphone from inside the first callback. Its static
// callbacks hide those of Sink and cast the user pointer to StoppingSink, so register them only
// with such an object. Sink must remain its first base, as Sink::OnAudio receives the same untyped
// pointer.
struct StoppingSink : Sink {
    int mic = 0;
    bool closeInstead = false;
    std::atomic<int> calls{0};
    static int OnAudio(const void* user, const void* pcm, int32_t length)
    {
        auto* s = static_cast<StoppingSink*>(const_cast<void*>(user));
        // The block is recorded before the microphone is stopped, so a test sees exactly one
        // block.
        Sink::OnAudio(user, pcm, length);
        // Null blocks are not counted because the && ends the test early. The post-increment lets
        // only the first real block trigger the stop.
        if (pcm && s->calls++ == 0)
            s->closeInstead ? AvsCloseMic(s->mic) : AvsStopMic(s->mic);
        return 0;
    }
    static int OnVideo(const void* user, const AvsVideoFrame* f)
    {
        auto* s = static_cast<StoppingSink*>(const_cast<void*>(user));
        if (f && s->calls++ == 0)
            AvsStopMic(s->mic);
        return 0;
    }
};

}  // namespace

// The stop request comes from the very thread that is running the callback. If stopping waited
// there for that thread to finish, it would wait for itself. Both AvsStopMic and AvsCloseMic are
// tried, each with its own microphone and channel.
TEST_F(Playout, CallbackThatStopsItsOwnMicrophoneDoesNotDeadlock)
{
    for (bool closeInstead : {false, true}) {
        StoppingSink sink;
        sink.mic = closeInstead ? 6 : 5;
        sink.closeInstead = closeInstead;
        const uint32_t channel = 5500u + static_cast<uint32_t>(sink.mic);
        ASSERT_EQ(AvsOpenMic(sink.mic), 1);
        const RKN_STRU_AUDIO_INFO a{4, 44100, 20, 2, 16, channel};
        AvsSetMicAudioInfo(sink.mic, &a);
        ASSERT_EQ(AvsStartMic(sink.mic, nullptr, nullptr, &StoppingSink::OnAudio, &sink), 1);
        engine.clock.Quiesce();
        for (uint16_t i = 0; i < 20; ++i)
            Feed(Media(11, channel, i, 1000 + 20u * i, Tagged(i)));
        // The first block's callback stops the microphone; time stands still until it did.
        AdvanceUntil([&] { return sink.calls.load() >= 1; }, 2000, 20);
        ASSERT_TRUE(server.WaitFor([&] { return !Ep()->HasStream(channel); })) << "stopped after the callback returned";
        engine.clock.Advance(1000);
        // Twenty blocks were queued, so just one delivered after another second proves that the
        // rest were dropped with the stream.
        EXPECT_EQ(sink.Audios(), 1u);
        EXPECT_FALSE(Ep()->MixerRunning()) << "the last audio stream is gone, the mixer stopped";
    }
}

TEST_F(Playout, VideoCallbackThatStopsItsOwnMicrophoneDoesNotDeadlock)
{
    StoppingSink sink;
    sink.mic = 7;
    ASSERT_EQ(AvsOpenMic(7), 1);
    const RKN_STRU_AUDIO_INFO a{4, 44100, 20, 2, 16, 5701};
    const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, 5702};
    AvsSetMicAudioInfo(7, &a);
    AvsSetMicVideoInfo(7, &v);
    ASSERT_EQ(AvsStartMic(7, &StoppingSink::OnVideo, &sink, nullptr, nullptr), 1);
    engine.clock.Quiesce();
    for (uint16_t i = 0; i < 40; ++i)
        Feed(Media(29, 5702, i, 1000 + 66u * i, Tagged(i, 200), i == 0));
    AdvanceUntil([&] { return sink.calls.load() >= 1; }, 5000, 50);
    ASSERT_TRUE(server.WaitFor([&] { return !Ep()->HasStream(5702); }));
    engine.clock.Advance(1000);
    // Counts calls and not Videos(), because this callback does not store the pictures it gets.
    // With 40 queued, a second call would mean that playout went on after the stop.
    EXPECT_EQ(sink.calls.load(), 1);
}
