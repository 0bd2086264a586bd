// Figures measured against an anchor in the same run, alternating round by round so that a
// change in the machine's load falls on both alike: each round times the figure, then the
// anchor, and keeps their ratio. A benchmark reports the smallest and the median ratio of
// its rounds next to its target, and the median figure and anchor in the units the rounds
// measure (seconds, shown as microseconds); the summary is printed again after the table,
// with those medians and the machine's load.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace lumora_bench {

inline bool ShortRun() { return std::getenv("LUMORA_BENCH_SHORT") != nullptr; }

// Rounds per benchmark: LUMORA_BENCH_ROUNDS, else 9 (3 in a short run).
inline int Rounds() {
    if (const char* forced = std::getenv("LUMORA_BENCH_ROUNDS"))
        return std::max(1, std::atoi(forced));
    return ShortRun() ? 3 : 9;
}

// Wall seconds per call of `operation`, over at least `minimum` seconds, calling it in
// batches of `batch` between two readings of the clock.
inline double SecondsPerCall(const std::function<void()>& operation, double minimum = 0.05, int batch = 16) {
    using clock = std::chrono::steady_clock;
    long calls = 0;
    const auto start = clock::now();
    auto now = start;
    do {
        for (int i = 0; i < batch; ++i)
            operation();
        calls += batch;
        now = clock::now();
    } while (std::chrono::duration<double>(now - start).count() < minimum);
    return std::chrono::duration<double>(now - start).count() / double(calls);
}

// CPU seconds of the calling thread.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU seconds of the calling thread per call of `operation`, over at least `minimum` of
// them: time the thread spent waiting for a core on a busy machine does not count.
inline double CpuSecondsPerCall(const std::function<void()>& operation, double minimum = 0.05) {
    long calls = 0;
    const double start = ThreadCpuSeconds();
    double now = start;
    do {
        operation();
        ++calls;
        now = ThreadCpuSeconds();
    } while (now - start < minimum);
    return (now - start) / double(calls);
}

struct RatioLine {
    std::string name;
    std::string what;
    double min, median, target;
    int rounds;
    double figureUs, anchorUs;  // medians per call
};

inline std::vector<RatioLine>& Summary() {
    static std::vector<RatioLine> lines;
    return lines;
}

// The median and the least of a run's values; 0 when there are none.
inline double MedianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
inline double MinOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

class RatioRounds {
public:
    void Add(double figure, double anchor) {
        if (anchor > 0) {
            ratios_.push_back(figure / anchor);
            figures_.push_back(figure);
            anchors_.push_back(anchor);
        }
    }
    double Min() const { return MinOf(ratios_); }
    double Median() const { return MedianOf(ratios_); }
    // Counters for the table and a line for the summary under `name`; `what` names the ratio; a target of 0
    // reports the ratio for scale only.
    void Report(benchmark::State& state, const std::string& name, const std::string& what, double target) const {
        state.counters["ratio_min"] = Min();
        state.counters["ratio_median"] = Median();
        state.counters["target"] = target;
        state.counters["figure_us"] = MedianOf(figures_) * 1e6;
        state.counters["anchor_us"] = MedianOf(anchors_) * 1e6;
        Summary().push_back({name, what, Min(), Median(), target, int(ratios_.size()), MedianOf(figures_) * 1e6,
                             MedianOf(anchors_) * 1e6});
    }

private:
    std::vector<double> ratios_, figures_, anchors_;
};

// The machine's load averages (/proc/loadavg), or "?" where it cannot be read.
inline std::string LoadAverages() {
    std::string text = "?";
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, file) != nullptr) {
            text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        }
        std::fclose(file);
    }
    return text;
}

inline void PrintSummary() {
    if (Summary().empty())
        return;
    std::printf("\n%-40s %-52s %7s %7s %7s %11s %11s %s\n", "benchmark", "ratio", "min", "median", "target",
                "figure_us", "anchor_us", "");
    for (const RatioLine& l : Summary()) {
        if (l.target > 0)
            std::printf("%-40s %-52s %7.3f %7.3f %7.3f %11.3f %11.3f %s (%d rounds)\n", l.name.c_str(),
                        l.what.c_str(), l.min, l.median, l.target, l.figureUs, l.anchorUs,
                        l.median <= l.target ? "met" : "NOT MET", l.rounds);
        else
            std::printf("%-40s %-52s %7.3f %7.3f %7s %11.3f %11.3f (%d rounds)\n", l.name.c_str(), l.what.c_str(),
                        l.min, l.median, "-", l.figureUs, l.anchorUs, l.rounds);
    }
    std::printf("figure_us, anchor_us: medians over the rounds, microseconds per call; load: %s\n",
                LoadAverages().c_str());
}

}  // namespace lumora_bench

// main() for a benchmark that reports ratio rounds.
#define LUMORA_BENCH_MAIN()                                             \
    int main(int argc, char** argv) {                                   \
        benchmark::Initialize(&argc, argv);                             \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))         \
            return 1;                                                   \
        benchmark::RunSpecifiedBenchmarks();                            \
        lumora_bench::PrintSummary();                                   \
        benchmark::Shutdown();                                          \
        return 0;                                                       \
    }
