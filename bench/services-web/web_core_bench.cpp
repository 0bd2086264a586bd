// A reply through the request core, as a ratio to posting the same reply notification
// alone: in process, the HTTP client replaced by a transport that keeps the completions,
// 100 other requests in flight all along.
//
//   core       send (escaping, the request, the duplicate check against the requests in
//              flight, binding the reply target, the transport), then the answer: delivery
//              to the target and removal from the list
//   reply      the answer half alone: delivery and removal, the sends done untimed in
//              batches of 1000
//   reference  one post of a notification of that name, with the request as userInfo,
//              to one observer
//
// Aim: core / reference at most 1.2.
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kInFlight = 100;
const std::string kUrl = "http://bench.invalid/reply.php?id=12&name=room";

struct Target : LMWebClientHTTPDelegate {
    int64_t replies = 0;
    void receiveData(const foundation::Notification&) override { ++replies; }
};

struct Setup {
    std::vector<foundation::HttpClient::Completion> pending;
    Target inFlight;
    Target target;
    Target referenceTarget;
    foundation::HttpResponse response;

    Setup() {
        char pattern[] = "/tmp/lumora-bench-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(pattern);
        foundation::paths::setHomeOverride(root / "home");
        if (const char* source = std::getenv("LUMORA_SOURCE_DIR"))
            foundation::paths::setResourcesOverride(std::filesystem::path(source) / "resources");
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        LMServiceConfig::write(root / "services.json", {{"httpTimeout", 10}});
        LMServiceConfig::useFile(root / "services.json");

        LMWebClientManager& web = LMWebClientManager::defaultWebClient();
        web.setTransport([this](foundation::HttpRequest, foundation::HttpClient::Completion completion) {
            pending.push_back(std::move(completion));
        });
        for (int i = 0; i < kInFlight; ++i) {
            std::string url = "http://bench.invalid/list.php?page=";
            url += std::to_string(i);
            web.API(url, std::nullopt, &inFlight);
        }
        response.status = 200;
        response.headers = {{"Content-Type", "text/plain; charset=GB18030"}};
        response.body = std::string(1, '1');
    }
};

Setup& setup() {
    static Setup* const shared = new Setup;
    return *shared;
}

void BM_core(benchmark::State& state) {
    Setup& s = setup();
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    const int64_t before = s.target.replies;
    for (auto _ : state) {
        web.API(kUrl, std::nullopt, &s.target);
        foundation::HttpClient::Completion completion = std::move(s.pending.back());
        s.pending.pop_back();
        completion(s.response);
    }
    if (web.requestList().size() != kInFlight || s.target.replies - before != int64_t(state.iterations()))
        state.SkipWithError("the core did not answer every reply once");
}

void BM_reply(benchmark::State& state) {
    Setup& s = setup();
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    constexpr int kBatch = 1000;
    std::vector<std::string> urls;
    for (int i = 0; i < kBatch; ++i) {
        std::string url = kUrl + "&n=";
        url += std::to_string(i);
        urls.push_back(std::move(url));
    }
    std::vector<foundation::HttpClient::Completion> batch;
    const int64_t before = s.target.replies;
    int64_t sent = 0;
    for (auto _ : state) {
        if (batch.empty()) {
            state.PauseTiming();
            for (const std::string& url : urls) web.API(url, std::nullopt, &s.target);
            batch.assign(std::make_move_iterator(s.pending.end() - kBatch), std::make_move_iterator(s.pending.end()));
            s.pending.resize(s.pending.size() - kBatch);
            sent += kBatch;
            state.ResumeTiming();
        }
        foundation::HttpClient::Completion completion = std::move(batch.back());
        batch.pop_back();
        completion(s.response);
    }
    for (auto& completion : batch) completion(s.response);
    if (web.requestList().size() != kInFlight || s.target.replies - before != sent)
        state.SkipWithError("the core did not answer every reply once");
}

void BM_reference(benchmark::State& state) {
    Setup& s = setup();
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    auto request = std::make_shared<LMHttpRequest>(kUrl, kUrl, "GET", std::nullopt, std::nullopt, std::nullopt, "");
    foundation::NotificationCenter::Observation observer =
        center.observe(kUrl, request.get(), [&](const foundation::Notification& n) { s.referenceTarget.receiveData(n); });
    for (auto _ : state) {
        center.post(kUrl, request.get(), std::shared_ptr<const LMHttpRequest>(request));
    }
}

BENCHMARK(BM_reference);
BENCHMARK(BM_core);
BENCHMARK(BM_reply);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setup();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.count("BM_core") && t.count("BM_reference") && t.at("BM_reference") > 0) {
        std::printf("\nsend and reply through the core / notification post alone = %.2f (aim 1.2)\n",
                    t.at("BM_core") / t.at("BM_reference"));
        if (t.count("BM_reply"))
            std::printf("reply half (delivery, removal) / notification post alone = %.2f\n",
                        t.at("BM_reply") / t.at("BM_reference"));
    }
    benchmark::Shutdown();
    return 0;
}
