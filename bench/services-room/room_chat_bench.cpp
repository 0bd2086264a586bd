// Received chat lines through the room manager, as a ratio to the model filing the same
// lines alone: in process, no kernel or network, a room of 200 users.
//
//   road       10,000 lines handed to the room process object as the kernel does (GB18030
//              texts): text conversion, spam test, the chat queue, the word filter, the
//              message item and its control string, filing, and the delegate's call on the
//              main loop
//   reference  10,000 message items, made beforehand, filed with addMessageItem alone
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "bench/support/RatioReporter.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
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
#include <map>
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
        char pattern[] = "/tmp/lumora-bench-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(pattern);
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

void BM_road(benchmark::State& state) {
    Setup& s = setup();
    CBaseProcess& base = roomProcessObject().base;
    for (auto _ : state) {
        const int64_t expected = s.screen.lines + kLines;
        for (int i = 0; i < kLines; ++i)
            base.OnChatMessage(0, 10000 + i % kUsers, 0, "", s.control.c_str(), s.contents[size_t(i) % s.contents.size()].c_str());
        s.drain(expected);
    }
}

void BM_reference(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::shared_ptr<LMMessageItem>> items;
    for (auto _ : state) {
        state.PauseTiming();
        items.clear();
        for (int i = 0; i < kLines; ++i) {
            auto item = std::make_shared<LMMessageItem>();
            item->setMessageWithChatType(0, 10000 + i % kUsers, 0, std::nullopt, std::string("3:,,,"),
                                         std::string("大家好，今晚的节目真精彩"));
            items.push_back(std::move(item));
        }
        state.ResumeTiming();
        for (const auto& item : items) s.room->addMessageItem(item);
    }
}

BENCHMARK(BM_reference)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_road)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setup();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    const auto road = t.find("BM_road/iterations:5");
    const auto reference = t.find("BM_reference/iterations:20");
    if (road != t.end() && reference != t.end() && reference->second > 0) {
        std::printf("\n10,000 received lines to the screen / filing them alone = %.1f\n", road->second / reference->second);
    }
    benchmark::Shutdown();
    return 0;
}
