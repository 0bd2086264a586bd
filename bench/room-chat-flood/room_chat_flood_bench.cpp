// A room that sends chat fast.
//
// ChatSends: the application in this process (headless, the window drawn 60 times a second as
// a window's frames draw it) in the scripted room of the simulated service, its public chat
// showing, while the chat-room server sends 100 public lines in one write every 0.5 s for 30 s
// (5 s in a short run). A timer of the main loop turns every millisecond; the time between two
// of its turns is a stretch the loop held. For each send: the longest stretch that ended in the
// 0.5 s after it. Goal: at most one frame (16 ms) at the median of the sends.
//
// Flood: `lumora` in its window on a private Xvfb, entered as a guest into the scripted room by
// XTest clicks (稍等一下 of the login prompt, the hall's first anchor tile), then a flood of
// 8,000 public lines a second for 10 s from the chat-room server (its "flood" command), twice:
//   - 5 s into the first, the room's menu and its 退出房间 are clicked: the time from the click
//     on 退出房间 to the leave (the server sees the client end the room's connection), goal
//     within 1 s; the process's
//     anonymous memory (RssAnon, sampled every 0.25 s) at its most during the flood against
//     before it, goal within 30 MB;
//   - the room entered again, 5 s into the second flood SIGTERM: the time until the process
//     ended, goal within 2 s.
//
// Reported, not checked; the machine's load (/proc/loadavg) is printed with the figures.
#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "bench/support/AppAgainstService.h"
#include "bench/support/AppInWindow.h"
#include "bench/support/InProcessApp.h"
#include "bench/support/Rounds.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "room/LMNewMediaViewController.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "tests/app-shell/ChildProcess.h"
#include "tests/support/PeerService.h"
#include "tests/window/support/XClient.h"
#include "tests/window/support/XServer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The application's path in this build.
extern const char kLumoraApp[];

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int64_t kRoomId = 10001;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A process's anonymous resident memory, MB (0 when it cannot be read).
double anonymousMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
    return 0;
}

// The service reset, its world quiet and the room's login scripted; "" or what failed.
std::string scriptRoom(lumora::testing::PeerService& service) {
    if (!service.started() || !service.reset().ok) return "simulated service: " + service.error();
    if (!service.post("/world/quiet").ok || !service.post("/chatroom/login", {{"room_state", 3}}).ok)
        return "the room could not be scripted";
    return {};
}

// Whether the chat-room server agreed a key on a connection after the first `before` agreements.
bool keyAgreed(lumora::testing::PeerService& service, size_t before, size_t* count = nullptr) {
    size_t agreed = 0;
    for (const json& record : service.received("chatroom"))
        if (record.value("kind", "") == "key_exchange" && record.value("step", 0) == 2 && record.value("valid", false))
            ++agreed;
    if (count) *count = agreed;
    return agreed > before;
}

// Whether the client ended chat-room connection `conn`.
bool connectionEnded(lumora::testing::PeerService& service, int conn) {
    for (const json& record : service.received("chatroom"))
        if (record.value("kind", "") == "session_end" && record.value("conn", -2) == conn &&
            record.value("by", "") == "client")
            return true;
    return false;
}

// --- Sends, the application in this process ---------------------------------------------------

// The stretches the main loop held while this lives: a timer turns every millisecond and notes
// the time since its last turn (those over a millisecond are kept, with when they ended).
class LoopStretches {
public:
    explicit LoopStretches(foundation::RunLoop& loop) : last_(Clock::now()) {
        loop.schedule(token_, "tick", kTick, [this] { tick(); }, kTick);
    }
    // The longest stretch that ended in [from, to), ms (0: none over a millisecond).
    double longestEndingIn(Clock::time_point from, Clock::time_point to) const {
        double longest = 0;
        for (const auto& [end, ms] : stretches_)
            if (end >= from && end < to) longest = std::max(longest, ms);
        return longest;
    }

private:
    static constexpr double kTick = 0.001;
    void tick() {
        const auto now = Clock::now();
        const double ms = secondsBetween(last_, now) * 1e3;
        if (ms > 1.0) stretches_.emplace_back(now, ms);
        last_ = now;
    }
    Clock::time_point last_;
    std::vector<std::pair<Clock::time_point, double>> stretches_;
    foundation::OwnerToken token_;  // last: its timer goes with it
};

// The application in this process, a guest in the scripted room; its window drawn 60 times a
// second as a window's frames draw it.
class RoomGuest : private lumora_bench::InProcessApp {
public:
    RoomGuest() : InProcessApp(0.05) {}
    using InProcessApp::loop;
    using InProcessApp::pass;

    bool launch(std::string& why) {
        start();
        frames_ = std::make_unique<foundation::OwnerToken>();
        loop().schedule(*frames_, "frame", kFrame, [this] {
            if (ui::View::renderGeneration() == drawn_ && !window().hasRunningAnimations()) return;
            host().render();
            drawn_ = ui::View::renderGeneration();
        }, kFrame);
        passLoginPrompt();
        pass(1.0);
        if (!stack()) return (why = "no navigation"), false;
        return true;
    }

    // The room screen on the scripted room, its key agreed; null (with the reason) otherwise.
    LMNewMediaViewController* enter(lumora::testing::PeerService& service, std::string& why) {
        size_t agreed = 0;
        keyAgreed(service, 0, &agreed);
        auto* hall = dynamic_cast<LMBaseViewController*>(stack()->topViewController());
        if (!hall) return (why = "no hall screen"), nullptr;
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoomId, std::string("房间")),
                                                            hall, 1);
        LMNewMediaViewController* screen = nullptr;
        if (!waitFor([&] { return (screen = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController())); },
                     20))
            return (why = "the room screen did not open"), nullptr;
        if (!waitFor([&] { return keyAgreed(service, agreed); }, 20)) return (why = "no key agreed"), nullptr;
        pass(1.0);
        return screen;
    }

    void finish() {
        frames_.reset();
        InProcessApp::finish();
    }

private:
    static constexpr double kFrame = 1.0 / 60;

    std::unique_ptr<foundation::OwnerToken> frames_;
    uint64_t drawn_ = 0;
};

void ChatSends(benchmark::State& state) {
    lumora::testing::PeerService service;
    if (std::string failed = scriptRoom(service); !failed.empty()) return state.SkipWithError(failed.c_str());
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");
    setup.setInThisProcess();
    RoomGuest app;
    std::string why;
    if (!app.launch(why)) return state.SkipWithError(("launch: " + why).c_str());
    LMNewMediaViewController* screen = app.enter(service, why);
    if (!screen) {
        app.finish();
        return state.SkipWithError(("the room: " + why).c_str());
    }

    const double seconds = lumora_bench::ShortRun() ? 5.0 : 30.0;
    constexpr double kEvery = 0.5;
    constexpr int kLines = 100;
    const std::string loadBefore = lumora_bench::LoadAverages();
    std::vector<Clock::time_point> sends;
    std::mutex sendsMutex;
    std::atomic<int> failedSends{0};
    std::vector<double> longest;
    for (auto _ : state) {
        LoopStretches stretches(app.loop());
        const auto start = Clock::now();
        std::thread sender([&] {
            lumora::testing::PeerService& control = service;
            for (int n = 0; n * kEvery < seconds; ++n) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(n * kEvery)));
                const auto at = Clock::now();
                const auto reply = control.post("/chatroom/public_lines",
                                                {{"kinds", {"chat"}}, {"repeat", kLines}, {"with_users", false}});
                if (!reply.ok) {
                    ++failedSends;
                    continue;
                }
                std::lock_guard<std::mutex> lock(sendsMutex);
                sends.push_back(at);
            }
        });
        app.pass(seconds + kEvery + 0.5);
        sender.join();
        for (const auto& at : sends)
            longest.push_back(stretches.longestEndingIn(at, at + std::chrono::duration_cast<Clock::duration>(
                                                                     std::chrono::duration<double>(kEvery))));
    }
    const auto& rows = screen->publicRows();
    const std::string last = rows.empty() || !rows.back() ? "" : rows.back()->content().value_or("");
    app.finish();

    std::vector<double> sorted = longest;
    std::sort(sorted.begin(), sorted.end());
    const double median = lumora_bench::MedianOf(longest);
    const double most = sorted.empty() ? 0 : sorted.back();
    const double p90 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 9 / 10)];
    std::printf("\nsends of %d public lines every %.1f s for %.0f s: %zu sends (%d failed); the last row reads \"%s\"\n",
                kLines, kEvery, seconds, longest.size(), failedSends.load(), last.c_str());
    std::printf("the main loop's longest stretch per send: median %.1f ms, 90th %.1f ms, most %.1f ms (goal for the"
                " median <= 16 ms: %s)\n",
                median, p90, most, median <= 16 ? "met" : "NOT MET");
    std::printf("load before: %s; after: %s\n", loadBefore.c_str(), lumora_bench::LoadAverages().c_str());
    state.counters["stretch_median_ms"] = median;
    state.counters["stretch_p90_ms"] = p90;
    state.counters["stretch_max_ms"] = most;
    state.counters["sends"] = static_cast<double>(longest.size());
}

// --- Flood, the application in its window -------------------------------------------------------

// Where the window shows what is clicked (window pixels, 320x480 at scale 1).
constexpr ui::Point kVideo{160, 130};       // the room's video: brings its bars back
constexpr ui::Point kRoomMenu{297, 40};     // the room's menu in its top bar
constexpr ui::Point kLeaveRoom{160, 380};   // 退出房间 of the guest's room menu

constexpr double kFloodRate = 8000;
constexpr double kFloodSeconds = 10;
constexpr double kIntoFlood = 5;  // when the leave, or SIGTERM, comes

// Whether the room's top bar shows: the white dots of its menu button.
bool menuShows(window_test::XClient& x) {
    const ui::ImagePtr picture = x.picture();
    if (!picture) return false;
    for (int dx = -10; dx <= 10; ++dx) {
        const uint32_t pixel = picture->pixel(static_cast<int>(kRoomMenu.x) + dx, static_cast<int>(kRoomMenu.y));
        if (((pixel >> 16) & 0xFF) > 220 && ((pixel >> 8) & 0xFF) > 220 && (pixel & 0xFF) > 220) return true;
    }
    return false;
}

// The pictures of the steps, when LUMORA_BENCH_PICTURES names a folder for them.
void picture(window_test::XClient& x, const std::string& name) {
    const char* folder = std::getenv("LUMORA_BENCH_PICTURES");
    if (!folder || !*folder) return;
    if (auto image = x.picture()) image->writePNG(std::string(folder) + "/" + name + ".png");
}

// Samples a process's anonymous memory every 0.25 s while it lives; the most it saw.
class AnonymousPeak {
public:
    explicit AnonymousPeak(pid_t pid) : thread_([this, pid] {
        while (!stop_.load()) {
            const double mb = anonymousMb(pid);
            double seen = most_.load();
            while (mb > seen && !most_.compare_exchange_weak(seen, mb)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }) {}
    ~AnonymousPeak() { stop(); }
    double stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return most_.load();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> most_{0};
    std::thread thread_;
};

void Flood(benchmark::State& state) {
    window_test::XServer x;
    std::string why;
    if (!x.start(why)) return state.SkipWithError(("Xvfb: " + why).c_str());
    lumora::testing::PeerService service;
    if (std::string failed = scriptRoom(service); !failed.empty()) return state.SkipWithError(failed.c_str());
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");
    // Clicks held for a moment (the leave's time counts its click).
    lumora_bench::AppInWindow lumora(std::chrono::milliseconds(60));
    if (std::string failed = lumora.open(kLumoraApp, x, setup); !failed.empty())
        return state.SkipWithError(failed.c_str());
    shell_test::ChildProcess& app = lumora.process();
    window_test::XClient& pointer = lumora.pointer();

    // Into the room from the hall; false when its screen did not open or its key was not agreed.
    const auto enter = [&]() {
        size_t agreed = 0;
        keyAgreed(service, 0, &agreed);
        picture(pointer, "flood-hall");
        lumora.click(lumora_bench::kFirstTile);
        if (!app.waitForLine("room screen opened", 30)) {
            std::printf("no room screen: %s\n", app.output().c_str());
            return false;
        }
        const auto by = Clock::now() + std::chrono::seconds(20);
        while (!keyAgreed(service, agreed) && Clock::now() < by) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (!keyAgreed(service, agreed)) std::printf("no key agreed after %zu before\n", agreed);
        return keyAgreed(service, agreed);
    };
    std::string floodError;
    const auto flood = [&] {
        const auto reply = service.post("/chatroom/flood", {{"rate", kFloodRate}, {"seconds", kFloodSeconds}});
        floodError = reply.error;
        return reply.ok;
    };
    const auto floodState = [&] {
        const auto reply = service.post("/chatroom/flood_state");
        return reply.ok ? reply.body : json::object();
    };

    double leaveSeconds = -1, anonBefore = 0, anonMost = 0, endSeconds = -1;
    json firstFlood = json::object(), secondFlood = json::object();
    const std::string loadBefore = lumora_bench::LoadAverages();
    for (auto _ : state) {
        if (!enter()) return state.SkipWithError("the room did not open, or its key was not agreed");
        picture(pointer, "flood-room");
        std::vector<double> before;
        for (int i = 0; i < 4; ++i) {
            before.push_back(anonymousMb(app.pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        anonBefore = lumora_bench::MedianOf(before);

        // The first flood, and the leave 5 s into it.
        {
            AnonymousPeak peak(app.pid());
            const auto start = Clock::now();
            if (!flood()) return state.SkipWithError(("the flood did not start: " + floodError).c_str());
            std::this_thread::sleep_until(start + std::chrono::seconds(static_cast<int>(kIntoFlood)));
            // The bars hid over the video (five seconds after the entry): a click on it brings them back.
            if (!menuShows(pointer)) {
                lumora.click(kVideo);
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            }
            lumora.click(kRoomMenu);
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            picture(pointer, "flood-menu");
            const auto clicked = Clock::now();
            lumora.click(kLeaveRoom);
            // The leave ends the room's connection: the server sees the client close it.
            const int conn = floodState().value("conn", -1);
            const auto by = clicked + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFloodSeconds));
            while (leaveSeconds < 0 && Clock::now() < by) {
                if (connectionEnded(service, conn)) leaveSeconds = secondsBetween(clicked, Clock::now());
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(kFloodSeconds + 1)));
            anonMost = peak.stop();
            firstFlood = floodState();
            picture(pointer, "flood-after-leave");
        }
        // The second flood, and SIGTERM 5 s into it: in the room entered again, or still in the
        // first when it was not left.
        {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (leaveSeconds >= 0 && !enter())
                return state.SkipWithError("the room did not open again, or its key was not agreed");
            const auto start = Clock::now();
            if (!flood()) return state.SkipWithError(("the second flood did not start: " + floodError).c_str());
            std::this_thread::sleep_until(start + std::chrono::seconds(static_cast<int>(kIntoFlood)));
            const auto signalled = Clock::now();
            app.signal(SIGTERM);
            if (app.waitForExit(30) >= 0) endSeconds = secondsBetween(signalled, Clock::now());
            secondFlood = floodState();
        }
    }
    service.post("/chatroom/flood", {{"stop", true}});
    const auto text = [](double seconds, double goal) {
        char line[96];
        if (seconds < 0)
            std::snprintf(line, sizeof line, "never (goal %.0f s: NOT MET)", goal);
        else
            std::snprintf(line, sizeof line, "%.2f s (goal %.0f s: %s)", seconds, goal, seconds <= goal ? "met" : "NOT MET");
        return std::string(line);
    };
    std::printf("\nflood of %.0f public lines a second for %.0f s; the first sent %d lines (%s behind at most),"
                " the second %d\n",
                kFloodRate, kFloodSeconds, firstFlood.value("sent", 0),
                (std::to_string(static_cast<int>(firstFlood.value("behind_ms", 0.0))) + " ms").c_str(),
                secondFlood.value("sent", 0));
    std::printf("  退出房间 %.0f s into the flood: left after %s\n", kIntoFlood, text(leaveSeconds, 1).c_str());
    std::printf("  anonymous memory: %.1f MB before the flood, %.1f MB at most during it (%+.1f MB; goal within 30 MB:"
                " %s)\n",
                anonBefore, anonMost, anonMost - anonBefore, anonMost - anonBefore <= 30 ? "met" : "NOT MET");
    std::printf("  SIGTERM %.0f s into the second flood: ended after %s\n", kIntoFlood, text(endSeconds, 2).c_str());
    std::printf("load before: %s; after: %s\n", loadBefore.c_str(), lumora_bench::LoadAverages().c_str());
    state.counters["leave_s"] = leaveSeconds;
    state.counters["anon_before_mb"] = anonBefore;
    state.counters["anon_most_mb"] = anonMost;
    state.counters["sigterm_end_s"] = endSeconds;
}

BENCHMARK(ChatSends)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(Flood)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

LUMORA_BENCH_MAIN()
