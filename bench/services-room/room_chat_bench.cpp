// Received chat lines through the room manager, as a ratio to the work a received line
// cannot do without, done directly: in process, no kernel or network, a room of 200
// users. Road and anchor alternate round by round (bench/support/Rounds.h); the time per
// line of each is printed beside the ratio.
//
//   road    10,000 lines handed to the room process object as the kernel does (GB18030
//           texts): text conversion, spam test, the chat queue, the word filter, the
//           message item and its control string, filing, and the delegate's call on the
//           main loop
//   anchor  the same 10,000 lines' text conversion (control and content, and the script),
//           word filter and message item made directly, on this thread
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "bench/support/Rounds.h"
#include "bench/support/ScratchFolder.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMRoomProcess.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kUsers = 200;

struct Screen : LMRoomWebClientDelegate {
    int64_t lines = 0;
    void OnPublicChatNotify(const MessagePtr&) override { ++lines; }
};

struct Setup {
    Screen screen;
    std::shared_ptr<LMCurrentRoomItem> room;
    std::vector<std::string> contents;  // GB18030
    std::string control;

    Setup() {
        const std::filesystem::path& root = lumora_bench::ScratchFolderRemovedAtExit();
        foundation::paths::setHomeOverride(root / "home");
        if (const char* source = std::getenv("LUMORA_SOURCE_DIR"))
            foundation::paths::setResourcesOverride(std::filesystem::path(source) / "resources");
        foundation::setLogSink([](std::string_view) {});
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(88);
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
        user->setUpCurrentRoomItemWithRoomItem(LMRoomItem(90, std::string("room")));
        room = user->currentRoomItem();
        for (int i = 0; i < kUsers; ++i) {
            auto member = std::make_shared<LMUserItem>();
            member->setUserID(10000 + i, "用户" + std::to_string(i), 1, 0, 0, 0, 0);
            room->addUserItem(member);
        }
        for (int i = 0; i < 16; ++i) {
            contents.push_back(foundation::encodeText("大家好，今晚的节目真精彩 /微笑 第" + std::to_string(i) + "句",
                                                      foundation::TextEncoding::Gb18030)
                                   .text);
        }
        control = "3:,,,";
        LMRoomWebClientManager::defaultWebClient().setDelegate(&screen);
    }

    void drain(int64_t expected) {
        LMRoomWebClientManager& manager = LMRoomWebClientManager::defaultWebClient();
        while (screen.lines < expected) {
            manager.dataProcessQueue()->waitUntilAllOperationsAreFinished();
            foundation::RunLoop::main().runUntilIdle();
        }
    }
};

Setup& setup() {
    static Setup* const shared = new Setup;
    return *shared;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per line of the road.
double Road(Setup& s) {
    CBaseProcess& base = roomProcessObject().base;
    const int64_t expected = s.screen.lines + kLines;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
        base.OnChatMessage(0, 10000 + i % kUsers, 0, "", s.control.c_str(), s.contents[size_t(i) % s.contents.size()].c_str());
    s.drain(expected);
    return Since(start) / kLines;
}

// Seconds per line of the anchor.
double Anchor(Setup& s) {
    LMUitily& utility = LMUitily::defaultUitily();
    LMCheckIllegalManager* filter = LMCheckIllegalManager::checkIllegalManager();
    int flagged = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
        const std::string control = utility.exchangeString(s.control);
        const std::string content =
            LMStringCategory::currentAppLocatiString(utility.exchangeString(s.contents[size_t(i) % s.contents.size()]));
        if (filter && filter->checkIllegalWordWithString(content)) ++flagged;
        auto item = std::make_shared<LMMessageItem>();
        item->setMessageWithChatType(0, 10000 + i % kUsers, 0, std::nullopt, control, content);
        benchmark::DoNotOptimize(item.get());
    }
    const double perLine = Since(start) / kLines;
    benchmark::DoNotOptimize(flagged);
    return perLine;
}

void BM_received_lines(benchmark::State& state) {
    Setup& s = setup();
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double road = Road(s);
        rounds.Add(road, Anchor(s));
    }
    rounds.Report(state, "received lines", "10,000 lines to the screen / their own work direct", 0);
    state.counters["road_us_per_line"] = state.counters["figure_us"];
    state.counters["anchor_us_per_line"] = state.counters["anchor_us"];
    std::printf("\nreceived chat line: %.2f us through the manager to the screen, %.2f us of its own work (medians)\n",
                double(state.counters["figure_us"]), double(state.counters["anchor_us"]));
}

BENCHMARK(BM_received_lines)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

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
