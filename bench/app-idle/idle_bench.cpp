// The application at rest: `lumora` on its home screen against the simulated service
// (after the launch, the guest login and the splash), headless and in its window on a
// private Xvfb, and beside it a minimal
// program of ours blocked in the run loop (minimal_loop.cpp). Windows of the two alternate
// round by round; each reports, over its window and for all its threads:
//
//   wake-ups/s   voluntary context switches (from /proc/<pid>/task/*/status): each is a
//                thread that gave up its core to wait and was woken again
//   CPU us/s     time on a core (from /proc/<pid>/task/*/schedstat)
//
// Goal: fewer than 20 wake-ups a second for the whole application (reported, not checked).
// Windows of 5 s (1 s in the short run of CI).
#include "bench/support/AppAgainstService.h"
#include "bench/support/Rounds.h"
#include "tests/app-shell/ChildProcess.h"
#include "tests/support/PeerService.h"
#include "tests/window/support/XServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Paths in this build.
extern const char kLumoraApp[];
extern const char kLumoraIdleMinimal[];

namespace {

namespace fs = std::filesystem;

// Per thread: its voluntary context switches and its seconds on a core.
struct ThreadReading {
    double switches = 0;
    double cpu = 0;
};
using Reading = std::map<std::string, ThreadReading>;  // by thread id

Reading Read(pid_t pid) {
    Reading reading;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end; !error && it != end;
         it.increment(error)) {
        ThreadReading& thread = reading[it->path().filename().string()];
        std::ifstream status(it->path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                thread.switches = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        std::ifstream schedstat(it->path() / "schedstat");
        double onCpuNs = 0;
        if (schedstat >> onCpuNs) thread.cpu = onCpuNs / 1e9;
    }
    return reading;
}

struct Rate {
    double wakeups = 0;  // per second
    double cpuUs = 0;    // microseconds on a core per second
};

// Sums what each thread alive at the end did since the start (all of it for a thread born
// meanwhile); a thread that ended meanwhile is left out, so the sum never goes below zero.
Rate Measure(pid_t pid, double seconds) {
    const Reading before = Read(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Reading after = Read(pid);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double switches = 0;
    double cpu = 0;
    for (const auto& [id, now] : after) {
        const auto then = before.find(id);
        switches += now.switches - (then == before.end() ? 0 : then->second.switches);
        cpu += now.cpu - (then == before.end() ? 0 : then->second.cpu);
    }
    return Rate{switches / elapsed, cpu * 1e6 / elapsed};
}

// range(0): 1 in a window on a private Xvfb, 0 headless.
void HomeScreenAtRest(benchmark::State& state) {
    const bool inWindow = state.range(0) == 1;
    window_test::XServer x;
    std::string xError;
    if (inWindow && !x.start(xError))
        return state.SkipWithError(("Xvfb: " + xError).c_str());
    lumora::testing::PeerService service;
    if (!service.started())
        return state.SkipWithError(("simulated service: " + service.error()).c_str());
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");
    std::vector<std::string> environment = setup.environment();
    if (inWindow) environment.push_back("DISPLAY=" + x.display());
    shell_test::ChildProcess app(kLumoraApp, environment, inWindow ? std::vector<std::string>{} : std::vector<std::string>{"DISPLAY"});
    shell_test::ChildProcess minimal(kLumoraIdleMinimal, {});
    if (!app.started() || !minimal.started() || !app.waitForLine("splash ended", 60) ||
        !minimal.waitForLine("ready", 20))
        return state.SkipWithError("the programs did not start");
    // The launch's requests and the guest's login come in; then the home screen rests.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const double window = lumora_bench::ShortRun() ? 1.0 : 5.0;
    std::vector<double> appWake, appCpu, minWake, minCpu;
    for (auto _ : state) {
        for (int round = 0; round < lumora_bench::Rounds(); ++round) {
            const Rate a = Measure(app.pid(), window);
            const Rate m = Measure(minimal.pid(), window);
            appWake.push_back(a.wakeups);
            appCpu.push_back(a.cpuUs);
            minWake.push_back(m.wakeups);
            minCpu.push_back(m.cpuUs);
        }
    }
    app.signal(SIGTERM);
    minimal.signal(SIGTERM);
    const bool ended = app.waitForExit(20) == 0 && minimal.waitForExit(10) == 0;
    if (!ended)
        state.SkipWithError("the programs did not end cleanly on SIGTERM");

    state.counters["app_wakeups_per_s_median"] = lumora_bench::MedianOf(appWake);
    state.counters["app_cpu_us_per_s_median"] = lumora_bench::MedianOf(appCpu);
    state.counters["minimal_wakeups_per_s_median"] = lumora_bench::MedianOf(minWake);
    state.counters["minimal_cpu_us_per_s_median"] = lumora_bench::MedianOf(minCpu);
    std::printf("\nat rest, %s, %zu windows of %.0f s each (min / median):\n", inWindow ? "in the window" : "headless",
                appWake.size(), window);
    std::printf("  lumora on its home screen   %7.1f / %7.1f wake-ups/s  %8.0f / %8.0f CPU us/s  (goal < 20 wake-ups/s: %s)\n",
                lumora_bench::MinOf(appWake), lumora_bench::MedianOf(appWake), lumora_bench::MinOf(appCpu), lumora_bench::MedianOf(appCpu), lumora_bench::MedianOf(appWake) < 20 ? "met" : "NOT MET");
    std::printf("  minimal program in its loop %7.1f / %7.1f wake-ups/s  %8.0f / %8.0f CPU us/s\n", lumora_bench::MinOf(minWake),
                lumora_bench::MedianOf(minWake), lumora_bench::MinOf(minCpu), lumora_bench::MedianOf(minCpu));
}

BENCHMARK(HomeScreenAtRest)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
