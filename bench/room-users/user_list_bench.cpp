// The room screen with its user list showing (tab 102, "everybody" chosen) while a large
// room's user lists arrive, in the launched application on the virtual clock. Each round a
// list of 100 users comes in, filed as the room manager files it (100 users leave, 100 new
// ones are appended; not timed), and then the main loop runs that list's end: the room
// manager's OnUserListRefresh, posted to it, which has the screen sort the room's user and
// manager lists, title its list buttons and reload its table.
//
//   turn/<users>   the wall time of that main-loop turn, against std::stable_sort of the
//                  room's ids in the same order (a plain sort of as many keys; for scale).
//                  Counters: turn_ms and turn_cpu_ms, the turn's median wall and thread CPU
//                  time over the rounds (goal: turn_ms 16 or less at 5,000 users)
//
// Rooms of 5,000 and 65,535 users (the short run of CI: 5,000 only).
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "app/LMAppDelegate.h"
#include "bench/support/Rounds.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "room/LMNewMediaViewController.h"
#include "screenbase/LMViewUitily.h"
#include "tests/app-shell/CleanProcess.h"
#include "tests/model-utilities/ModelTestSupport.h"
#include "tests/ui-core/UiTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using lumora_bench::RatioRounds;
using Screen = LMNewMediaViewController;

constexpr int kListSize = 100;
constexpr int64_t kMe = 10086;

// The application launched past its splash, offline, with a logged-in user in a room and
// the room screen showing the room's users.
class ShownUserList {
public:
    ShownUserList() {
        shell_test::cleanProcess();
        uitest::virtualMainLoop();
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        const auto config = home_.root() / "services.json";
        lumora::testing::writeFile(config, "{}");
        LMServiceConfig::useFile(config);
        ui::Screen::mainScreen().configure(480, 1);
        ui::Device::currentDevice().setSystemVersion("7.0");
        ui::Application::sharedApplication().setDelegate(&app_);
        ui::Application::sharedApplication().launch();
        driver_ = std::make_unique<ui::TestDriver>(app_.window());
        driver_->settle();
        driver_->advance(4);

        user_ = std::make_shared<LMCurrentUserItem>();
        user_->setID(kMe);
        user_->setName("tester");
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user_);
        room_ = std::make_shared<LMCurrentRoomItem>(int64_t{52001});
        room_->setName("Music Hall");
        room_->addUserItem(user_);
        user_->setCurrentRoomItem(room_);
        LMViewUitily::defaultUitily().enterRoomHomeView();
        driver_->advance(0.5);
        screen_ = dynamic_cast<Screen*>(driver_->topViewController());
        if (!screen_) return;
        screen_->updatLeftButtonImageWithTag(Screen::kUserListTab);
        screen_->creatLeftButtonView(Screen::kUserListTab);
        driver_->advance(0.6);
        auto* everybody = screen_->userListView()
                              ? dynamic_cast<ui::Button*>(screen_->userListView()->viewWithTag(Screen::kEverybodyButtonTag))
                              : nullptr;
        if (!everybody || !driver_->tap(*everybody)) {
            screen_ = nullptr;
            return;
        }
        driver_->advance(0.1);
    }
    ~ShownUserList() {
        if (driver_) driver_->advance(5);
        driver_.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        foundation::Reachability::shared().setOverride(std::nullopt);
        LMServiceConfig::useFile(std::nullopt);
        shell_test::cleanProcess();
    }
    bool ok() const { return screen_ != nullptr; }

    // A user as a list brings them: visitors, crown and VIP levels, sellers and managers
    // in the proportions of a busy room.
    std::shared_ptr<LMUserItem> newUser() {
        auto user = std::make_shared<LMUserItem>();
        const uint64_t pick = random_();
        user->setID(static_cast<int64_t>(100000 + (pick >> 24) % 4000000000ull));
        user->setName("user" + std::to_string(pick % 1000000));
        user->setIsVisitor(pick % 4 == 0);
        user->setPeerLevel(pick % 50 == 0 ? static_cast<int32_t>(1 + pick % 6) : 0);
        user->setIsSeller(pick % 97 == 0);
        user->setPower(pick % 200 == 0 ? 2 : 0);
        user->setVipLevel(static_cast<int32_t>((pick >> 8) % 5));
        return user;
    }
    void fill(int count) {
        for (auto listed = room_->userList().size(); listed < static_cast<std::size_t>(count); ++listed)
            room_->addUserItem(newUser());
    }
    // A list of 100 users filed: as many others leave first (never the logged-in user).
    void fileList() {
        std::vector<std::shared_ptr<LMUserItem>> users = room_->userList();
        for (int i = 0; i < kListSize && users.size() > 1; ++i) {
            const std::size_t at = 1 + random_() % (users.size() - 1);
            if (users[at]->ID() == kMe) continue;
            room_->removeUserItem(users[at]);
            users[at] = users.back();
            users.pop_back();
        }
        for (int i = 0; i < kListSize; ++i) room_->addUserItem(newUser());
    }
    // The list's end as the room manager posts it to the main loop; wall and thread CPU
    // seconds of running it.
    std::pair<double, double> runListEnd() {
        foundation::RunLoop& loop = foundation::RunLoop::main();
        loop.post([] { LMRoomWebClientManager::defaultWebClient().OnUserListRefresh(); });
        const double cpu = lumora_bench::ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        loop.runUntilIdle();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {wall, lumora_bench::ThreadCpuSeconds() - cpu};
    }
    // A plain sort of as many ids, in the list's present order.
    double plainSort() {
        std::vector<int64_t> ids;
        for (const auto& user : room_->userList()) ids.push_back(user->ID());
        const auto start = std::chrono::steady_clock::now();
        std::stable_sort(ids.begin(), ids.end());
        benchmark::DoNotOptimize(ids.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::size_t shownRows() const {
        return screen_ && screen_->userListTableView()
                   ? static_cast<std::size_t>(screen_->userListTableView()->numberOfRowsInSection(0))
                   : 0;
    }

private:
    model_test::TestHome home_;
    LMAppDelegate app_;
    std::unique_ptr<ui::TestDriver> driver_;
    std::shared_ptr<LMCurrentUserItem> user_;
    std::shared_ptr<LMCurrentRoomItem> room_;
    Screen* screen_ = nullptr;
    std::mt19937_64 random_{65535};
};

void BM_turn(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    ShownUserList shown;
    if (!shown.ok()) return state.SkipWithError("the room screen's user list did not show");
    shown.fill(users);
    shown.fileList();
    shown.runListEnd();  // the first sort of the whole room, not timed
    RatioRounds rounds;
    std::vector<double> walls, cpus;
    for (auto _ : state) {
        shown.fileList();
        const double sorted = shown.plainSort();  // the ids in the order the turn finds them
        const auto [wall, cpu] = shown.runListEnd();
        rounds.Add(wall, sorted);
        walls.push_back(wall);
        cpus.push_back(cpu);
    }
    if (shown.shownRows() != static_cast<std::size_t>(users))
        return state.SkipWithError("the table does not show the whole room");
    rounds.Report(state, "turn/" + std::to_string(users),
                  "list end's main-loop turn / stable_sort of the ids", 0);
    state.counters["turn_ms"] = lumora_bench::MedianOf(walls) * 1e3;
    state.counters["turn_cpu_ms"] = lumora_bench::MedianOf(cpus) * 1e3;
    std::printf("turn/%d: list end's main-loop turn, median %.2f ms wall, %.2f ms CPU over %zu rounds\n", users,
                lumora_bench::MedianOf(walls) * 1e3, lumora_bench::MedianOf(cpus) * 1e3, walls.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<int> sizes{5000};
    if (!lumora_bench::ShortRun()) sizes.push_back(65535);
    for (int users : sizes)
        benchmark::RegisterBenchmark(("turn/" + std::to_string(users)).c_str(), BM_turn)
            ->Arg(users)
            ->Iterations(lumora_bench::Rounds())
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
