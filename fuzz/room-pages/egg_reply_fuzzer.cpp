// The egg game's replies as the egg screen reads them, on the virtual clock, without a
// network (the screen's own requests are not sent). The screen is made once, as the key
// window's root (its loading decodes its large pictures); each input starts it over from
// a fresh egg's state reply with target grade 5. The input is a sequence of steps split
// at 0x1E; a step's first byte picks it: the state, smash or cash-out reply (the rest is
// its body), one of them failed, or a player's press (begin, automatic, stop, cash out,
// the target picker, the alert's button). Two seconds pass after each step, so
// animations and countdowns run. Whatever the replies say, the grade stays 0-10, the top
// grade at most 10, the picker's rows 0-7, and at most one board shows.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "room/web/LMBreakEggViewController.h"
#include "screenbase/LMViewUitily.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Egg = LMBreakEggViewController;

constexpr const char* kFreshEgg =
    R"({"result": "success", "eggid": 0, "stat": 1, "price": 10, "paycash": 0, "maxegg": 10})";

// Never destroyed: the screen must not outlive the notification centre at exit.
std::shared_ptr<ui::Window>& g_window = *new std::shared_ptr<ui::Window>;
std::shared_ptr<LMBreakEggViewController>& g_egg = *new std::shared_ptr<LMBreakEggViewController>;

void prepare() {
    foundation::setLogSink([](std::string_view) {});
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-egg-reply-fuzz";
    std::filesystem::create_directories(root);
    foundation::paths::setHomeOverride(root / "home");
    foundation::RunLoop::main().bindToCurrentThread();
    foundation::RunLoop::main().useVirtualClock(true);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(900001);
    user->setName(std::string("fuzz"));
    LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
    g_window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    g_window->makeKeyAndVisible();
    g_egg = std::make_shared<LMBreakEggViewController>();
    g_egg->setShouldShowTabBar(false);
    g_window->setRootViewController(g_egg);
    foundation::RunLoop::main().advance(5);
}

void dismissAlert() {
    if (auto alert = LMViewUitily::defaultUitily().mainAlert(); alert && alert->isVisible())
        alert->dismissWithClickedButtonIndex(0, false);
}

// A fresh egg, no automatic smashing, no sheet or alert, target grade 5.
void startOver(Egg& egg) {
    dismissAlert();
    egg.autoStopButtonClick();
    egg.OnUserEggState(std::string(kFreshEgg));
    egg.selectNumberButton();
    egg.didFinashed();
    foundation::RunLoop::main().advance(5);
}

void press(Egg& egg, uint8_t which) {
    switch (which % 8) {
        case 0: egg.beginButtonClick(); break;
        case 1: egg.autoButtonClick(); break;
        case 2: egg.autoStopButtonClick(); break;
        case 3: egg.paycashButtonClick(); break;
        case 4:
            egg.selectNumberButton();
            if (egg.picker()) egg.pickerViewDidSelectRow(*egg.picker(), which / 8 % 8, 0);
            egg.didFinashed();
            break;
        case 5:
            egg.selectNumberButton();
            egg.didCanceled();
            break;
        case 6:
            // The cash-out alert's first button (the second opens the share sheet).
            if (auto alert = LMViewUitily::defaultUitily().mainAlert(); alert && alert->tag() == Egg::kCashOutAlertTag)
                egg.alertViewClickedButtonAtIndex(*alert, 0);
            break;
        default: egg.creatBeginView(); break;
    }
}

void step(Egg& egg, std::string_view record) {
    if (record.empty()) return;
    const uint8_t pick = static_cast<uint8_t>(record[0]);
    const std::string body(record.substr(1));
    switch (pick % 8) {
        case 0: egg.OnUserEggState(body); break;
        case 1: egg.OnBeginEggCheck(body); break;
        case 2: egg.OnEndEggCheck(body); break;
        case 3: egg.OnUserEggState(std::nullopt); break;
        case 4: egg.OnBeginEggCheck(std::nullopt); break;
        case 5: egg.OnEndEggCheck(std::nullopt); break;
        default: press(egg, body.empty() ? pick / 8 : static_cast<uint8_t>(body[0])); break;
    }
}

void check(Egg& egg) {
    if (egg.currentEggid() < 0 || egg.currentEggid() > Egg::kMaxGrade) __builtin_trap();
    if (egg.maxeggCount() > Egg::kMaxGrade) __builtin_trap();
    if (egg.shareEggid() < 0 || egg.shareEggid() > Egg::kMaxGrade) __builtin_trap();
    ui::PickerView picker(ui::Rect(0, 0, 320, 216));
    const int rows = egg.pickerViewNumberOfRowsInComponent(picker, 0);
    if (rows < 0 || rows > Egg::kMaxGrade - 3) __builtin_trap();
    int shown = 0;
    for (int b = 0; b < Egg::kBoardCount; ++b) shown += egg.board(static_cast<Egg::Board>(b))->superview() != nullptr;
    if (shown > 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    foundation::RunLoop& loop = foundation::RunLoop::main();
    Egg& egg = *g_egg;
    startOver(egg);

    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    size_t start = 0;
    for (int steps = 0; start <= input.size() && steps < 16; ++steps) {
        size_t end = input.find('\x1e', start);
        if (end == std::string_view::npos) end = input.size();
        step(egg, input.substr(start, end - start));
        loop.advance(2);
        check(egg);
        start = end + 1;
    }
    return 0;
}
