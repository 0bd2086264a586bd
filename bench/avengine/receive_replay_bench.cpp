// Sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) through the whole engine on the
// stepped clock: the same packets, the same ticks and the same decoded output on every
// run, whatever the machine is doing. For comparing changes by instruction counts
// (valgrind --tool=callgrind; the stepped clock's own hand-overs cost the same on every
// run, the engine's share is the inclusive cost of its thread bodies). Prints hashes of
// the delivered pictures and PCM, which must not change when the engine gets faster.
// LUMORA_BENCH_SECONDS sets the media length (default 8 s, 3 s with LUMORA_BENCH_SHORT).
#include "avengine/AvsApi.h"
#include "avengine/client/AvsClient.h"
#include "bench/avengine/SixteenMics.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace avstest;
using namespace avsbench;

namespace {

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

std::vector<Step> Schedule(int seconds, const MicMedia& media)
{
    std::vector<Step> steps(static_cast<size_t>(seconds * 1000 / static_cast<int>(kStepMs)));
    MicPackets packets(media);
    for (size_t s = 0; s < steps.size(); ++s)
        packets.Before(static_cast<double>((s + 1) * kStepMs),
                       [&](std::vector<uint8_t>&& p) { steps[s].packets.push_back(std::move(p)); });
    return steps;
}

void SixteenMicrophonesReplay(benchmark::State& state)
{
    const bool shortRun = std::getenv("LUMORA_BENCH_SHORT") != nullptr;
    const char* forced = std::getenv("LUMORA_BENCH_SECONDS");
    const int seconds = forced ? std::max(2, std::atoi(forced)) : shortRun ? 3 : 8;
    TempDir dir;
    MicMedia media;
    if (!MakeMicMedia(dir, media)) {
        state.SkipWithError("could not make the test media");
        return;
    }
    const std::vector<Step> steps = Schedule(seconds, media);

    for (auto _ : state) {
        ScopedEngineClock engine{500000};
        FakeMediaServer server;
        Sink sink;
        MicUser users[kMics];
        g_logins = 0;
        AvsOpenMedia();
        AvsSetToken(1);
        AvsSetEventCallback(&CountLogins, 0);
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
            OpenMicWithMediaFormats(mic);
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
