// The whole engine receiving sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) from a
// media server in a child process, on loopback: CPU time as a share of one core (target
// under 25 %) and resident memory after the first 10 s and at the end (target flat).
// 60 s normally; LUMORA_BENCH_SHORT runs it for a few seconds.
#include "avengine/AvsApi.h"
#include "bench/avengine/SixteenMics.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace avstest;
using namespace avsbench;

namespace {

std::atomic<long> g_video{0}, g_audio{0};
int OnVideo(const void*, const AvsVideoFrame* f)
{
    if (f)
        ++g_video;
    return 0;
}
int OnAudio(const void*, const void* pcm, int32_t)
{
    if (pcm)
        ++g_audio;
    return 0;
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double RssMb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The child: a media server streaming every microphone for `seconds`, looping the media.
[[noreturn]] void Serve(int portPipe, int seconds, const MicMedia& media)
{
    FakeMediaServer server;
    const uint16_t port = server.Port();
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    if (!server.WaitFor([&] { return server.HasClient(); }, 20000))
        _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // microphones start
    MicPackets packets(media);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds * 1000.0)
            break;
        packets.Before(elapsed, [&](const std::vector<uint8_t>& p) { server.SendMedia(p); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _exit(0);
}

void SixteenMicrophones(benchmark::State& state)
{
    const bool shortRun = std::getenv("LUMORA_BENCH_SHORT") != nullptr;
    const char* forced = std::getenv("LUMORA_BENCH_SECONDS");
    const int seconds = forced ? std::max(2, std::atoi(forced)) : shortRun ? 4 : 60;
    const double settle = seconds >= 20 ? 10.0 : seconds / 4.0;
    TempDir dir;
    MicMedia media;
    if (!MakeMicMedia(dir, media)) {
        state.SkipWithError("could not make the test media");
        return;
    }

    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Serve(fds[1], seconds, media);
    }
    close(fds[1]);
    uint16_t port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) {
        state.SkipWithError("media server did not start");
        return;
    }
    close(fds[0]);

    for (auto _ : state) {
        AvsOpenMedia();
        AvsSetToken(1);
        AvsSetEventCallback(&CountLogins, 0);
        AvsQueryConn(5, "127.0.0.1", port, nullptr, 0, 99);
        for (int i = 0; i < 200 && g_logins == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int mic = 0; mic < kMics; ++mic) {
            OpenMicWithMediaFormats(mic);
            AvsStartMic(mic, &OnVideo, nullptr, &OnAudio, nullptr);
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const double rssSettled = RssMb();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds - settle));
        const double rssEnd = RssMb();
        const double cpu = CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        AvsCloseMedia();
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;  // target < 25
        state.counters["rss_mb_after_settle"] = rssSettled;
        state.counters["rss_mb_end"] = rssEnd;  // target: flat
        state.counters["video_frames"] = static_cast<double>(g_video.load());
        state.counters["audio_blocks"] = static_cast<double>(g_audio.load());
    }
    int status = 0;
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
}

}  // namespace

BENCHMARK(SixteenMicrophones)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
