// A room on air: `lumora` in its X11 window on a private Xvfb against the simulated
// service, entered as a person enters (XTest clicks on the guest prompt's 稍等一下 and on
// the hall's first anchor tile), into the room the service then scripts: the
// three-microphone room with 1 or 3 singers (range(0)), whose media server streams each
// singer's H.264 (176x144, a moving scene, 10 fps) and AAC (44.1 kHz stereo) on the wall
// clock. Beside it, the anchor: bare_player.cpp, a minimal program of ours that decodes the
// same streams from the same media files the media server cuts into packets (the paths
// its "media" command answers; not over RTP), converts them with swscale to RGB24 and
// draws the watched microphone's picture with a bare OpenGL ES upload-and-draw at the
// video view's size (320x260) in an X window, paced at 10 fps.
//
// Both run for the whole benchmark; windows of the two alternate round by round (app,
// anchor, app, ...). Each window reports, for the process:
//
//   CPU         share of one core: utime + stime from /proc/<pid>/stat over the window
//   wake-ups/s  voluntary and involuntary context switches of all its threads
//               (/proc/<pid>/task/*/status)
//   RSS         VmRSS at the window's end
//   fps         frames drawn per second on each video view against frames handed to it
//               (each decoded picture of its microphone): the application's count lines
//               (LUMORA_VIDEO_COUNTS), the anchor's own
//
// Goals (reported, not checked): the application's CPU at most 2x the anchor's (median of
// the rounds' ratios), and every view drawing as many frames as it is handed. Windows of
// 6 s, 3 s in a short run (LUMORA_BENCH_SHORT); ctest plays the one-singer room only (its
// benchmark filter). The machine's load (/proc/loadavg) is printed with the figures.
#include "bench/support/AppAgainstService.h"
#include "bench/support/AppInWindow.h"
#include "bench/support/Rounds.h"
#include "tests/app-shell/ChildProcess.h"
#include "tests/support/PeerService.h"
#include "tests/window/support/XClient.h"
#include "tests/window/support/XServer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Paths in this build.
extern const char kLumoraApp[];
extern const char kLumoraBarePlayer[];

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 10;
constexpr const char* kView = "320x260";  // the room screen's video view

std::string readLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string loadavg() { return readLine("/proc/loadavg"); }

// What the process did so far.
struct Sample {
    double cpuSeconds = 0;                   // utime + stime of the process
    std::map<std::string, double> switches;  // by thread id
    std::map<std::string, std::pair<std::string, double>> threadCpu;  // by thread id: name, seconds
    double rssMb = 0;
    Clock::time_point at;
};

Sample take(pid_t pid) {
    Sample s;
    s.at = Clock::now();
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = readLine(proc + "/stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::strtod(field.c_str(), nullptr);
            if (i == 15) stime = std::strtod(field.c_str(), nullptr);
        }
        s.cpuSeconds = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::error_code error;
    for (fs::directory_iterator it(proc + "/task", error), end; !error && it != end; it.increment(error)) {
        std::ifstream status(it->path() / "status");
        std::string line;
        double total = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        const std::string id = it->path().filename().string();
        s.switches[id] = total;
        const std::string threadStat = readLine(it->path() / "stat");
        const size_t open = threadStat.find('('), shut = threadStat.rfind(')');
        if (open == std::string::npos || shut == std::string::npos || shut < open) continue;
        std::istringstream rest(threadStat.substr(shut + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
        s.threadCpu[id] = {threadStat.substr(open + 1, shut - open - 1), ticks / static_cast<double>(sysconf(_SC_CLK_TCK))};
    }
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) s.rssMb = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return s;
}

// Frames handed to and drawn by a view (or the anchor's), and the seconds of its count.
struct Counts {
    double handed = 0, drawn = 0, seconds = 0;
};
using ViewCounts = std::map<std::string, Counts>;  // "mic 1" ..., or "player"

// The latest count lines the program printed so far.
ViewCounts latestCounts(shell_test::ChildProcess& program) {
    program.waitForLine("\n", 0.05);  // reads what is there; no line is a newline
    ViewCounts counts;
    for (const std::string& line : program.lines()) {
        Counts c;
        int mic = 0;
        if (std::sscanf(line.c_str(), "video view mic %d: %lf received, %lf drawn, %lf s", &mic, &c.handed, &c.drawn,
                        &c.seconds) == 4)
            counts["mic " + std::to_string(mic)] = c;
        else if (std::sscanf(line.c_str(), "player: %lf decoded, %lf drawn, %lf s", &c.handed, &c.drawn, &c.seconds) ==
                 3)
            counts["player"] = c;
    }
    return counts;
}

struct Window {
    double cpuShare = 0;  // of one core
    std::map<std::string, double> threadShares;   // by thread name, summed
    std::map<std::string, double> threadWakeups;  // the same, per second
    double wakeups = 0;   // per second
    double rssMb = 0;
    std::map<std::string, std::pair<double, double>> fps;  // view -> (handed, drawn) per second
};

Window measure(shell_test::ChildProcess& program, double seconds) {
    const ViewCounts countsBefore = latestCounts(program);
    const Sample before = take(program.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Sample after = take(program.pid());
    const ViewCounts countsAfter = latestCounts(program);
    Window w;
    const double elapsed = std::chrono::duration<double>(after.at - before.at).count();
    w.cpuShare = (after.cpuSeconds - before.cpuSeconds) / elapsed;
    double switches = 0;
    for (const auto& [id, now] : after.switches) {
        const auto then = before.switches.find(id);
        const double own = now - (then == before.switches.end() ? 0 : then->second);
        switches += own;
        if (const auto named = after.threadCpu.find(id); named != after.threadCpu.end())
            w.threadWakeups[named->second.first] += own / elapsed;
    }
    w.wakeups = switches / elapsed;
    for (const auto& [id, now] : after.threadCpu) {
        const auto then = before.threadCpu.find(id);
        w.threadShares[now.first] += (now.second - (then == before.threadCpu.end() ? 0 : then->second.second)) / elapsed;
    }
    w.rssMb = after.rssMb;
    for (const auto& [view, now] : countsAfter) {
        auto then = countsBefore.find(view);
        Counts start = then == countsBefore.end() || then->second.seconds > now.seconds ? Counts{} : then->second;
        const double span = now.seconds - start.seconds;
        if (span > 0) w.fps[view] = {(now.handed - start.handed) / span, (now.drawn - start.drawn) / span};
    }
    return w;
}

// Waits for a count line of mic 1 with frames drawn.
bool drawing(shell_test::ChildProcess& app, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        const ViewCounts counts = latestCounts(app);
        if (auto it = counts.find("mic 1"); it != counts.end() && it->second.drawn > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string fpsText(const Window& w) {
    std::string text;
    char part[96];
    for (const auto& [view, rates] : w.fps) {
        std::snprintf(part, sizeof part, "  %s %.1f/%.1f", view.c_str(), rates.second, rates.first);
        text += part;
    }
    return text;
}

// range(0): the singers in the room, 1 or 3.
void RoomOnAir(benchmark::State& state) {
    const int singers = static_cast<int>(state.range(0));
    window_test::XServer x;
    std::string why;
    if (!x.start(why)) return state.SkipWithError(("Xvfb: " + why).c_str());
    lumora::testing::PeerService service;
    if (!service.started() || !service.reset().ok)
        return state.SkipWithError(("simulated service: " + service.error()).c_str());
    // The world plays nothing by itself: the room is the scripted one.
    if (!service.post("/world/quiet").ok) return state.SkipWithError("the world did not go quiet");
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");

    // Each singer's media, as files the media server and the anchor both read.
    std::string files;
    nlohmann::json streams = nlohmann::json::array();
    for (int mic = 1; mic <= singers; ++mic) {
        const std::string name = "bench-mic" + std::to_string(mic);
        const auto video = service.post("/media/media", {{"name", name + "-video"},
                                                         {"kind", "video"},
                                                         {"width", 176},
                                                         {"height", 144},
                                                         {"fps", kFps},
                                                         {"seconds", 20},
                                                         {"gop", 20},
                                                         {"color", mic == 1 ? "0x8a2b4e" : mic == 2 ? "0x2b5f8a" : "0x2b8a52"},
                                                         {"scene", {{"label", "mic " + std::to_string(mic)}, {"seed", mic}}}});
        const auto audio = service.post("/media/media", {{"name", name + "-audio"},
                                                         {"kind", "audio"},
                                                         {"rate", 44100},
                                                         {"channels", 2},
                                                         {"bitrate", 64000},
                                                         {"seconds", 20}});
        if (!video.ok || !audio.ok) return state.SkipWithError(("media: " + video.error + audio.error).c_str());
        files += (files.empty() ? "" : ";") + video.body["path"].get<std::string>() + "|" +
                 audio.body["path"].get<std::string>();
        // The singer's channels in the scripted room: audio 100 + 2 x mic, video one more.
        streams.push_back({{"ssrc", 100 + 2 * mic}, {"media", name + "-audio"}});
        streams.push_back({{"ssrc", 101 + 2 * mic}, {"media", name + "-video"}});
    }

    // Clicks held for a few of the host's frames.
    lumora_bench::AppInWindow lumora(std::chrono::milliseconds(100));
    if (std::string failed = lumora.open(kLumoraApp, x, setup, {"LUMORA_VIDEO_COUNTS=1"}); !failed.empty())
        return state.SkipWithError(failed.c_str());
    shell_test::ChildProcess& app = lumora.process();
    window_test::XClient& pointer = lumora.pointer();
    lumora.click(lumora_bench::kFirstTile);
    if (!app.waitForLine("room screen opened", 30)) {
        if (auto picture = pointer.picture()) picture->writePNG("room-on-air-hall.png");
        return state.SkipWithError("the room screen did not open (room-on-air-hall.png)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const nlohmann::json servers = {{{"name", "电信"}, {"address", 0x7F000001}, {"port", service.endpoint("media").port}}};
    const bool scripted =
        service.post("/chatroom/play", {{"room", "three_mics"}}).ok &&
        (singers == 3 || service.post("/chatroom/three_mics", {{"open", {1}}, {"speakers", {1}}}).ok) &&
        service.post("/chatroom/send", {{"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}})
            .ok;
    if (!scripted) return state.SkipWithError("the room could not be scripted");
    const auto loginBy = Clock::now() + std::chrono::seconds(20);
    bool loggedIn = false;
    while (!loggedIn && Clock::now() < loginBy) {
        const auto media = service.post("/media/state");
        loggedIn = media.ok && media.body["servers"][0].value("logged_in", false);
        if (!loggedIn) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!loggedIn) return state.SkipWithError("the application did not log in to the media server");
    if (!service.post("/media/stream", {{"streams", streams}, {"seconds", 900}, {"pace", "wall"}}).ok)
        return state.SkipWithError("the media server did not stream");
    if (!drawing(app, 20)) {
        if (auto picture = pointer.picture()) picture->writePNG("room-on-air-room.png");
        return state.SkipWithError("the watched microphone's view drew nothing (room-on-air-room.png)");
    }
    if (auto picture = pointer.picture()) picture->writePNG("room-on-air-" + std::to_string(singers) + ".png");

    shell_test::ChildProcess player(kLumoraBarePlayer,
                                    {"DISPLAY=" + x.display(), "LUMORA_PLAYER_STREAMS=" + files,
                                     "LUMORA_PLAYER_FPS=" + std::to_string(kFps), std::string("LUMORA_PLAYER_VIEW=") + kView});
    if (!player.started() || !player.waitForLine("ready", 20))
        return state.SkipWithError(("the anchor did not start: " + player.output()).c_str());
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const double window = lumora_bench::ShortRun() ? 3.0 : 6.0;
    std::vector<double> appCpu, appWake, appRss, playerCpu, playerWake, playerRss;
    std::map<std::string, std::vector<double>> drawnFps, handedFps, appThreads, appThreadWakeups;
    lumora_bench::RatioRounds cpu;
    std::printf("\nroom on air with %d singer%s, windows of %.0f s (lumora pid %d, anchor pid %d); load before: %s\n",
                singers, singers == 1 ? "" : "s", window, static_cast<int>(app.pid()), static_cast<int>(player.pid()),
                loadavg().c_str());
    std::printf("%5s  %-8s %8s %10s %8s  %s\n", "round", "program", "CPU %", "wake-ups/s", "RSS MB",
                "fps drawn/handed per view");
    for (auto _ : state) {
        for (int round = 1; round <= lumora_bench::Rounds(); ++round) {
            const Window a = measure(app, window);
            const Window p = measure(player, window);
            cpu.Add(a.cpuShare, p.cpuShare);
            appCpu.push_back(a.cpuShare);
            appWake.push_back(a.wakeups);
            appRss.push_back(a.rssMb);
            playerCpu.push_back(p.cpuShare);
            playerWake.push_back(p.wakeups);
            playerRss.push_back(p.rssMb);
            for (const auto& [name, share] : a.threadShares) appThreads[name].push_back(share);
            for (const auto& [name, rate] : a.threadWakeups) appThreadWakeups[name].push_back(rate);
            for (const auto& [view, rates] : a.fps) {
                handedFps["app " + view].push_back(rates.first);
                drawnFps["app " + view].push_back(rates.second);
            }
            for (const auto& [view, rates] : p.fps) {
                handedFps[view].push_back(rates.first);
                drawnFps[view].push_back(rates.second);
            }
            std::printf("%5d  %-8s %8.1f %10.0f %8.1f %s\n", round, "lumora", a.cpuShare * 100, a.wakeups, a.rssMb,
                        fpsText(a).c_str());
            std::printf("%5s  %-8s %8.1f %10.0f %8.1f %s   load %s\n", "", "anchor", p.cpuShare * 100, p.wakeups,
                        p.rssMb, fpsText(p).c_str(), loadavg().c_str());
            std::fflush(stdout);
        }
    }
    app.signal(SIGTERM);
    player.signal(SIGTERM);
    const int appExit = app.waitForExit(20), playerExit = player.waitForExit(10);
    service.post("/media/stop");

    using lumora_bench::MedianOf;
    const std::string name = "RoomOnAir/" + std::to_string(singers);
    // Per call: one second on air, in microseconds of CPU.
    lumora_bench::Summary().push_back({name, "lumora CPU / anchor CPU (per s on air)", cpu.Min(), cpu.Median(), 2.0,
                                       static_cast<int>(appCpu.size()), MedianOf(appCpu) * 1e6,
                                       MedianOf(playerCpu) * 1e6});
    state.counters["ratio_median"] = cpu.Median();
    state.counters["app_cpu_pct"] = MedianOf(appCpu) * 100;
    state.counters["anchor_cpu_pct"] = MedianOf(playerCpu) * 100;
    state.counters["app_wakeups_per_s"] = MedianOf(appWake);
    state.counters["app_rss_mb"] = MedianOf(appRss);
    std::printf("\nmedians over %zu rounds (load after: %s):\n", appCpu.size(), loadavg().c_str());
    std::printf("  lumora  CPU %5.1f %% of a core  %6.0f wake-ups/s  RSS %6.1f MB\n", MedianOf(appCpu) * 100,
                MedianOf(appWake), MedianOf(appRss));
    std::printf("  anchor  CPU %5.1f %% of a core  %6.0f wake-ups/s  RSS %6.1f MB\n", MedianOf(playerCpu) * 100,
                MedianOf(playerWake), MedianOf(playerRss));
    std::printf("  CPU lumora / anchor %.2f (min %.2f; goal <= 2: %s)\n", cpu.Median(), cpu.Min(),
                cpu.Median() <= 2.0 ? "met" : "NOT MET");
    std::vector<std::pair<double, std::string>> busiest;
    for (const auto& [name, shares] : appThreads) busiest.push_back({MedianOf(shares), name});
    std::sort(busiest.rbegin(), busiest.rend());
    std::printf("  lumora's busiest threads (by name; median %% of a core, wake-ups/s):\n   ");
    for (size_t i = 0; i < busiest.size() && i < 6; ++i)
        std::printf(" %s %.1f %% %.0f/s;", busiest[i].second.c_str(), busiest[i].first * 100,
                    MedianOf(appThreadWakeups[busiest[i].second]));
    std::printf("\n");
    for (const auto& [view, drawn] : drawnFps) {
        const double d = MedianOf(drawn), h = MedianOf(handedFps[view]);
        std::printf("  %-10s drawn %5.2f/s of %5.2f/s handed (goal equal: %s)\n", view.c_str(), d, h,
                    h > 0 && std::abs(d - h) <= 0.05 * h ? "met" : (h == 0 && d == 0 ? "idle view" : "NOT MET"));
    }
    if (appExit != 0 || playerExit != 0) {
        std::printf("  exit status: lumora %d, anchor %d; their last lines:\n", appExit, playerExit);
        for (const auto* program : {&app, &player}) {
            const auto& lines = program->lines();
            for (size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i)
                std::printf("    %s\n", lines[i].c_str());
        }
    }
}

BENCHMARK(RoomOnAir)->Arg(1)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

LUMORA_BENCH_MAIN()
