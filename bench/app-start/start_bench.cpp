// The application's start: from the spawn of `lumora` (in its window on a private Xvfb,
// against the simulated service) to the first picture its X11 host presents, the splash;
// beside it, round by round, a bare Xlib program of ours that opens a window of the same
// size and presents one frame (minimal_window.cpp). The ratio's goal is 5 or less
// (reported, not checked). The shared objects each program has mapped when its first
// picture is seen are printed (/proc/<pid>/maps).
//
// The picture is seen from outside the programs: the benchmark is an X client of the
// server that watches the root for the top-level window of the application's size, puts a
// DAMAGE watch on it as it is made, and on its map and on each of its damage reports reads
// the window's first and last rows back; once neither is all the black the X server paints
// the window with before the program draws, the program has presented.
//
// Also printed, for scale: the headless application's start to its "splash shown" line.
// A start of each program before the rounds goes unmeasured (the programs' files are read,
// the application's home has its first launch behind it). The short run of CI keeps only
// the rounds of the ratio.
#include "bench/support/AppAgainstService.h"
#include "bench/support/Rounds.h"
#include "platform/ui/Screen.h"
#include "tests/app-shell/ChildProcess.h"
#include "tests/support/PeerService.h"
#include "tests/window/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Paths in this build.
extern const char kLumoraApp[];
extern const char kLumoraStartMinimal[];

namespace {

using Clock = std::chrono::steady_clock;

// X errors of the watcher's own requests (a window read back while it goes away) are
// expected; they must not end the benchmark.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The file names of the shared objects process `pid` has mapped, sorted.
std::vector<std::string> mappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.find(".so") != std::string::npos) names.insert(name);
    }
    return {names.begin(), names.end()};
}

void printLibraries(const char* what, const std::vector<std::string>& names) {
    std::printf("  %s: %zu shared objects\n   ", what, names.size());
    size_t column = 3;
    for (const std::string& name : names) {
        if (column + name.size() + 1 > 100) {
            std::printf("\n   ");
            column = 3;
        }
        std::printf(" %s", name.c_str());
        column += name.size() + 1;
    }
    std::printf("\n");
}

// An X client that sees when a new top-level window of a given size first shows a picture.
class FirstPicture {
public:
    FirstPicture() = default;
    FirstPicture(const FirstPicture&) = delete;
    FirstPicture& operator=(const FirstPicture&) = delete;
    ~FirstPicture() {
        if (display_) XCloseDisplay(display_);
    }

    bool open(const std::string& name, int width, int height, std::string& error) {
        display_ = XOpenDisplay(name.c_str());
        if (!display_) {
            error = "no X display " + name;
            return false;
        }
        int damageError = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &damageError)) {
            error = "the X server has no DAMAGE extension";
            return false;
        }
        XSetErrorHandler(ignoreXError);
        width_ = width;
        height_ = height;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
        return true;
    }

    // Drops the events so far: called before the program to watch is started.
    void forget() { XSync(display_, True); }

    // Seconds from `start` to the first picture of the next window of the size; a negative
    // number when none came within `limit` seconds.
    double secondsFrom(Clock::time_point start, double limit) {
        const auto deadline = start + std::chrono::duration<double>(limit);
        Watch watch;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (const auto seen = handle(watch, event)) {
                    if (watch.damage) XDamageDestroy(display_, watch.damage);
                    XSync(display_, True);
                    return std::chrono::duration<double>(*seen - start).count();
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left));
        }
        if (watch.damage) XDamageDestroy(display_, watch.damage);
        XSync(display_, True);
        return -1;
    }

private:
    struct Watch {
        ::Window window = 0;
        Damage damage = 0;
        bool mapped = false;
    };

    // The time the picture was seen, once it is there.
    std::optional<Clock::time_point> handle(Watch& watch, const XEvent& event) {
        if (event.type == CreateNotify) {
            const XCreateWindowEvent& made = event.xcreatewindow;
            if (!watch.window && made.parent == DefaultRootWindow(display_) && !made.override_redirect &&
                made.width == width_ && made.height == height_) {
                watch.window = made.window;
                watch.damage = XDamageCreate(display_, made.window, XDamageReportNonEmpty);
            }
            return std::nullopt;
        }
        if (!watch.window) return std::nullopt;
        if (event.type == MapNotify && event.xmap.window == watch.window) {
            watch.mapped = true;  // a picture put before the watch began shows now
        } else if (event.type == damageEvent_ + XDamageNotify &&
                   reinterpret_cast<const XDamageNotifyEvent&>(event).drawable == watch.window) {
            XDamageSubtract(display_, watch.damage, None, None);  // the next damage reports again
        } else {
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (watch.mapped && showsPicture(watch.window)) return now;
        return std::nullopt;
    }

    // Whether the window's picture is there: its first and its last row hold something
    // other than black (Xlib sends a large picture in strips from the top).
    bool showsPicture(::Window window) { return rowDrawn(window, 0) && rowDrawn(window, height_ - 1); }

    bool rowDrawn(::Window window, int y) {
        XImage* row = XGetImage(display_, window, 0, y, static_cast<unsigned>(width_), 1, AllPlanes, ZPixmap);
        if (!row) return false;
        bool drawn = false;
        for (int x = 0; x < row->width && !drawn; ++x) drawn = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
        XDestroyImage(row);
        return drawn;
    }

    Display* display_ = nullptr;
    int damageEvent_ = 0;
    int width_ = 0;
    int height_ = 0;
};

void StartToFirstPresent(benchmark::State& state) {
    window_test::XServer x;
    std::string error;
    if (!x.start(error)) return state.SkipWithError(("Xvfb: " + error).c_str());
    const ui::Rect size = ui::Screen::mainScreen().bounds();
    FirstPicture watch;
    if (!watch.open(x.display(), static_cast<int>(size.width()), static_cast<int>(size.height()), error))
        return state.SkipWithError(error.c_str());

    lumora::testing::PeerService service;
    if (!service.started()) return state.SkipWithError(("simulated service: " + service.error()).c_str());
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");
    const std::vector<std::string> appEnvironment = setup.environment();
    std::vector<std::string> windowed = appEnvironment;
    windowed.push_back("DISPLAY=" + x.display());
    const std::vector<std::string> minimalEnvironment{
        "DISPLAY=" + x.display(),
        "LUMORA_START_WINDOW=" + std::to_string(static_cast<int>(size.width())) + "x" +
            std::to_string(static_cast<int>(size.height()))};

    // Each start ends with SIGTERM and a clean exit; `failure` names the first that did not.
    std::string failure;
    const auto end = [&](shell_test::ChildProcess& child, const char* what) {
        child.signal(SIGTERM);
        if (child.waitForExit(20) != 0 && failure.empty()) failure = std::string(what) + " did not end cleanly on SIGTERM";
    };
    // Seconds from the spawn to the window's first picture; the shared objects mapped then
    // go to `mapped`.
    const auto toFirstPicture = [&](const char* program, const std::vector<std::string>& environment, const char* what,
                                    std::vector<std::string>& mapped) {
        watch.forget();
        const auto start = Clock::now();
        shell_test::ChildProcess child(program, environment);
        const double seconds = child.started() ? watch.secondsFrom(start, 60) : -1;
        if (seconds < 0 && failure.empty()) failure = std::string(what) + " showed no picture in its window";
        if (seconds >= 0) mapped = mappedLibraries(child.pid());
        end(child, what);
        return seconds;
    };
    std::vector<std::string> appLibraries, minimalLibraries;
    // Seconds from the spawn of the headless application to its "splash shown" line.
    const auto toSplashLine = [&] {
        const auto start = Clock::now();
        shell_test::ChildProcess child(kLumoraApp, appEnvironment, {"DISPLAY"});
        const bool shown = child.started() && child.waitForLine("splash shown", 60);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!shown && failure.empty()) failure = "the headless application printed no \"splash shown\"";
        end(child, "the headless application");
        return shown ? seconds : -1;
    };

    const bool full = !lumora_bench::ShortRun();
    if (full) {
        toFirstPicture(kLumoraApp, windowed, "the application", appLibraries);
        toFirstPicture(kLumoraStartMinimal, minimalEnvironment, "the bare Xlib program", minimalLibraries);
    }
    double loadBefore[3] = {-1, -1, -1};
    getloadavg(loadBefore, 3);
    lumora_bench::RatioRounds rounds;
    std::vector<double> app, minimal, headless;
    for (auto _ : state) {
        if (!failure.empty()) continue;
        const double a = toFirstPicture(kLumoraApp, windowed, "the application", appLibraries);
        const double m = toFirstPicture(kLumoraStartMinimal, minimalEnvironment, "the bare Xlib program", minimalLibraries);
        const double h = full ? toSplashLine() : 0;
        if (a < 0 || m < 0 || h < 0) continue;
        rounds.Add(a, m);
        app.push_back(a);
        minimal.push_back(m);
        if (full) headless.push_back(h);
    }
    if (!failure.empty()) return state.SkipWithError(failure.c_str());

    rounds.Report(state, "app/start", "spawn to first present: lumora / bare Xlib window", 5);
    double loadAfter[3] = {-1, -1, -1};
    getloadavg(loadAfter, 3);
    std::printf("\nload averages (1, 5, 15 min) before the rounds %.2f %.2f %.2f, after %.2f %.2f %.2f\n", loadBefore[0],
                loadBefore[1], loadBefore[2], loadAfter[0], loadAfter[1], loadAfter[2]);
    std::printf("\nstart, spawn to the first present in the window, %zu rounds (min / median):\n", app.size());
    std::printf("  lumora, its splash              %8.1f / %8.1f ms\n", lumora_bench::MinOf(app) * 1e3, lumora_bench::MedianOf(app) * 1e3);
    std::printf("  bare Xlib program, one frame    %8.1f / %8.1f ms\n", lumora_bench::MinOf(minimal) * 1e3, lumora_bench::MedianOf(minimal) * 1e3);
    if (!headless.empty()) {
        state.counters["headless_splash_us"] = lumora_bench::MedianOf(headless) * 1e6;
        std::printf("  headless lumora, \"splash shown\" %8.1f / %8.1f ms\n", lumora_bench::MinOf(headless) * 1e3,
                    lumora_bench::MedianOf(headless) * 1e3);
    }
    std::printf("mapped at the first picture of the last round:\n");
    printLibraries("lumora", appLibraries);
    printLibraries("bare Xlib program", minimalLibraries);
}

BENCHMARK(StartToFirstPresent)->Iterations(lumora_bench::Rounds())->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

LUMORA_BENCH_MAIN();
