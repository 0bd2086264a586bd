// A console reporter that keeps each benchmark's adjusted real time, so a benchmark's main
// can print ratios against a reference measured in the same run:
//
//   bench::RatioReporter reporter;
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.printRatio("parse through the manager / parse alone", "BM_manager", "BM_parse");
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "<what> <run / reference>", when both ran.
    void printRatio(const char* what, const std::string& run, const std::string& reference) const {
        const auto measured = times.find(run);
        const auto base = times.find(reference);
        if (measured == times.end() || base == times.end() || base->second <= 0) return;
        std::printf("%-60s %.2f\n", what, measured->second / base->second);
    }

    std::map<std::string, double> times;
};

}  // namespace bench
