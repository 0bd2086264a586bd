// The whole engine receiving sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) from a
// media server in a child process, on loopback: CPU time as a share of one core (target
// under 25 %) and resident memory after the first 10 s and at the end (target flat).
// 60 s normally; LUMORA_BENCH_SHORT runs it for a few seconds.
#include "avengine/AvsApi.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/RtpBuild.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace avstest;

namespace {

constexpr int kMics = 16;

std::atomic<long> g_video{0}, g_audio{0}, g_logins{0};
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
int OnEvent(int32_t, int32_t code, const void* data)
{
    if (code == 3 && *static_cast<const uint16_t*>(data) == 1)
        ++g_logins;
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
[[noreturn]] void Serve(int portPipe, int seconds, const std::vector<AccessUnit>& video,
                        const std::vector<std::vector<uint8_t>>& audio)
{
    FakeMediaServer server;
    const uint16_t port = server.Port();
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    if (!server.WaitFor([&] { return server.HasClient(); }, 20000))
        _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // microphones start
    std::vector<uint16_t> vseq(kMics, 1), aseq(kMics, 30000);
    const auto start = std::chrono::steady_clock::now();
    long nextVideo = 0, nextAudio = 0;
    const double audioMs = 2048.0 * 1000.0 / 44100.0;
    for (;;) {
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > seconds * 1000.0)
            break;
        while (nextVideo * 1000.0 / 15.0 <= elapsed) {
            const auto& u = video[static_cast<size_t>(nextVideo) % video.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(nextVideo * 1000 / 15);
            for (int mic = 0; mic < kMics; ++mic)
                for (const auto& p : Packetise(u.bytes, 29, 2000u + mic, &vseq[static_cast<size_t>(mic)], ts, u.keyFrame))
                    server.SendMedia(p);
            ++nextVideo;
        }
        while (nextAudio * audioMs <= elapsed) {
            const auto& a = audio[static_cast<size_t>(nextAudio) % audio.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(std::llround(nextAudio * audioMs));
            for (int mic = 0; mic < kMics; ++mic) {
                RtpFields f;
                f.payloadType = 11;
                f.ssrc = 1000u + mic;
                f.seq = aseq[static_cast<size_t>(mic)]++;
                f.timestamp = ts;
                server.SendMedia(BuildRtp(f, a));
            }
            ++nextAudio;
        }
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

    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Serve(fds[1], seconds, video, audio);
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
        AvsSetEventCallback(&OnEvent, 0);
        AvsQueryConn(5, "127.0.0.1", port, nullptr, 0, 99);
        for (int i = 0; i < 200 && g_logins == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int mic = 0; mic < kMics; ++mic) {
            AvsOpenMic(mic);
            const RKN_STRU_AUDIO_INFO a{4, 44100, 20, 2, 16, static_cast<uint32_t>(1000 + mic)};
            const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, static_cast<uint32_t>(2000 + mic)};
            AvsSetMicAudioInfo(mic, &a);
            AvsSetMicVideoInfo(mic, &v);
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
