// Sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) through the whole engine on the
// stepped clock: the same packets, the same ticks and the same decoded output on every
// run, whatever the machine is doing. For comparing changes by instruction counts
// (valgrind --tool=callgrind; the stepped clock's own hand-overs cost the same on every
// run, the engine's share is the inclusive cost of its thread bodies). Prints hashes of
// the delivered pictures and PCM, which must not change when the engine gets faster.
// LUMORA_BENCH_SECONDS sets the media length (default 8 s, 3 s with LUMORA_BENCH_SHORT).
#include "avengine/AvsApi.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/RtpBuild.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace avstest;

namespace {

constexpr int kMics = 16;
constexpr uint32_t kStepMs = 10;
constexpr size_t kLot = 24;

// A hash per stream, so the result does not depend on how the streams' threads
// interleave; eight bytes a step keeps it cheap next to the engine's work.
struct StreamHash {
    uint64_t hash = 1469598103934665603ull;
    uint64_t count = 0;
    void Add(const uint8_t* p, size_t n)
    {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < n; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
        hash = (hash ^ n) * 1099511628211ull;
        ++count;
    }
};

struct Sink {
    std::mutex m;
    StreamHash video[kMics];
    StreamHash audio[kMics];
};

// The callbacks' user: the microphone's number and the sink.
struct MicUser {
    Sink* sink;
    int mic;
    static int OnVideo(const void* user, const AvsVideoFrame* f)
    {
        const auto* u = static_cast<const MicUser*>(user);
        if (!f || !f->data)
            return 0;
        std::lock_guard<std::mutex> l(u->sink->m);
        u->sink->video[u->mic].Add(static_cast<const uint8_t*>(f->data), f->size);
        return 0;
    }
    static int OnAudio(const void* user, const void* pcm, int32_t length)
    {
        const auto* u = static_cast<const MicUser*>(user);
        if (!pcm || length <= 0)
            return 0;
        std::lock_guard<std::mutex> l(u->sink->m);
        u->sink->audio[u->mic].Add(static_cast<const uint8_t*>(pcm), static_cast<size_t>(length));
        return 0;
    }
};

std::atomic<int> g_logins{0};
int OnEvent(int32_t, int32_t code, const void* data)
{
    if (code == 3 && *static_cast<const uint16_t*>(data) == 1)
        ++g_logins;
    return 0;
}

uint64_t Combine(const StreamHash* h)
{
    uint64_t all = 0;
    for (int i = 0; i < kMics; ++i)
        all = all * 31 + h[i].hash;
    return all;
}

uint64_t Count(const StreamHash* h)
{
    uint64_t n = 0;
    for (int i = 0; i < kMics; ++i)
        n += h[i].count;
    return n;
}

// One media step: every packet due in the step, for every microphone.
struct Step {
    std::vector<std::vector<uint8_t>> packets;
};

std::vector<Step> Schedule(int seconds, const std::vector<AccessUnit>& video, const std::vector<std::vector<uint8_t>>& audio)
{
    std::vector<Step> steps(static_cast<size_t>(seconds * 1000 / static_cast<int>(kStepMs)));
    std::vector<uint16_t> vseq(kMics, 1), aseq(kMics, 30000);
    const double audioMs = 2048.0 * 1000.0 / 44100.0;
    long nextVideo = 0, nextAudio = 0;
    for (size_t s = 0; s < steps.size(); ++s) {
        const double end = static_cast<double>((s + 1) * kStepMs);
        while (nextVideo * 1000.0 / 15.0 < end) {
            const auto& u = video[static_cast<size_t>(nextVideo) % video.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(nextVideo * 1000 / 15);
            for (int mic = 0; mic < kMics; ++mic)
                for (auto& p : Packetise(u.bytes, 29, 2000u + mic, &vseq[static_cast<size_t>(mic)], ts, u.keyFrame))
                    steps[s].packets.push_back(std::move(p));
            ++nextVideo;
        }
        while (nextAudio * audioMs < end) {
            const auto& a = audio[static_cast<size_t>(nextAudio) % audio.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(std::llround(nextAudio * audioMs));
            for (int mic = 0; mic < kMics; ++mic) {
                RtpFields f;
                f.payloadType = 11;
                f.ssrc = 1000u + mic;
                f.seq = aseq[static_cast<size_t>(mic)]++;
                f.timestamp = ts;
                steps[s].packets.push_back(BuildRtp(f, a));
            }
            ++nextAudio;
        }
    }
    return steps;
}

void SixteenMicrophonesReplay(benchmark::State& state)
{
    const bool shortRun = std::getenv("LUMORA_BENCH_SHORT") != nullptr;
    const char* forced = std::getenv("LUMORA_BENCH_SECONDS");
    const int seconds = forced ? std::max(2, std::atoi(forced)) : shortRun ? 3 : 8;
    TempDir dir;
    if (!MakeH264(dir.Path("cif.h264"), 352, 288, 10.0) ||
        !Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100' -t 10 "
               "-ac 2 -f s16le '" + dir.Path("in.pcm") + "'") ||
        !Shell(std::string(AVS_FDKAAC_ENCODE) + " '" + dir.Path("in.pcm") + "' 44100 2 20000 29 '" + dir.Path("a.adts") + "'")) {
        state.SkipWithError("could not make the test media");
        return;
    }
    const auto video = SplitAccessUnits(ReadFile(dir.Path("cif.h264")));
    std::vector<std::vector<uint8_t>> audio;
    for (const auto& f : SplitAdts(ReadFile(dir.Path("a.adts"))))
        audio.emplace_back(f.begin() + static_cast<long>(AdtsHeaderLength(f)), f.end());
    const std::vector<Step> steps = Schedule(seconds, video, audio);

    for (auto _ : state) {
        ScopedEngineClock engine{500000};
        FakeMediaServer server;
        Sink sink;
        MicUser users[kMics];
        g_logins = 0;
        AvsOpenMedia();
        AvsSetToken(1);
        AvsSetEventCallback(&OnEvent, 0);
        engine.clock.Quiesce();
        AvsQueryConn(77, server.Host().c_str(), server.Port(), nullptr, 0, 5);
        engine.clock.Quiesce();
        if (!server.WaitFor([] { return g_logins == 1; })) {
            AvsCloseMedia();
            state.SkipWithError("no login");
            return;
        }
        for (int mic = 0; mic < kMics; ++mic) {
            users[mic] = {&sink, mic};
            AvsOpenMic(mic);
            const RKN_STRU_AUDIO_INFO a{4, 44100, 20, 2, 16, static_cast<uint32_t>(1000 + mic)};
            const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, static_cast<uint32_t>(2000 + mic)};
            AvsSetMicAudioInfo(mic, &a);
            AvsSetMicVideoInfo(mic, &v);
            AvsStartMic(mic, &MicUser::OnVideo, &users[mic], &MicUser::OnAudio, &users[mic]);
            engine.clock.Quiesce();
        }
        CEndPoint* ep = CAvsClient::Instance().EndPoint();
        bool allTaken = true;
        for (const Step& step : steps) {
            // A few packets at a time, each lot taken before the next goes out, so a slow
            // receiver (under valgrind) never overflows its socket buffer.
            for (size_t from = 0; from < step.packets.size(); from += kLot) {
                const int64_t before = ep->ReceivedPacketCount();
                const size_t to = std::min(step.packets.size(), from + kLot);
                for (size_t i = from; i < to; ++i)
                    server.SendMedia(step.packets[i]);
                const auto expected = static_cast<int64_t>(to - from);
                allTaken = server.WaitFor([&] { return ep->ReceivedPacketCount() - before >= expected; }, 60000) && allTaken;
            }
            engine.clock.Advance(kStepMs);
        }
        for (uint32_t t = 0; t < 5000; t += kStepMs)  // what the rings still hold plays out
            engine.clock.Advance(kStepMs);
        AvsCloseMedia();
        if (!allTaken) {
            state.SkipWithError("packets were lost on the way; the run is not comparable");
            return;
        }
        std::printf("picture hash %016" PRIx64 "  pcm hash %016" PRIx64 "\n", Combine(sink.video), Combine(sink.audio));
        state.counters["media_seconds"] = seconds;
        state.counters["video_frames"] = static_cast<double>(Count(sink.video));
        state.counters["audio_blocks"] = static_cast<double>(Count(sink.audio));
    }
}

}  // namespace

BENCHMARK(SixteenMicrophonesReplay)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
