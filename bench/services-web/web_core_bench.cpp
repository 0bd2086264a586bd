// A reply through the request core, as a ratio to the same reply handler called directly
// from a task on the main loop: in process, the HTTP client replaced by a transport that
// keeps the completions, 100 other requests in flight all along. Figure and anchor
// alternate round by round (bench/support/Rounds.h).
//
//   core    send (escaping, the request, the duplicate check against the requests in
//           flight, binding the reply target, the transport), then the answer: delivery to
//           the target and removal from the list, and the main loop run
//   reply   the answer half alone: delivery and removal, the sends done untimed in batches
//   anchor  the work a send needs whatever the core does: the URL looked over for bytes
//           to escape (escaped only when it holds some, as the core does; the bench's URL
//           holds none, so it is copied as it stands), its hash looked up among the
//           requests in flight, the request for the transport made; then a
//           task posted to the main loop that calls the target's handler with the reply's
//           notification (made beforehand), and the loop run: the least a reply arriving
//           for the main thread costs. The reply half is timed against that task alone.
//
// Aim: core / anchor at most 3.
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "bench/support/Rounds.h"
#include "bench/support/ScratchFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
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
        const std::filesystem::path& root = lumora_bench::ScratchFolderRemovedAtExit();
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

// The anchor of the answer: the handler called from a task on the main loop.
double AnchorSeconds(Setup& s, const foundation::Notification& notification) {
    foundation::RunLoop& loop = foundation::RunLoop::main();
    return lumora_bench::SecondsPerCall([&] {
        loop.post([&] { s.referenceTarget.receiveData(notification); });
        loop.runUntilIdle();
    });
}

// The URLs of the requests in flight by their hash, as a duplicate check needs them.
std::unordered_multimap<size_t, std::string> InFlightByHash() {
    std::unordered_multimap<size_t, std::string> byHash;
    for (int i = 0; i < kInFlight; ++i) {
        std::string url = "http://bench.invalid/list.php?page=";
        url += std::to_string(i);
        byHash.emplace(std::hash<std::string>{}(url), url);
    }
    return byHash;
}

// The anchor of send + answer: the send's own work, then the answer's anchor.
double SendAnchorSeconds(Setup& s, const foundation::Notification& notification) {
    static const std::unordered_multimap<size_t, std::string> inFlight = InFlightByHash();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    return lumora_bench::SecondsPerCall([&] {
        std::string url = foundation::percentEscapeKeeps(kUrl, foundation::PercentEscapeSet::UrlText)
                              ? kUrl
                              : foundation::percentEscape(kUrl, foundation::PercentEscapeSet::UrlText);
        const auto [first, last] = inFlight.equal_range(std::hash<std::string>{}(url));
        bool listed = false;
        for (auto it = first; it != last; ++it) listed = listed || it->second == url;
        foundation::HttpRequest wire;
        wire.url = std::move(url);
        wire.method = listed ? "POST" : "GET";
        wire.timeout = 10;
        benchmark::DoNotOptimize(wire);
        loop.post([&] { s.referenceTarget.receiveData(notification); });
        loop.runUntilIdle();
    });
}

foundation::Notification ReplyNotification() {
    auto request = std::make_shared<LMHttpRequest>(kUrl, kUrl, "GET", std::nullopt, std::nullopt, std::nullopt, "");
    return foundation::Notification{kUrl, request.get(), std::shared_ptr<const LMHttpRequest>(request)};
}

void BM_core(benchmark::State& state) {
    Setup& s = setup();
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    const foundation::Notification notification = ReplyNotification();
    const int64_t before = s.target.replies;
    int64_t sent = 0;
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([&] {
            web.API(kUrl, std::nullopt, &s.target);
            foundation::HttpClient::Completion completion = std::move(s.pending.back());
            s.pending.pop_back();
            completion(s.response);
            loop.runUntilIdle();
            ++sent;
        });
        rounds.Add(figure, SendAnchorSeconds(s, notification));
    }
    if (web.requestList().size() != kInFlight || s.target.replies - before != sent)
        state.SkipWithError("the core did not answer every reply once");
    rounds.Report(state, "core", "send + reply through the core / send work + handler", 3);
}

void BM_reply(benchmark::State& state) {
    Setup& s = setup();
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    const foundation::Notification notification = ReplyNotification();
    constexpr int kBatch = 1000;
    std::vector<std::string> urls;
    for (int i = 0; i < kBatch; ++i) {
        std::string url = kUrl + "&n=";
        url += std::to_string(i);
        urls.push_back(std::move(url));
    }
    const int64_t before = s.target.replies;
    int64_t sent = 0;
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        for (const std::string& url : urls) web.API(url, std::nullopt, &s.target);
        std::vector<foundation::HttpClient::Completion> batch(std::make_move_iterator(s.pending.end() - kBatch),
                                                              std::make_move_iterator(s.pending.end()));
        s.pending.resize(s.pending.size() - kBatch);
        sent += kBatch;
        const auto start = std::chrono::steady_clock::now();
        for (auto& completion : batch) completion(s.response);
        loop.runUntilIdle();
        const double figure = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kBatch;
        rounds.Add(figure, AnchorSeconds(s, notification));
    }
    if (web.requestList().size() != kInFlight || s.target.replies - before != sent)
        state.SkipWithError("the core did not answer every reply once");
    rounds.Report(state, "reply", "reply half (delivery, removal) / handler from a loop task", 0);
}

BENCHMARK(BM_core)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reply)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setup();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
