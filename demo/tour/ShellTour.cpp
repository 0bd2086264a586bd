/*
 * Plays a scripted user session against the real app shell on a headless window, from the splash
 * through login, menus, a room with video, chat and a gift, to leaving the room and a push notice.
 * ShellTour::run hooks up the event sink and notice observer, launches the app, then runs named
 * steps in order; each body returns an Outcome, and the first failure ends the tour. State holds
 * what the steps share: run loop, app, host, recorded events and notices. Steps act mostly through
 * touches and judge by the view tree, and each picks up from the screen the previous one left, so
 * their order matters.
 */
#include "demo/tour/ShellTour.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "app/LMAppDelegate.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"
#include "app/LMLeftViewController.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "screenbase/SpreadMenu.h"
#include "hall/LMMainViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "room/LMNewMediaViewController.h"
#include "room/LMShowVideoView.h"
#include "room/LMPublicMessageCell.h"
#include "room/TextFlowView.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a step found: nothing when it passed (with a detail for its line), else why not.
struct Outcome {
    bool ok = true;
    std::string text;
    static Outcome pass(std::string detail = {}) { return {true, std::move(detail)}; }
    static Outcome fail(std::string why) { return {false, std::move(why)}; }
};

}  // namespace

// Lives as long as the ShellTour, because the event sink, the notice observer and the application
// delegate all point into it. Members are destroyed in reverse order, so the host goes before the
// app whose window it was built on.
struct ShellTour::State {
    TourOptions options;
    foundation::RunLoop& loop = foundation::RunLoop::main();
    LMAppDelegate app;
    std::unique_ptr<ui::HeadlessHost> host;
    // Lines from the shell's event sink, in order of arrival. The list is not cleared between
    // steps, so saw() also matches an event from an earlier step.
    std::vector<std::string> events;
    // The sink that run() displaced; the destructor puts it back.
    LMShellEvents::Sink previousSink;
    // The push server's flower notices (posted on the room kernel's thread).
    struct Notices {
        // Guards texts: the observer appends on the kernel's thread while the flower step reads on
        // the tour's thread.
        std::mutex mutex;
        std::vector<std::string> texts;
        size_t count() {
            std::lock_guard<std::mutex> lock(mutex);
            return texts.size();
        }
        // Returns a copy, since a reference into the vector could be invalidated by the next
        // append once the lock is released. With no notice yet the result is an empty string.
        std::string last() {
            std::lock_guard<std::mutex> lock(mutex);
            return texts.empty() ? std::string() : texts.back();
        }
    } notices;
    // Names the notice observer so that the destructor can remove it.
    foundation::OwnerToken noticeToken;
    // Number of the running step, counted from 1. It prefixes the picture's file name and becomes
    // the return value of ShellTour::run when that step fails.
    int step = 0;

    // Usable only once run() has created the host, which in turn needs the launched app's window.
    ui::Window& window() const { return host->window(); }
    SlideFrameController& container() const { return *app.menuController(); }
    // May be null, which loginScreen() checks for; the steps use it directly because the app has
    // been launched by then.
    LMNavigationController* stack() const { return LMViewUitily::defaultUitily().currentNavigationController(); }

    // Lets `seconds` pass on the tour's clock.
    void pass(double seconds) {
        // Virtual clock: move time forward in one jump, then run whatever that made due. No real
        // time is spent waiting.
        if (!options.paced) {
            loop.advance(seconds);
            loop.runUntilIdle();
            return;
        }
        // Paced: the loop runs in real time until the quit scheduled here ends it, so the app's
        // own timers keep firing during the wait.
        foundation::OwnerToken token;
        loop.schedule(token, "pass", seconds, [this] { loop.quit(); });
        loop.run();
    }

    // Waits for the service's answers (and what the managers do in between on their
    // timers): real time bounded by the answer limit; on the virtual clock, time moves on
    // in small steps meanwhile, at most as far as the limit.
    bool waitFor(const std::function<bool()>& done) {
        // The deadline is real time in both modes, because the service answers in real time even
        // when the tour's clock is virtual.
        const auto deadline = Clock::now() + std::chrono::duration<double>(options.answerLimit);
        double stepped = 0;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            if (options.paced) {
                pass(0.02);
                continue;
            }
            // Handle work that has already arrived and test again before touching the clock, so
            // that an answer already here does not cost virtual time.
            loop.runUntilIdle();
            if (done()) break;
            // Caps the virtual time this loop adds. With a limit of 10 seconds it makes about 1000
            // steps of 0.01; after that the clock stands still and only the real deadline counts,
            // so slow answers do not make the app's timers run far ahead.
            if (stepped < options.answerLimit) {
                loop.advance(0.01);
                stepped += 0.01;
            }
            // Gives other threads a chance to deliver their answers instead of spinning on the
            // loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A touch where a person would make it: once no strip tip (a push's line across the
    // top, gone after its few seconds) lies over the point.
    void touch(ui::Point at) {
        // The wait is bounded: after the tip's lifetime plus two seconds the touch is made anyway.
        // A tip elsewhere on the screen does not delay it, since only one containing the point
        // would take the touch.
        for (double waited = 0; waited < LMBaseViewController::kStripTipSeconds + 2; waited += 0.05) {
            ui::View* tip = window().viewWithTag(LMBaseViewController::kStripTipTag);
            if (!tip || !ui::TestDriver::isVisible(*tip) || !tip->convertRect(tip->bounds(), nullptr).contains(at)) break;
            pass(0.05);
        }
        host->touchDown(at);
        // Time passes between down and up, and again after up, so the app sees a short press and
        // can act on it before the caller looks at the result.
        pass(0.05);
        host->touchUp(at);
        pass(0.05);
    }

    void drag(ui::Point from, ui::Point to, double seconds, int steps) {
        host->touchDown(from);
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each move, so the finger travels at an even speed. The menu drag
            // from x 20 to 250 in 1 second and 20 steps moves 11.5 points every 0.05 seconds.
            pass(seconds / steps);
            host->touchMove(ui::Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        host->touchUp(to);
        pass(0.05);
    }

    // A visible view showing the text or title, or with the accessibility label (pending
    // layout done first).
    ui::View* find(const std::string& what) const {
        // Layout comes first because frames and visibility may be stale after a change. The walk
        // is depth first and takes the last subview first, so when several views match, the one
        // later among its siblings wins. The window itself never counts as a match.
        window().layoutAndDisplayIfNeeded();
        std::vector<ui::View*> pending{&window()};
        while (!pending.empty()) {
            ui::View* view = pending.back();
            pending.pop_back();
            if (view != &window() && ui::TestDriver::isVisible(*view) &&
                (view->displayedText() == what || view->displayedTitle() == what || view->accessibilityLabel() == what))
                return view;
            for (const auto& sub : view->subviews()) pending.push_back(sub.get());
        }
        return nullptr;
    }
    ui::View* findPrefix(const std::string& start) const {
        window().layoutAndDisplayIfNeeded();
        std::vector<ui::View*> pending{&window()};
        while (!pending.empty()) {
            ui::View* view = pending.back();
            pending.pop_back();
            // rfind with position 0 tests only the beginning, so "Zu：" matches a label whose
            // number is not known in advance. Unlike find(), this looks at the displayed text
            // alone, not at titles or accessibility labels.
            if (view != &window() && ui::TestDriver::isVisible(*view) && view->displayedText().rfind(start, 0) == 0)
                return view;
            for (const auto& sub : view->subviews()) pending.push_back(sub.get());
        }
        return nullptr;
    }
    // The login screen on top of the presented stack, or null.
    LMLoginViewController* loginScreen() const {
        // Each cast gives null when nothing is presented or something else is, so callers can use
        // the result as a plain yes or no for the login screen being up.
        auto* presented = stack() ? dynamic_cast<ui::NavigationController*>(stack()->presentedViewController()) : nullptr;
        return presented ? dynamic_cast<LMLoginViewController*>(presented->topViewController()) : nullptr;
    }
    // A visible button under `root` with the title.
    ui::View* buttonTitled(ui::View& root, const std::string& title) const {
        // Limiting the search to buttons below one root keeps it from picking a label, or a button
        // of another screen, that carries the same words.
        window().layoutAndDisplayIfNeeded();
        std::vector<ui::View*> pending{&root};
        while (!pending.empty()) {
            ui::View* view = pending.back();
            pending.pop_back();
            if (dynamic_cast<ui::Button*>(view) && ui::TestDriver::isVisible(*view) && view->displayedTitle() == title)
                return view;
            for (const auto& sub : view->subviews()) pending.push_back(sub.get());
        }
        return nullptr;
    }
    ui::Point centre(const ui::View& view) const {
        // Converted to window coordinates, which is what touch() and drag() take.
        return view.convertPoint(ui::Point{view.bounds().midX(), view.bounds().midY()}, nullptr);
    }
    // Compares whole lines, so the event text must match exactly.
    bool saw(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }

    // The window as a PNG of the step; false when it looks blank.
    bool picture(const std::string& name, std::string& path) {
        char file[64];
        // Step 4 named login gives "04-login.png"; the two digits keep the files sorted in step
        // order. A name too long for the buffer is cut off, not overrun.
        std::snprintf(file, sizeof file, "%02d-%s.png", step, name.c_str());
        path = (options.pictures / file).string();
        if (!host->writePNG(path)) return false;
        auto image = host->render();
        std::set<uint32_t> colours;
        // Looks at every third pixel in both directions, which is enough to count colours. A
        // window that was not drawn has hardly any, so more than 8 distinct values count as a real
        // picture.
        for (int y = 0; y < image->pixelHeight(); y += 3)
            for (int x = 0; x < image->pixelWidth(); x += 3) colours.insert(image->pixel(x, y));
        return colours.size() > 8;
    }

    // Runs one step: its line, and its picture when it passed.
    bool run(const std::string& name, const std::function<Outcome()>& body) {
        // Counted before the body runs, so the picture, the line and a returned failure number all
        // agree.
        ++step;
        Outcome outcome = body();
        std::string path;
        // A failed step's picture shows what was on the screen instead.
        const bool drawn = picture(outcome.ok ? name : name + "-failed", path);
        // A picture that is blank or could not be written fails a step that otherwise passed. An
        // outcome that already failed keeps its own reason.
        if (outcome.ok && !drawn) outcome = Outcome::fail("the picture " + path + " looks blank");
        std::string line = "step " + std::to_string(step) + " " + name + ": ";
        // A passed step reads like "step 1 splash: ok (the start picture slides in) -> " and the
        // path; a failed one has "FAILED: " and the reason in place of "ok".
        line += outcome.ok ? "ok" : "FAILED: " + outcome.text;
        if (outcome.ok && !outcome.text.empty()) line += " (" + outcome.text + ")";
        line += " -> " + path;
        options.line(line);
        return outcome.ok;
    }
};

ShellTour::ShellTour(TourOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    // Without a caller's line function the lines go to standard output, so the rest of the code
    // can call options.line without testing it.
    if (!state_->options.line)
        state_->options.line = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
}

// Undoes what run() registered before state_ is freed, as the observer and the sink both hold a
// reference into it. The delegate is cleared only if it is still this tour's app, so one set by
// somebody else stays.
ShellTour::~ShellTour() {
    foundation::NotificationCenter::defaultCenter().removeObserver(state_->noticeToken);
    LMShellEvents::setSink(state_->previousSink);
    auto& application = ui::Application::sharedApplication();
    if (application.delegate() == &state_->app) application.setDelegate(nullptr);
}

// Returns 0 when all steps pass, otherwise the number of the step that failed.
int ShellTour::run() {
    State& s = *state_;
    s.loop.bindToCurrentThread();
    // Chosen before the app launches, so timers started during the launch already run on the clock
    // that pass() moves.
    s.loop.useVirtualClock(!s.options.paced);
    std::error_code error;
    // The error code overload keeps a failure from throwing. It is not examined here; a picture
    // that cannot be written then fails its step.
    std::filesystem::create_directories(s.options.pictures, error);
    // Installed before the launch so that no event from the start is missed.
    s.previousSink = LMShellEvents::setSink([&s](const std::string& line) { s.events.push_back(line); });
    foundation::NotificationCenter::defaultCenter().addObserver(
        s.noticeToken, kFlowerNotifcationNotification, nullptr, [&s](const foundation::Notification& notification) {
            // A notice without a string payload is recorded as an empty text. It raises the count,
            // but the flower step does not accept an empty text as shown.
            std::string text;
            if (const auto* plain = notification.info<std::string>()) text = *plain;
            std::lock_guard<std::mutex> lock(s.notices.mutex);
            s.notices.texts.push_back(text);
        });

    auto& application = ui::Application::sharedApplication();
    // The delegate must be set before launch(), and the host made after it, because the window it
    // takes comes from the launched app.
    application.setDelegate(&s.app);
    application.launch();
    s.host = std::make_unique<ui::HeadlessHost>(s.app.window());
    s.loop.runUntilIdle();

    // The bodies capture locals by reference and run only within this function. Each name also
    // becomes part of a file name, so keep it to characters that suit one.
    const std::vector<std::pair<std::string, std::function<Outcome()>>> steps = {
        {"splash",
         [&] {
             s.pass(1.0);
             ui::View* splash = s.container().view().viewWithTag(LMAppDelegate::kSplashTag);
             // The tag lookup can return the view it was asked on, so a match with the container's
             // own view does not count as a splash.
             if (!splash || splash == &s.container().view()) return Outcome::fail("no splash");
             return Outcome::pass("the start picture slides in");
         }},
        {"home",
         [&] {
             // Together with the splash step's second this makes 4.5 seconds on the tour's clock,
             // by which time the splash must have reported its end.
             s.pass(3.5);
             if (!s.saw("splash ended")) return Outcome::fail("the splash did not end");
             auto* home = dynamic_cast<LMMainViewController*>(s.stack()->topViewController());
             if (!home) return Outcome::fail("the home screen does not show");
             // The home screen takes its title from the first theme the service lists.
             if (!s.waitFor([&] { return !home->title().empty() && s.find(home->title()); }))
                 return Outcome::fail("the home screen shows no theme");
             // A guest is asked to log in once the splash ends: later.
             ui::View* later = s.find("稍等一下");
             if (!later) return Outcome::fail("the guest is not asked to log in");
             s.touch(s.centre(*later));
             s.pass(0.5);
             // The prompt has to be gone before the next steps, which touch the screen beneath it.
             if (s.find("稍等一下")) return Outcome::fail("the login prompt stayed");
             if (!s.find("menu")) return Outcome::fail("no menu button");
             return Outcome::pass("home screen titled " + home->title() + " with the menu button and \"+\"");
         }},
        {"menu-by-drag",
         [&] {
             // Starts near the left edge and moves right at a constant height, as the container's
             // pan expects for its left menu. The wait after it lets the menu settle before the
             // flag is read.
             s.drag(ui::Point{20, 250}, ui::Point{250, 250}, 1.0, 20);
             s.pass(0.6);
             if (!s.container().menuFlags().showingLeftView) return Outcome::fail("the drag did not open the menu");
             if (!s.find("登录/注册") || !s.find("排行榜")) return Outcome::fail("the visitor menu does not show");
             return Outcome::pass("dragged open: login/registration and the sections");
         }},
        {"login",
         [&] {
             // With the menu open, this point lies on the strip of the home screen still visible
             // beside it.
             s.touch(ui::Point{300, 250});
             s.pass(0.5);
             if (s.container().menuFlags().showingLeftView)
                 return Outcome::fail("a tap on the strip did not close the menu");
             // The login screen as the guests' prompt opens it; the account typed in and sent
             // with its button.
             LMViewUitily::defaultUitily().enterLoginViewWithType(0);
             s.pass(1.0);
             LMLoginViewController* login = s.loginScreen();
             if (!login) return Outcome::fail("the login screen did not open");
             login->nameTextField()->setText(s.options.userName);
             login->passwordTextField()->setText(s.options.password);
             // Searched under the login screen's own view, so a control with the same title
             // elsewhere in the window is not pressed.
             ui::View* send = s.buttonTitled(login->view(), "登录");
             if (!send) return Outcome::fail("the login screen has no login button");
             s.touch(s.centre(*send));
             // The gateway's answer sets this flag; the user's data arrive separately and are
             // waited for below.
             if (!s.waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); }))
                 return Outcome::fail("no login answer from the gateway");
             s.pass(1.0);
             if (s.loginScreen()) return Outcome::fail("the login screen stayed after the login");
             // The user's data follow the login.
             auto named = [] {
                 // The user item can exist before its name does, so a missing and an empty name
                 // both mean "not yet". Passing this wait is what allows the name to be
                 // dereferenced for the result line.
                 auto user = LMWebClientManager::defaultWebClient().currentUserItem();
                 return user && !user->name().value_or("").empty();
             };
             if (!s.waitFor(named)) return Outcome::fail("no user data after the login");
             auto user = LMWebClientManager::defaultWebClient().currentUserItem();
             return Outcome::pass("logged in as " + std::to_string(user->ID()) + ", " + *user->name());
         }},
        {"header",
         [&] {
             ui::View* button = s.find("menu");
             if (!button) return Outcome::fail("no menu button");
             // Opens the menu with its button this time, where the earlier step dragged it.
             s.touch(s.centre(*button));
             s.pass(0.5);
             auto user = LMWebClientManager::defaultWebClient().currentUserItem();
             const std::string name = user ? user->name().value_or("") : "";
             // Name and balance may arrive at different moments, so both must be on screen in the
             // same check. An empty name never passes.
             if (!s.waitFor([&] { return !name.empty() && s.find(name) && s.findPrefix("Zu："); }))
                 return Outcome::fail("the header does not show the user and the balance");
             return Outcome::pass(name + ", " + s.findPrefix("Zu：")->displayedText());
         }},
        {"fan-out",
         [&] {
             // Closes the menu left open by the header step, so the home screen's "+" can be
             // reached.
             s.touch(ui::Point{300, 250});
             s.pass(0.5);
             auto* screen = dynamic_cast<LMBaseViewController*>(s.stack()->topViewController());
             auto* menu =
                 screen ? dynamic_cast<SpreadMenu*>(screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag))
                        : nullptr;
             if (!menu) return Outcome::fail("no \"+\" on the home screen");
             s.touch(s.centre(menu->addButton()));
             s.pass(0.8);
             if (!menu->isExpanding()) return Outcome::fail("the fan-out menu did not open");
             return Outcome::pass("four sections thrown out");
         }},
        {"fan-out-choice",
         [&] {
             // Remembered to compare with the top screen after the choice: taking a section puts a
             // new screen in its place.
             auto* screen = s.stack()->topViewController();
             auto* menu = dynamic_cast<SpreadMenu*>(screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
             if (!menu || menu->menusArray().empty()) return Outcome::fail("no fan-out items");
             s.touch(s.centre(*menu->menusArray().front()));
             s.pass(1.0);
             // The first item is reported under index 0, so the event shows that the tapped item
             // was the one taken.
             if (!s.saw("fan-out choice 0")) return Outcome::fail("the choice was not taken");
             if (s.stack()->topViewController() == screen) return Outcome::fail("the home screen was not made anew");
             return Outcome::pass("a new home screen at the root");
         }},
        {"room-entry",
         [&] {
             auto* hall = dynamic_cast<LMBaseViewController*>(s.stack()->topViewController());
             if (!hall) return Outcome::fail("no hall screen");
             // Only the number comes from the options; the name is a placeholder. The title
             // checked below is built from the current room item instead.
             auto room = std::make_shared<LMRoomItem>(s.options.roomId, std::string("房间"));
             // No picture address of its own: the banner shows the service's picture of the room.
             room->setPicURL(std::nullopt);
             LMViewUitily::defaultUitily().loginRoomWithRoomItem(room, hall, 1);
             if (!s.waitFor([&] {
                     return dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController()) != nullptr;
                 }))
                 return Outcome::fail("the room screen did not open");
             s.pass(1.0);
             auto current = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
             // The expected title is the name followed by the number in brackets: a room 1001
             // named Hall reads "Hall (1001)".
             const std::string title =
                 current ? current->name().value_or("") + " (" + std::to_string(current->ID()) + ")" : "";
             if (!s.find(title)) return Outcome::fail("the room's title does not show");
             return Outcome::pass("in " + title);
         }},
        {"room-microphones",
         [&] {
             auto* room = dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController());
             if (!room) return Outcome::fail("not in the room screen");
             // The room's speakers, each on a page of the pager.
             const auto pages = [room] {
                 int n = 0;
                 // The pager may hold other subviews too. A page counts only if its tag less the
                 // base is a microphone with a video view, so base + 2 asks for microphone 2.
                 for (const auto& page : room->scrollView()->subviews())
                     n += room->videoViewForMic(page->tag() - LMNewMediaViewController::kVideoViewTagBase) ? 1 : 0;
                 return n;
             };
             if (!s.waitFor([&] { return pages() >= 1; })) return Outcome::fail("no microphone pages");
             s.pass(1.0);
             const std::string caption = room->currentSpickerLabel()->textCon();
             if (caption.find("麦") == std::string::npos) return Outcome::fail("the caption reads \"" + caption + "\"");
             return Outcome::pass(std::to_string(pages()) + " microphone page(s), \"" + caption + "\"");
         }},
        {"room-live-video",
         [&] {
             auto* room = dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController());
             if (!room) return Outcome::fail("not in the room screen");
             // The page on show, its speaker's picture coming in.
             LMShowVideoView* video = nullptr;
             int mic = 0;
             const ui::Rect screen = s.window().bounds();
             // Finds the first of microphones 1 to 3 that has data and is on show, and stores it
             // in video and mic for the code below. Pages lie side by side, so the middle tells
             // which one shows: in a window 320 wide, the next page's middle at 480 is outside and
             // skipped.
             const auto live = [&] {
                 for (int m = 1; m <= 3; ++m) {
                     LMShowVideoView* v = room->videoViewForMic(m);
                     if (!v || !v->hasVideoData()) continue;
                     const ui::Rect at = v->convertRect(v->bounds(), nullptr);
                     if (at.midX() < screen.minX() || at.midX() > screen.maxX()) continue;
                     video = v;
                     mic = m;
                     return true;
                 }
                 return false;
             };
             if (!s.waitFor(live)) return Outcome::fail("the microphone on show has no picture coming in");
             // A moving picture: what the video view shows changes.
             const auto sample = [&] {
                 auto image = s.host->render();
                 const ui::Rect frame = video->convertRect(video->bounds(), nullptr);
                 // A hash over every fourth pixel that depends on their order: values 1 then 2
                 // give 33, 2 then 1 give 63. Overflow just wraps, which is harmless as the sums
                 // are only compared with each other.
                 uint64_t sum = 0;
                 for (int y = static_cast<int>(frame.minY()); y < static_cast<int>(frame.maxY()); y += 4)
                     for (int x = static_cast<int>(frame.minX()); x < static_cast<int>(frame.maxX()); x += 4)
                         sum = sum * 31 + image->pixel(x, y);
                 return sum;
             };
             const uint64_t first = sample();
             if (!s.waitFor([&] {
                     // The time between samples is passed inside the condition, so each test looks
                     // at a later moment of the video.
                     s.pass(0.1);
                     return sample() != first;
                 }))
                 return Outcome::fail("microphone " + std::to_string(mic) + "'s picture does not move");
             // The bars hid while the picture came (the hidden state): a tap on the picture
             // brings them back.
             if (room->isShowState()) {
                 s.touch(s.centre(*video));
                 s.pass(0.5);
             }
             // isShowState() is true while the bars are hidden, the reverse of what its name
             // suggests, so true here means the tap did not bring them back.
             if (room->isShowState()) return Outcome::fail("the bars do not show");
             return Outcome::pass("microphone " + std::to_string(mic) + "'s picture live through the media engine");
         }},
        {"room-chat",
         [&] {
             auto* room = dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController());
             if (!room) return Outcome::fail("not in the room screen");
             // The room opens public chat for everybody.
             if (!s.waitFor([] {
                     auto user = LMWebClientManager::defaultWebClient().currentUserItem();
                     auto current = user ? user->currentRoomItem() : nullptr;
                     return current && current->allowPublicChat();
                 }))
                 return Outcome::fail("public chat stayed closed");
             // A tap on the public list brings the input bar; a line typed and sent.
             s.touch(ui::Point{180, 450});
             s.pass(1.0);
             if (!room->isShowInputView()) return Outcome::fail("the input bar did not come up");
             const std::string line = "大家好，我来了";
             // The field is tapped first to start editing as a person would; only then is the text
             // put in and the send button pressed.
             s.touch(s.centre(*room->chatTextField()));
             s.pass(0.5);
             room->chatTextField()->setText(line);
             s.touch(s.centre(*room->sendChatButton()));
             // Looks only at cells currently visible, so the line must have been scrolled into
             // view. It is searched for within the body, as a row may show more than the line
             // itself.
             const auto shown = [&] {
                 for (const auto& cell : room->publicTableView()->visibleCells())
                     if (auto row = std::dynamic_pointer_cast<LMPublicMessageCell>(cell))
                         if (row->publicMessageView()->bodyLabel()->displayedText().find(line) != std::string::npos)
                             return true;
                 return false;
             };
             if (!s.waitFor(shown)) return Outcome::fail("the line did not show in the public list");
             s.pass(0.5);
             // The keyboard hid the bars over the video: a tap on the video brings them back.
             if (room->isShowState()) {
                 s.touch(ui::Point{160, 130});
                 s.pass(0.5);
             }
             return Outcome::pass("sent and shown: " + line);
         }},
        {"gift",
         [&] {
             auto* room = dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController());
             if (!room) return Outcome::fail("not in the room screen");
             auto own = LMWebClientManager::defaultWebClient().currentUserItem();
             auto current = own ? own->currentRoomItem() : nullptr;
             if (!current) return Outcome::fail("no room");
             // The catalogue is filled some time after the room is entered, and the gift panel has
             // nothing to show before that.
             if (!s.waitFor([&] { return !current->sourceGiftList().empty(); }))
                 return Outcome::fail("no gift catalogue");
             // Two users of the room as chat targets, the second chosen.
             std::vector<int64_t> others;
             // Leaves out the user's own number and the numbers that LMUitily does not count as
             // users, so the gift has somebody else to go to.
             for (const auto& user : current->userList())
                 if (user && user->ID() != own->ID() && !LMUitily::defaultUitily().isNotUserItem(user->ID()))
                     others.push_back(user->ID());
             // The first two entries are both added below, so a single other user is not enough.
             if (others.size() < 2) return Outcome::fail("nobody to give a gift to");
             room->addRecentOBJ(others[1]);
             room->addRecentOBJ(others[0]);
             room->showGiftListViewAction();
             s.pass(1.0);
             // The search below goes by frame width, which is right only after layout.
             s.window().layoutAndDisplayIfNeeded();
             ui::View* tile = nullptr;
             std::vector<ui::View*> pending{room->giftView()};
             while (!pending.empty() && !tile) {
                 ui::View* view = pending.back();
                 pending.pop_back();
                 // The gift view may be null, and it is the first entry; it is skipped here, and
                 // the missing tile is then reported as a failure.
                 if (!view) continue;
                 // Tag 0 alone could match other buttons, so the width of exactly 35 singles out a
                 // gift tile. Changing the tile size in the panel means changing it here.
                 if (dynamic_cast<ui::Button*>(view) && view->tag() == 0 && view->frame().width() == 35) tile = view;
                 for (const auto& sub : view->subviews()) pending.push_back(sub.get());
             }
             if (!tile) return Outcome::fail("the gift panel shows no gift");
             s.touch(s.centre(*tile));
             ui::View* give = s.buttonTitled(*room->giftView(), "赠送");
             if (!give) return Outcome::fail("no give button");
             s.touch(s.centre(*give));
             // The server accepts: the conversation's tab.
             if (!s.waitFor([&] { return room->currentLeftButtonTag() == LMNewMediaViewController::kPrivateTab; }))
                 return Outcome::fail("the gift was not accepted");
             s.pass(0.5);
             auto receiver = room->chatUserItem();
             return Outcome::pass("a gift to " + (receiver ? receiver->name().value_or("") : std::string("?")));
         }},
        {"back",
         [&] {
             // The room's bars go a few seconds after they came: a tap as they go only
             // brings them back, and a person taps again.
             auto inRoom = [&] { return dynamic_cast<LMNewMediaViewController*>(s.stack()->topViewController()); };
             // The second tap happens only if the first did not leave the screen.
             for (int tap = 0; tap < 2 && inRoom(); ++tap) {
                 ui::View* back = s.find("back");
                 if (!back) return Outcome::fail("no back button");
                 s.touch(s.centre(*back));
                 s.pass(1.0);
             }
             if (inRoom())
                 return Outcome::fail("still in the room screen");
             // Going back closes the screen but does not leave the room: the room client must
             // still be connected, and the hall shows the playing indicator for it.
             if (!LMRoomWebClientManager::defaultWebClient().isSuc()) return Outcome::fail("the room was left");
             if (!s.find("room playing")) return Outcome::fail("no playing indicator");
             return Outcome::pass("in the hall, the room still entered");
         }},
        {"banner",
         [&] {
             s.touch(s.centre(*s.find("room playing")));
             s.pass(0.7);
             ui::View* banner = LMHallBaseViewController::roomBanner();
             // The banner must be fully faded in by now; 0.99 allows for rounding in the
             // animation.
             if (!banner || banner->isHidden() || banner->alpha() < 0.99)
                 return Outcome::fail("the banner did not show");
             auto current = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
             if (!current || !s.find(current->name().value_or("")) || !s.find(current->idString()))
                 return Outcome::fail("the banner does not name the room");
             return Outcome::pass(current->name().value_or("") + " " + current->idString());
         }},
        {"leave",
         [&] {
             ui::View* close = s.find("close room");
             if (!close) return Outcome::fail("no close button on the banner");
             s.touch(s.centre(*close));
             s.pass(0.7);
             // Closing the banner is what ends the room session, and the flag falls only when the
             // client has finished leaving.
             if (!s.waitFor([] { return !LMRoomWebClientManager::defaultWebClient().isSuc(); }))
                 return Outcome::fail("the room was not left");
             // The banner object itself must be gone, not merely hidden, and the playing indicator
             // with it.
             if (LMHallBaseViewController::roomBanner() || s.find("room playing"))
                 return Outcome::fail("the banner or the indicator stayed");
             return Outcome::pass("room left, banner gone");
         }},
        {"flower",
         [&] {
             // The push server's next flower notice shows as a strip tip.
             const size_t seen = s.notices.count();
             std::string text;
             const double limit = s.options.answerLimit;
             // waitFor() reads its limit from the options, so the longer or shorter notice limit
             // is swapped in for this one wait and taken out again before either return.
             s.options.answerLimit = s.options.noticeLimit;
             if (s.options.askForNotice) s.options.askForNotice();
             const bool shown = s.waitFor([&] {
                 if (s.notices.count() <= seen) return false;
                 // Read again on each try, so if several notices arrive the newest is the one
                 // looked for on screen.
                 text = s.notices.last();
                 return !text.empty() && s.find(text) != nullptr;
             });
             s.options.answerLimit = limit;
             if (!shown) return Outcome::fail("no flower notice from the push server shows");
             return Outcome::pass("strip tip: " + text);
         }},
    };

    int failed = 0;
    for (const auto& [name, body] : steps) {
        if (!s.run(name, body)) {
            // The steps build on each other, so nothing after a failed one could be judged fairly.
            failed = s.step;
            break;
        }
    }
    // Reached after a failure too, so the app gets its orderly end and the work this queues is run
    // before the result is reported.
    application.terminate();
    s.loop.runUntilIdle();
    s.options.line(failed == 0 ? "tour passed" : "tour failed at step " + std::to_string(failed));
    return failed;
}
