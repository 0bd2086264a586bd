// The whole engine receiving sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) from a
// media server in a child process, on loopback, without loss.
//
// Figures (bench/support/Rounds.h):
//   engine/paced      the engine's CPU time over a window, against the same window's media
//                     decoded and converted without the engine, paced like playout (each
//                     frame at its time, audio blocks as they fall due) on one thread per
//                     stream, as the engine's playout runs: both run side by side in every
//                     window (the engine's stream cannot pause), so the machine's load falls
//                     on both alike; the reference threads' and the main thread's CPU are
//                     taken off the process's (target at most 1.1 under load)
//   cpu               the engine's CPU time as a share of one core over the windows (target
//                     under 15 % on an idle machine; the load averages are printed beside it)
//   wake-ups          the engine's threads giving up their core to wait, per second of the
//                     windows (the reference's threads and the main thread taken off; target
//                     half the 505 a second measured before the engine's threads slept to
//                     their deadlines, on an idle machine)
//   paced/reference   without the engine, the same decoding paced on sixteen threads and on
//                     one thread for all sixteen, each against the same decoding back to back
//                     on one thread: what the pacing and threading alone cost
//   delivery          pictures and audio blocks delivered against those sent, per
//                     microphone, when the server stops and again after a drain of 3 s
//                     (every one must arrive: nothing is lost on loopback); how far the
//                     audio was behind when the server stopped (blocks still held, in
//                     seconds of sound); resident memory after the first window and at
//                     the end
//
// 60 s normally; LUMORA_BENCH_SECONDS sets the length (600 for the ten-minute check);
// LUMORA_BENCH_SHORT runs 6 s.
#include "avengine/AvsApi.h"
#include "avengine/codec/AACCodec.h"
#include "avengine/codec/X264CodecNew.h"
#include "bench/avengine/SixteenMics.h"
#include "bench/support/Rounds.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace avstest;
using namespace avsbench;

namespace {

constexpr double kAudioMs = 2048.0 * 1000.0 / 44100.0;

std::array<std::atomic<long>, kMics> g_video{}, g_audio{};

// The callbacks' user is the microphone's number (its address, as the engine passes it).
std::array<int, kMics> g_micNumbers = [] {
    std::array<int, kMics> numbers{};
    for (int i = 0; i < kMics; ++i)
        numbers[static_cast<size_t>(i)] = i;
    return numbers;
}();

int OnVideo(const void* user, const AvsVideoFrame* f)
{
    if (f && user)
        ++g_video[static_cast<size_t>(*static_cast<const int*>(user))];
    return 0;
}
int OnAudio(const void* user, const void* pcm, int32_t)
{
    if (pcm && user)
        ++g_audio[static_cast<size_t>(*static_cast<const int*>(user))];
    return 0;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Times a thread of this process gave up its core to wait (sleeps, blocking receives,
// locks): the wake-ups, whatever the machine's load.
long VoluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// The same for the calling thread alone.
long ThreadSwitches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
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

double Load1()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The child: a media server streaming every microphone for `seconds`, looping the media,
// from the moment the parent says go (every microphone open: the first key frame of each
// stream counts).
[[noreturn]] void Serve(int portPipe, int goPipe, int seconds, const MicMedia& media)
{
    FakeMediaServer server;
    const uint16_t port = server.Port();
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    char go = 0;
    if (read(goPipe, &go, 1) != 1)
        _exit(1);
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

// The sixteen streams decoded in-process with the engine's codecs, continuing where the
// last window stopped.
class Reference {
public:
    explicit Reference(const MicMedia& media) : media_(media)
    {
        for (int mic = 0; mic < kMics; ++mic) {
            auto& v = video_[static_cast<size_t>(mic)];
            v = std::make_unique<CX264CodecNew>();
            v->SetFormat(352, 288, 24);
            v->Open(0);
            auto& a = audio_[static_cast<size_t>(mic)];
            a = std::make_unique<CAACCodec>();
            a->SetFormat(20, 44100, 2, 16);
            a->Open(0);
        }
    }
    // Decodes the media of the next `seconds` for every microphone; thread CPU seconds.
    double Decode(double seconds)
    {
        const long videoEnd = static_cast<long>((elapsed_ + seconds) * 15.0);
        const long audioEnd = static_cast<long>((elapsed_ + seconds) * 1000.0 / kAudioMs);
        const double start = lumora_bench::ThreadCpuSeconds();
        for (int mic = 0; mic < kMics; ++mic) {
            for (long f = videoDone_; f < videoEnd; ++f) {
                const auto& u = media_.video[static_cast<size_t>(f) % media_.video.size()];
                int len = 0;
                video_[static_cast<size_t>(mic)]->Decode(u.bytes.data(), static_cast<int>(u.bytes.size()), rgb_.data(),
                                                         static_cast<int>(rgb_.size()), &len, 1);
            }
            for (long f = audioDone_; f < audioEnd; ++f) {
                const auto& a = media_.audio[static_cast<size_t>(f) % media_.audio.size()];
                int len = 0;
                audio_[static_cast<size_t>(mic)]->Decode(a.data(), static_cast<int>(a.size()), pcm_.data(),
                                                         static_cast<int>(pcm_.size()), &len, 1);
            }
        }
        const double cpu = lumora_bench::ThreadCpuSeconds() - start;
        videoDone_ = videoEnd;
        audioDone_ = audioEnd;
        elapsed_ += seconds;
        return cpu;
    }

private:
    const MicMedia& media_;
    std::array<std::unique_ptr<CX264CodecNew>, kMics> video_;
    std::array<std::unique_ptr<CAACCodec>, kMics> audio_;
    std::vector<uint8_t> rgb_ = std::vector<uint8_t>(352 * 288 * 3);
    std::vector<uint8_t> pcm_ = std::vector<uint8_t>(44100);
    double elapsed_ = 0;
    long videoDone_ = 0, audioDone_ = 0;
};

struct Delivered {
    long videoMin = 0, videoMax = 0, audioMin = 0, audioMax = 0;
    std::array<long, kMics> audio{};
};
Delivered Snapshot()
{
    Delivered d{LONG_MAX, 0, LONG_MAX, 0, {}};
    for (int mic = 0; mic < kMics; ++mic) {
        d.audio[static_cast<size_t>(mic)] = g_audio[static_cast<size_t>(mic)].load();
        d.videoMin = std::min(d.videoMin, g_video[static_cast<size_t>(mic)].load());
        d.videoMax = std::max(d.videoMax, g_video[static_cast<size_t>(mic)].load());
        d.audioMin = std::min(d.audioMin, g_audio[static_cast<size_t>(mic)].load());
        d.audioMax = std::max(d.audioMax, g_audio[static_cast<size_t>(mic)].load());
    }
    return d;
}

// The sixteen streams decoded at their playout times on `threads` threads (each takes an equal
// share of the streams), continuing where the last call stopped.
class PacedDecoders {
public:
    PacedDecoders(const MicMedia& media, int threads) : media_(media), threads_(threads)
    {
        for (int mic = 0; mic < kMics; ++mic) {
            video_[static_cast<size_t>(mic)].SetFormat(352, 288, 24);
            video_[static_cast<size_t>(mic)].Open(0);
            audio_[static_cast<size_t>(mic)].SetFormat(20, 44100, 2, 16);
            audio_[static_cast<size_t>(mic)].Open(0);
        }
    }
    // Plays `seconds` of media; the threads' CPU seconds. Their voluntary context
    // switches are added to `switches` when given.
    double Play(double seconds, long* switches = nullptr)
    {
        const long videoEnd = static_cast<long>((elapsed_ + seconds) * 15.0);
        const auto start = std::chrono::steady_clock::now();
        std::atomic<long> cpuNs{0}, waits{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads_; ++t)
            workers.emplace_back([&, t] {
                const double cpu0 = lumora_bench::ThreadCpuSeconds();
                std::vector<uint8_t> rgb(352 * 288 * 3), pcm(44100);
                long audioDone = audioDone_;
                for (long f = videoDone_; f < videoEnd; ++f) {
                    // Streams start a few milliseconds apart, as their packets arrive.
                    std::this_thread::sleep_until(start + std::chrono::microseconds((f - videoDone_) * 1000000 / 15 +
                                                                                    t * 4000));
                    const auto& u = media_.video[static_cast<size_t>(f) % media_.video.size()];
                    const long audioDue = static_cast<long>((f + 1) / 15.0 * 1000.0 / kAudioMs);
                    for (int mic = t; mic < kMics; mic += threads_) {
                        int len = 0;
                        video_[static_cast<size_t>(mic)].Decode(u.bytes.data(), static_cast<int>(u.bytes.size()),
                                                                rgb.data(), static_cast<int>(rgb.size()), &len, 1);
                        for (long a = audioDone; a < audioDue; ++a) {
                            const auto& block = media_.audio[static_cast<size_t>(a) % media_.audio.size()];
                            audio_[static_cast<size_t>(mic)].Decode(block.data(), static_cast<int>(block.size()),
                                                                    pcm.data(), static_cast<int>(pcm.size()), &len, 1);
                        }
                    }
                    audioDone = std::max(audioDone, audioDue);
                }
                cpuNs += static_cast<long>((lumora_bench::ThreadCpuSeconds() - cpu0) * 1e9);
                rusage u{};
                getrusage(RUSAGE_THREAD, &u);
                waits += u.ru_nvcsw;
            });
        for (auto& w : workers)
            w.join();
        videoDone_ = videoEnd;
        audioDone_ = static_cast<long>(videoEnd / 15.0 * 1000.0 / kAudioMs);
        elapsed_ += seconds;
        if (switches)
            *switches += waits.load();
        return static_cast<double>(cpuNs.load()) / 1e9;
    }

private:
    const MicMedia& media_;
    const int threads_;
    std::array<CX264CodecNew, kMics> video_;
    std::array<CAACCodec, kMics> audio_;
    double elapsed_ = 0;
    long videoDone_ = 0, audioDone_ = 0;
};

void SixteenMicrophones(benchmark::State& state)
{
    const char* forced = std::getenv("LUMORA_BENCH_SECONDS");
    const int seconds = forced ? std::max(6, std::atoi(forced)) : lumora_bench::ShortRun() ? 6 : 60;
    const int windows = std::max(3, std::min(lumora_bench::Rounds(), seconds / 3));
    const double window = (seconds - 1.0) / windows;  // the last second stays out
    TempDir dir;
    MicMedia media;
    if (!MakeMicMedia(dir, media)) {
        state.SkipWithError("could not make the test media");
        return;
    }
    PacedDecoders paced(media, kMics);

    int fds[2], go[2];
    if (pipe(fds) != 0 || pipe(go) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        close(go[1]);
        Serve(fds[1], go[0], seconds, media);
    }
    close(fds[1]);
    close(go[0]);
    uint16_t port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) {
        state.SkipWithError("media server did not start");
        return;
    }
    close(fds[0]);

    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double loadBefore = Load1();
        AvsOpenMedia();
        AvsSetToken(1);
        AvsSetEventCallback(&CountLogins, 0);
        AvsQueryConn(5, "127.0.0.1", port, nullptr, 0, 99);
        for (int i = 0; i < 200 && g_logins == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int mic = 0; mic < kMics; ++mic) {
            OpenMicWithMediaFormats(mic);
            AvsStartMic(mic, &OnVideo, &g_micNumbers[static_cast<size_t>(mic)], &OnAudio,
                        &g_micNumbers[static_cast<size_t>(mic)]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the streams are set up
        const char goByte = 1;
        if (write(go[1], &goByte, 1) != 1) {
            state.SkipWithError("media server gone");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        // The windows follow one another; in each the paced reference plays the window's
        // media on its own threads beside the engine. The engine's share is the process's
        // CPU and waits less the reference's and this thread's.
        double engineCpu = 0, rssFirst = 0;
        long engineSwitches = 0;
        for (int w = 0; w < windows; ++w) {
            const double process0 = ProcessCpuSeconds(), self0 = lumora_bench::ThreadCpuSeconds();
            const long switches0 = VoluntarySwitches(), selfSwitches0 = ThreadSwitches();
            long referenceSwitches = 0;
            const double referenceCpu = paced.Play(window, &referenceSwitches);
            std::this_thread::sleep_until(start + std::chrono::duration<double>(window * (w + 1)));
            const double cpu = (ProcessCpuSeconds() - process0) - (lumora_bench::ThreadCpuSeconds() - self0) -
                               referenceCpu;
            engineCpu += cpu;
            engineSwitches += (VoluntarySwitches() - switches0) - (ThreadSwitches() - selfSwitches0) - referenceSwitches;
            if (w == 0)
                rssFirst = RssMb();
            rounds.Add(cpu, referenceCpu);
        }
        const long switches = engineSwitches;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds + 0.2));
        const Delivered atStop = Snapshot();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const Delivered drained = Snapshot();
        const double rssEnd = RssMb();
        const double loadAfter = Load1();
        AvsCloseMedia();

        // Frames due before the server's stop: n x interval below the run's length.
        const long videoSent = static_cast<long>(std::ceil(seconds * 15.0));
        const long audioSent = static_cast<long>(std::ceil(seconds * 1000.0 / kAudioMs));
        state.counters["cpu_percent_of_one_core"] = 100.0 * engineCpu / (window * windows);  // target < 15, idle
        state.counters["wakeups_per_s"] = static_cast<double>(switches) / (window * windows);
        state.counters["load_1min_before"] = loadBefore;
        state.counters["load_1min_after"] = loadAfter;
        state.counters["rss_mb_first_window"] = rssFirst;
        state.counters["rss_mb_end"] = rssEnd;
        state.counters["video_sent_per_mic"] = static_cast<double>(videoSent);
        state.counters["video_min_at_stop"] = static_cast<double>(atStop.videoMin);
        state.counters["video_min_drained"] = static_cast<double>(drained.videoMin);
        state.counters["video_max_drained"] = static_cast<double>(drained.videoMax);
        state.counters["audio_sent_per_mic"] = static_cast<double>(audioSent);
        state.counters["audio_min_at_stop"] = static_cast<double>(atStop.audioMin);
        state.counters["audio_min_drained"] = static_cast<double>(drained.audioMin);
        state.counters["audio_max_drained"] = static_cast<double>(drained.audioMax);
        long behind = 0;  // blocks a microphone delivered after the server stopped
        for (size_t mic = 0; mic < kMics; ++mic)
            behind = std::max(behind, drained.audio[mic] - atStop.audio[mic]);
        state.counters["audio_behind_s_at_stop"] = static_cast<double>(behind) * kAudioMs / 1000.0;
        std::printf("\n16 microphones, %d s: the engine %.1f %% of one core (goal < 15 %% idle), %.0f wake-ups a second "
                    "(goal <= 252 idle) (load %.2f before, %.2f after); "
                    "pictures per microphone %ld-%ld of %ld (%ld-%ld at the server's stop), audio blocks "
                    "%ld-%ld of %ld (%ld-%ld at the stop, at most %.2f s of sound still held); resident %.1f MB "
                    "after the first window, %.1f MB at the end\n",
                    seconds, 100.0 * engineCpu / (window * windows), static_cast<double>(switches) / (window * windows), loadBefore, loadAfter, drained.videoMin,
                    drained.videoMax, videoSent, atStop.videoMin, atStop.videoMax, drained.audioMin,
                    drained.audioMax, audioSent, atStop.audioMin, atStop.audioMax,
                    static_cast<double>(behind) * kAudioMs / 1000.0, rssFirst, rssEnd);
    }
    rounds.Report(state, "engine/paced", "16 mics: engine CPU / paced decoding on 16 threads", 1.1);
    close(go[1]);
    int status = 0;
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
}

// Arg: playout threads (16 as the engine plays out, or 1 for all the streams).
void PacedDecoding(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    TempDir dir;
    MicMedia media;
    if (!MakeMicMedia(dir, media)) {
        state.SkipWithError("could not make the test media");
        return;
    }
    const double round = lumora_bench::ShortRun() ? 1.0 : 3.0;
    PacedDecoders paced(media, threads);
    Reference reference(media);
    lumora_bench::RatioRounds rounds;
    for (auto _ : state)
        for (int r = 0; r < lumora_bench::Rounds(); ++r)
            rounds.Add(paced.Play(round), reference.Decode(round));
    rounds.Report(state, threads == 1 ? "paced/reference, 1 thread" : "paced/reference, 16 threads",
                  threads == 1 ? "no engine: all streams paced on one thread / reference"
                               : "no engine: one paced thread per stream / reference",
                  0);
}

}  // namespace

BENCHMARK(SixteenMicrophones)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(PacedDecoding)->Arg(16)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

LUMORA_BENCH_MAIN();
