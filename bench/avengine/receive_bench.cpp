// The whole engine receiving sixteen microphones (CIF 15 fps H.264 + HE-AAC v2) from a
// media server in a child process, on loopback, without loss.
//
// Figures (bench/support/Rounds.h):
//   engine/paced      alternating windows: in one the server streams and the engine alone
//                     decodes (its CPU from the first packet until it delivered every
//                     picture and block sent, the main thread's taken off), in the next the
//                     server pauses (the streams' time goes on, nothing is sent) and the
//                     same length of media is decoded and converted without the engine,
//                     paced like playout (each frame at its time, audio blocks as they fall
//                     due) on one thread per stream, as the engine's playout runs (target at
//                     most 1.15 under load)
//   cpu               the engine's CPU time as a share of one core over its windows (target
//                     under 15 % on an idle machine; the load averages are printed beside it)
//   wake-ups          the engine's threads giving up their core to wait, per second of
//                     streaming (the main thread taken off; target at most 290), and by
//                     thread name
//   sound lag         at each pause, the sound still held against the pictures still held,
//                     per microphone: how far the sound runs behind the pictures
//   paced/reference   without the engine, the same decoding paced on sixteen threads and on
//                     one thread for all sixteen, each against the same decoding back to back
//                     on one thread: what the pacing and threading alone cost
//   delivery          pictures and audio blocks delivered against those sent, per
//                     microphone (every one must arrive: nothing is lost on loopback);
//                     resident memory after the first window and at the end
//
// 60 s of streaming normally; LUMORA_BENCH_SECONDS sets the length (600 for the ten-minute
// check); LUMORA_BENCH_SHORT streams 6 s.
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
#include <dirent.h>
#include <map>
#include <poll.h>
#include <string>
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

// The child: a media server streaming every microphone, looping the media, while the
// parent lets it. Commands on `commands`: 'r' streams from now, 'p' pauses (the streams'
// time stands still, as a paused microphone's) and answers on `answers` with the pictures
// and audio blocks sent so far per microphone, 'q' ends.
[[noreturn]] void Serve(int portPipe, int commands, int answers, const MicMedia& media)
{
    FakeMediaServer server;
    const uint16_t port = server.Port();
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    MicPackets packets(media);
    using Clock = std::chrono::steady_clock;
    Clock::duration streamed{};  // the streams' time: streaming time only
    Clock::time_point since = Clock::now();
    bool streaming = false;
    for (;;) {
        pollfd command{commands, POLLIN, 0};
        if (poll(&command, 1, 5) > 0) {
            char c = 0;
            if (read(commands, &c, 1) != 1 || c == 'q')
                break;
            if (streaming)
                streamed += Clock::now() - since;
            since = Clock::now();
            streaming = c == 'r';
            if (c == 'p') {
                const long sent[2] = {packets.VideoSent(), packets.AudioSent()};
                if (write(answers, sent, sizeof sent) != sizeof sent)
                    _exit(1);
            }
        }
        if (streaming) {
            const double elapsed = std::chrono::duration<double, std::milli>(streamed + (Clock::now() - since)).count();
            packets.Before(elapsed, [&](const std::vector<uint8_t>& p) { server.SendMedia(p); });
        }
    }
    _exit(0);
}

// Voluntary context switches of this process's threads, by thread name.
std::map<std::string, long> SwitchesByThread()
{
    std::map<std::string, long> byName;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return byName;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        char name[64] = {0};
        long switches = -1;
        if (FILE* f = std::fopen((dir + "/comm").c_str(), "r")) {
            if (!std::fgets(name, sizeof name, f))
                name[0] = 0;
            std::fclose(f);
        }
        if (FILE* f = std::fopen((dir + "/status").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches) == 1)
                    break;
            std::fclose(f);
        }
        std::string n(name);
        while (!n.empty() && n.back() == '\n')
            n.pop_back();
        if (switches >= 0)
            byName[n] += switches;
    }
    closedir(tasks);
    return byName;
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
    const double window = static_cast<double>(seconds) / windows;  // of streaming, each
    TempDir dir;
    MicMedia media;
    if (!MakeMicMedia(dir, media)) {
        state.SkipWithError("could not make the test media");
        return;
    }
    PacedDecoders paced(media, kMics);

    int fds[2], commands[2], answers[2];
    if (pipe(fds) != 0 || pipe(commands) != 0 || pipe(answers) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        close(commands[1]);
        close(answers[0]);
        Serve(fds[1], commands[0], answers[1], media);
    }
    close(fds[1]);
    close(commands[0]);
    close(answers[1]);
    uint16_t port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port) {
        state.SkipWithError("media server did not start");
        return;
    }
    close(fds[0]);
    const auto tell = [&](char c) { return write(commands[1], &c, 1) == 1; };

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
        // Window by window: the engine decodes a window of streaming to its last picture and
        // block, then the paced reference decodes the same length of media with the server
        // paused. The engine's share is the process's CPU less this thread's.
        const std::string self = [] {
            char name[16] = {0};
            pthread_getname_np(pthread_self(), name, sizeof name);
            return std::string(name);
        }();
        double engineCpu = 0, idleCpu = 0, rssFirst = 0, streamed = 0, idleSeconds = 0;
        long engineSwitches = 0, idleSwitches = 0;
        std::map<std::string, long> byThread;
        std::vector<double> lags, audioHeld, videoHeld;
        long sent[2] = {0, 0};
        bool failed = false;
        for (int w = 0; w < windows && !failed; ++w) {
            const double process0 = ProcessCpuSeconds(), self0 = lumora_bench::ThreadCpuSeconds();
            const auto switches0 = SwitchesByThread();
            const auto start = std::chrono::steady_clock::now();
            if (!tell('r')) {
                failed = true;
                break;
            }
            std::this_thread::sleep_until(start + std::chrono::duration<double>(window));
            const auto switches1 = SwitchesByThread();
            streamed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (const auto& [name, count] : switches1) {
                const auto before = switches0.find(name);
                const long d = count - (before == switches0.end() ? 0 : before->second);
                if (name != self) {
                    byThread[name] += d;
                    engineSwitches += d;
                }
            }
            if (!tell('p') || read(answers[0], sent, sizeof sent) != sizeof sent) {
                failed = true;
                break;
            }
            // What each microphone still holds when the server pauses: the sound's lag
            // behind the pictures is the difference.
            for (size_t mic = 0; mic < kMics; ++mic) {
                const double v = static_cast<double>(sent[0] - g_video[mic].load()) / 15.0;
                const double a = static_cast<double>(sent[1] - g_audio[mic].load()) * kAudioMs / 1000.0;
                videoHeld.push_back(v);
                audioHeld.push_back(a);
                lags.push_back(a - v);
            }
            // The window ends when everything sent was delivered (3 s at most).
            const auto drainLimit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < drainLimit) {
                const Delivered d = Snapshot();
                if (d.videoMin >= sent[0] && d.audioMin >= sent[1])
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const double cpu =
                (ProcessCpuSeconds() - process0) - (lumora_bench::ThreadCpuSeconds() - self0);
            engineCpu += cpu;
            if (w == 0)
                rssFirst = RssMb();
            // The reference, the server paused: the engine's own cost meanwhile is shown apart.
            const double idle0 = ProcessCpuSeconds(), idleSelf0 = lumora_bench::ThreadCpuSeconds();
            const long idleSwitches0 = VoluntarySwitches(), idleSelfSwitches0 = ThreadSwitches();
            const auto idleStart = std::chrono::steady_clock::now();
            long referenceSwitches = 0;
            const double referenceCpu = paced.Play(window, &referenceSwitches);
            idleSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
            idleCpu += (ProcessCpuSeconds() - idle0) - (lumora_bench::ThreadCpuSeconds() - idleSelf0) - referenceCpu;
            idleSwitches += (VoluntarySwitches() - idleSwitches0) - (ThreadSwitches() - idleSelfSwitches0) - referenceSwitches;
            rounds.Add(cpu, referenceCpu);
        }
        if (failed) {
            state.SkipWithError("media server gone");
            return;
        }
        const Delivered drained = Snapshot();
        const double rssEnd = RssMb();
        const double loadAfter = Load1();
        AvsCloseMedia();

        const double wakeups = static_cast<double>(engineSwitches) / streamed;
        state.counters["cpu_percent_of_one_core"] = 100.0 * engineCpu / streamed;  // target < 15, idle
        state.counters["wakeups_per_s"] = wakeups;
        state.counters["sound_lag_s_median"] = lumora_bench::MedianOf(lags);
        state.counters["sound_lag_s_max"] = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
        state.counters["load_1min_before"] = loadBefore;
        state.counters["load_1min_after"] = loadAfter;
        state.counters["rss_mb_first_window"] = rssFirst;
        state.counters["rss_mb_end"] = rssEnd;
        state.counters["video_sent_per_mic"] = static_cast<double>(sent[0]);
        state.counters["video_min_drained"] = static_cast<double>(drained.videoMin);
        state.counters["video_max_drained"] = static_cast<double>(drained.videoMax);
        state.counters["audio_sent_per_mic"] = static_cast<double>(sent[1]);
        state.counters["audio_min_drained"] = static_cast<double>(drained.audioMin);
        state.counters["audio_max_drained"] = static_cast<double>(drained.audioMax);
        std::printf("\n16 microphones, %d windows of %.1f s streaming: the engine %.1f %% of one core (goal < 15 %% idle), "
                    "%.0f wake-ups a second (goal <= 290) (load %.2f before, %.2f after); while paused %.1f %% and "
                    "%.0f wake-ups a second\n",
                    windows, window, 100.0 * engineCpu / streamed, wakeups, loadBefore, loadAfter,
                    idleSeconds > 0 ? 100.0 * idleCpu / idleSeconds : 0.0,
                    idleSeconds > 0 ? static_cast<double>(idleSwitches) / idleSeconds : 0.0);
        std::printf("  wake-ups a second by thread:");
        for (const auto& [name, count] : byThread)
            if (count > 0)
                std::printf(" %s %.1f", name.c_str(), static_cast<double>(count) / streamed);
        std::printf("\n  held at each pause (median / max over microphones and windows): sound %.2f / %.2f s, "
                    "pictures %.2f / %.2f s; the sound behind the pictures %.2f / %.2f s\n",
                    lumora_bench::MedianOf(audioHeld), audioHeld.empty() ? 0 : *std::max_element(audioHeld.begin(), audioHeld.end()),
                    lumora_bench::MedianOf(videoHeld), videoHeld.empty() ? 0 : *std::max_element(videoHeld.begin(), videoHeld.end()),
                    lumora_bench::MedianOf(lags), lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end()));
        std::printf("  pictures per microphone %ld-%ld of %ld, audio blocks %ld-%ld of %ld; resident %.1f MB after the "
                    "first window, %.1f MB at the end\n",
                    drained.videoMin, drained.videoMax, sent[0], drained.audioMin, drained.audioMax, sent[1], rssFirst,
                    rssEnd);
    }
    rounds.Report(state, "engine/paced", "16 mics: engine CPU / paced decoding, alternating", 1.15);
    tell('q');
    close(commands[1]);
    close(answers[0]);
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
