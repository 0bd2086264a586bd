// The RTMP player against nginx's RTMP module on loopback, fed by ffmpeg with a test stream:
// what its callbacks deliver matches ffmpeg's decode of the same stream, and the statuses
// of connecting, stopping and losing the server.
#include "avengine/rtmp/RtmpPlayer.h"
#include "tests/avengine-carriers/support/Daemon.h"
#include "tests/avengine-carriers/support/MediaFixture.h"
#include "tests/avengine-carriers/support/ScriptedServer.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace carrierstest;

namespace {

// SetUp checks that this file is readable before writing it into the nginx configuration, so a
// machine without the module fails with a clear message.
constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// Everything the player handed over, shared with its threads.
struct Sink {
    // Guards the fields that the callbacks fill. The player's threads write them while the test
    // thread waits or reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> statuses;  // code, microphone
    std::vector<std::string> streamStates;
    RtmpVideoInfo video{};
    RtmpAudioInfo audio{};
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int16_t> pcm;
    // The callbacks compare the address of this member and the pointer value of videoUser, not
    // what they contain, so the player has to hand back exactly the pointers it was given.
    int audioUser = 7;
    const char* videoUser = "mic-0 view";
    bool wrongUser = false;

    // The predicate runs with the mutex held, so it must read the members directly; calling
    // FrameCount, SampleCount or Codes from it would lock the same mutex twice. On timeout the
    // result is the predicate's last value.
    template <typename Predicate>
    bool WaitUntil(Predicate done, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }
    // Counts from the beginning of the test, not from this call, so a status that has already
    // arrived satisfies it at once.
    bool WaitForStatus(int code, size_t count = 1, int timeoutMs = 20000)
    {
        return WaitUntil(
            [&] {
                size_t seen = 0;
                for (const auto& s : statuses)
                    seen += s.first == code;
                return seen >= count;
            },
            timeoutMs);
    }
    size_t FrameCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    size_t SampleCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pcm.size();
    }
    // Returns a copy in order of arrival, which the caller can examine without holding the lock.
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> codes;
        for (const auto& s : statuses)
            codes.push_back(s.first);
        return codes;
    }
};

// The sound and picture users are only markers to be checked, so those two callbacks find the sink
// here; OnStatus gets it through its own user pointer.
Sink* g_sink = nullptr;

void OnStatus(int32_t code, void* user, const void* info, int32_t mic)
{
    auto* sink = static_cast<Sink*>(user);
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->statuses.emplace_back(code, mic);
    if (code == kRtmpStatusVideoSize)
        sink->video = *static_cast<const RtmpVideoInfo*>(info);
    if (code == kRtmpStatusAudioReady)
        std::memcpy(&sink->audio, info, sizeof(RtmpAudioInfo));
    if (code == kRtmpStatusStreamState)
        sink->streamStates.emplace_back(static_cast<const char*>(info));
    sink->changed.notify_all();
}

void OnVideo(const char* user, const void* rgb, int32_t length)
{
    std::lock_guard<std::mutex> lock(g_sink->mutex);
    // Stays true once set, so a single wrong pointer during the run is still seen by the check at
    // the end.
    g_sink->wrongUser = g_sink->wrongUser || user != g_sink->videoUser;
    const auto* p = static_cast<const uint8_t*>(rgb);
    g_sink->frames.emplace_back(p, p + length);
    g_sink->changed.notify_all();
}

void OnAudio(int* user, const void* pcm, int32_t length)
{
    std::lock_guard<std::mutex> lock(g_sink->mutex);
    g_sink->wrongUser = g_sink->wrongUser || user != &g_sink->audioUser;
    const auto* p = static_cast<const int16_t*>(pcm);
    g_sink->pcm.insert(g_sink->pcm.end(), p, p + length / 2);
    g_sink->changed.notify_all();
}

class RtmpLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = lumora::testing::makeTempDir("rtmp-live");
        ASSERT_FALSE(dir_.empty());
        // Set before a player can exist, because its threads use this pointer as soon as media
        // arrives.
        g_sink = &sink_;
        nginx_ = FindProgram("nginx");
        ffmpeg_ = FindProgram("ffmpeg");
        ASSERT_FALSE(nginx_.empty()) << "nginx is not installed (nginx-light, scripts/install-deps)";
        ASSERT_FALSE(ffmpeg_.empty()) << "ffmpeg is not installed (scripts/install-deps)";
        ASSERT_EQ(access(kRtmpModule, R_OK), 0) << "the RTMP module is not installed (libnginx-mod-rtmp)";
        // Chosen first, since the nginx configuration, the stream URL and the SDP all contain it.
        port_ = FreeTcpPort();
        // With daemon and master_process off, nginx stays a single foreground process, the one
        // that Stop has to end. publish_notify makes the server tell players when a publisher
        // comes and goes, which the first test expects as stream states.
        WriteFile(dir_ + "/nginx.conf",
                  "daemon off;\nmaster_process off;\n"
                  "error_log " + dir_ + "/error.log info;\npid " + dir_ + "/nginx.pid;\n"
                  "load_module " + kRtmpModule + ";\n"
                  "events { worker_connections 64; }\n"
                  "rtmp { server { listen 127.0.0.1:" + std::to_string(port_) +
                      "; application live { live on; publish_notify on; } } }\n");
        ASSERT_TRUE(nginx.Start({nginx_, "-e", dir_ + "/error.log", "-p", dir_ + "/", "-c", dir_ + "/nginx.conf"},
                                dir_ + "/nginx.log", port_))
            << ReadFile(dir_ + "/nginx.log") << ReadFile(dir_ + "/error.log");
        url_ = "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/hall9_0";
        const std::string sdp = "v=0\r\nc=IN IP4 127.0.0.1\r\nm=video " + std::to_string(port_) +
                                " RTMP 96\r\na=url:" + url_ + "\r\n";
        // The player learns the stream's address from this stub, which answers a request with the
        // SDP whatever was asked. The text is captured by value because the handler runs after
        // SetUp has returned.
        stub_ = std::make_unique<ScriptedServer>([sdp](Conversation& c) {
            c.ReadHttpHeader();
            c.Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
        });
        // Takes no player, so it has to be called before StartPlayer; it is repeated for each test
        // because the stub is new each time.
        media_set_stream_list_host("127.0.0.1", stub_->port());
    }
    void TearDown() override
    {
        // The tests close their player before this point, since the callbacks would otherwise find
        // g_sink null.
        publisher.Stop();
        nginx.Stop();
        stub_.reset();
        g_sink = nullptr;
        // After a failure the directory stays, with the logs of nginx and ffmpeg for inspection.
        if (!HasFailure())
            std::filesystem::remove_all(dir_);
    }

    RtmpPlayer* StartPlayer()
    {
        RtmpPlayer* player = media_create(1001, 9, &OnStatus, &sink_, 2);
        EXPECT_NE(player, nullptr);
        if (player) {
            // The last argument is the bitrate in kbit/s; 64 comes back as 64000 in the audio
            // info. Non-fatal checks are used because this function returns a value.
            EXPECT_EQ(media_start_mic(player, 0, &OnAudio, &sink_.audioUser, &OnVideo, sink_.videoUser, 64), 0);
        }
        return player;
    }

    // Only builds the command line, so a caller can wait for it with RunProgram or leave it
    // running with Spawn. -re sends at playing speed, and -c copy passes on the encoded stream
    // unchanged, which keeps the fixture's reference decode valid.
    std::vector<std::string> Publish(const std::string& flv, bool loop)
    {
        std::vector<std::string> argv = {ffmpeg_, "-hide_banner", "-nostdin", "-re"};
        // An input option in ffmpeg, so it has to stand before -i.
        if (loop)
            argv.insert(argv.end(), {"-stream_loop", "-1"});
        argv.insert(argv.end(), {"-i", flv, "-c", "copy", "-f", "flv", url_});
        return argv;
    }

    std::string dir_, nginx_, ffmpeg_, url_;
    int port_ = 0;
    Daemon nginx;
    Daemon publisher;
    std::unique_ptr<ScriptedServer> stub_;
    Sink sink_;
};

}  // namespace

TEST_F(RtmpLive, DeliversWhatFfmpegDecodesAndReportsConnectAndStop)
{
    MediaSpec spec;
    spec.seconds = 3;
    spec.sampleRate = 44100;
    spec.channels = 2;
    MediaFixture media;
    std::string error;
    ASSERT_TRUE(MakeMedia(dir_, "live", spec, &media, &error)) << error;

    RtmpPlayer* player = StartPlayer();
    ASSERT_NE(player, nullptr);
    // Publishing begins only after the player is connected; otherwise it could miss the first
    // pictures and the exact count below would not hold.
    ASSERT_TRUE(sink_.WaitForStatus(kRtmpStatusStarted)) << "the player waits on the stream before it is published";
    ASSERT_EQ(RunProgram(Publish(media.flv, false), dir_ + "/publish.log"), 0) << ReadFile(dir_ + "/publish.log");
    // Leaves out two frames of 1024 stereo samples, 4096 values, for the decoder's start-up delay.
    const size_t wantSamples = media.pcm.size() - 2048 * 2;
    EXPECT_TRUE(sink_.WaitUntil([&] { return sink_.frames.size() >= media.frames.size() && sink_.pcm.size() >= wantSamples; }))
        << sink_.FrameCount() << " of " << media.frames.size() << " pictures, " << sink_.SampleCount() << " of "
        << media.pcm.size() << " samples";
    EXPECT_TRUE(sink_.WaitForStatus(kRtmpStatusFailed)) << "the server ends the session when the publisher leaves";
    EXPECT_EQ(media_stop_mic(player, 0), 0);
    EXPECT_TRUE(sink_.WaitForStatus(kRtmpStatusClosed));
    media_close(player, 0);

    // Taken after media_close and held to the end, so the fields are read directly from here; the
    // methods of Sink that lock would block.
    std::lock_guard<std::mutex> lock(sink_.mutex);
    EXPECT_FALSE(sink_.wrongUser) << "callbacks get the users given at start";
    // Connected; the server's notices of the publisher coming and going; the session it
    // ended; closed by the stop.
    std::vector<int> codes;
    for (const auto& s : sink_.statuses) {
        EXPECT_EQ(s.second, 0);
        // These two depend on when the sequence headers arrive, so they are left out and the
        // remaining codes can be compared in exact order.
        if (s.first != kRtmpStatusAudioReady && s.first != kRtmpStatusVideoSize)
            codes.push_back(s.first);
    }
    EXPECT_EQ(codes, (std::vector<int>{kRtmpStatusStarted, kRtmpStatusStreamState, kRtmpStatusStreamState,
                                       kRtmpStatusFailed, kRtmpStatusClosed}));
    EXPECT_EQ(sink_.streamStates,
              (std::vector<std::string>{"NetStream.Play.PublishNotify", "NetStream.Play.UnpublishNotify"}));
    EXPECT_EQ(sink_.video.width, 320);
    EXPECT_EQ(sink_.video.height, 240);
    EXPECT_EQ(sink_.audio.channels, 2);
    EXPECT_EQ(int{sink_.audio.sampleRate}, 44100);
    EXPECT_EQ(int{sink_.audio.bitrate}, 64000);

    ASSERT_EQ(sink_.frames.size(), media.frames.size());
    double worst = 99;
    for (size_t i = 0; i < media.frames.size(); ++i) {
        ASSERT_EQ(sink_.frames[i].size(), media.frames[i].size());
        worst = std::min(worst, Psnr(media.frames[i].data(), sink_.frames[i].data(), media.frames[i].size()));
    }
    EXPECT_GE(worst, 40.0);
    // The decoders differ only in start-up delay: align within two frames, then compare.
    double best = -100;
    // Two frames of stereo are 4096 values, and steps of 2 keep left with left.
    for (long shift = -4096; shift <= 4096; shift += 2) {
        const size_t a = shift < 0 ? static_cast<size_t>(-shift) : 0;
        const size_t b = shift > 0 ? static_cast<size_t>(shift) : 0;
        // Both recordings must be longer than the largest shift, or the unsigned subtraction would
        // wrap. Three seconds of 44.1 kHz stereo is about 264600 values.
        const size_t n = std::min(media.pcm.size() - a, sink_.pcm.size() - b);
        best = std::max(best, Snr(media.pcm.data() + a, sink_.pcm.data() + b, n));
    }
    EXPECT_GE(best, 40.0);
}

TEST_F(RtmpLive, StateSwitchesAndServerLoss)
{
    MediaSpec spec;
    spec.seconds = 2;
    MediaFixture media;
    std::string error;
    ASSERT_TRUE(MakeMedia(dir_, "loop", spec, &media, &error)) << error;
    // Loops in the background, so the stream does not end by itself while the switches are tested.
    ASSERT_TRUE(publisher.Spawn(Publish(media.flv, true), dir_ + "/publish.log"));

    RtmpPlayer* player = StartPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(sink_.WaitForStatus(kRtmpStatusStarted));
    ASSERT_TRUE(sink_.WaitUntil([&] { return sink_.frames.size() >= 5 && !sink_.pcm.empty(); }))
        << ReadFile(dir_ + "/publish.log");

    // Video off: pictures stop while sound goes on; on again: pictures from the next key frame.
    EXPECT_EQ(media_set_mic_state(player, 0, 1, 0), 0);
    // Gives pictures already on their way time to arrive before the count that must then stand
    // still.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t framesWhenOff = sink_.FrameCount();
    const size_t samplesWhenOff = sink_.SampleCount();
    // Sound serves as the clock: 44100 more values prove that the session is alive, so the
    // unchanged picture count comes from the switch and not from a stalled stream.
    ASSERT_TRUE(sink_.WaitUntil([&] { return sink_.pcm.size() > samplesWhenOff + 44100; }));
    EXPECT_EQ(sink_.FrameCount(), framesWhenOff);
    EXPECT_EQ(media_set_mic_state(player, 0, 1, 1), 0);
    EXPECT_TRUE(sink_.WaitUntil([&] { return sink_.frames.size() > framesWhenOff; }));

    // The server goes away.
    nginx.Stop();
    EXPECT_TRUE(sink_.WaitForStatus(kRtmpStatusFailed, 1, 10000)) << "status 6 when the server is lost";
    EXPECT_EQ(media_stop_mic(player, 0), 0);
    media_close(player, 0);
    // Read after media_close, so that the closing status is in the list.
    const std::vector<int> codes = sink_.Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kRtmpStatusStarted);
    EXPECT_EQ(codes.back(), kRtmpStatusClosed);
    // The loss is reported once; neither the stop nor the close that follows may add another
    // failure.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kRtmpStatusFailed), 1);
}
