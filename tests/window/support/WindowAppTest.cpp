/*
 * Runs the application in a window on an X server of the test program and drives it with input
 * sent through that server. Two clocks are at work: turn() moves the run loop's virtual time by
 * one frame, while waits for the server and the service are bounded by real time. Input goes out
 * through x_, handled() waits until the host has read it, and one more turn lets the application
 * show the result. launch() needs SetUp() before it, and the input methods need the window that
 * launch() opens. The free functions at the end judge pictures by their pixels.
 */
#include "tests/window/support/WindowAppTest.h"

#include "tests/app-shell/CleanProcess.h"

#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMBaseViewController.h"
#include "app/LMProcessEntry.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/ImageScaler.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/WeChat.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace window_test {

namespace {

using Clock = std::chrono::steady_clock;

// Longest real wait for the host to take an input.
constexpr double kInputLimit = 10;

XServer& server() {
    static XServer* const x = new XServer;  // the program's display, until the program ends
    return *x;
}
std::string gServerError;

}  // namespace

void WindowAppTest::SetUpTestSuite() {
    // The static makes the server start once per program, though this runs for each suite. A
    // failed start leaves its reason in gServerError for SetUp() to report.
    static bool started = server().start(gServerError);
    // GTK (the web view) opens $DISPLAY: the program's own server.
    if (started) setenv("DISPLAY", server().display().c_str(), 1);
}

const std::string& WindowAppTest::display() { return server().display(); }

void WindowAppTest::SetUp() {
    ASSERT_FALSE(server().display().empty()) << gServerError;
    ServicesTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so the caller has to look for the
    // failure itself; launch() does the same after launchToPrompt().
    if (HasFatalFailure()) return;
    shell_test::cleanProcess();
    ResetOMGFailoverState();
    previousSink_ = LMShellEvents::setSink([this](const std::string& line) { shellEvents_.push_back(line); });
}

void WindowAppTest::TearDown() {
    if (service().alive()) webCommand("release");  // a test may have stopped the service
    // The window goes first, then the delegate pointer is cleared and the loop's waiting work
    // runs, and only then is app_ destroyed: the application holds a plain pointer to it, and
    // queued work may still reach it.
    if (host_ && !host_->isClosed()) pass(1);
    host_.reset();
    ui::Application::sharedApplication().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    app_.reset();
    // The sink set in SetUp() captures this fixture, so it must be replaced before the fixture is
    // gone.
    LMShellEvents::setSink(previousSink_);
    shell_test::cleanProcess();
    ServicesTest::TearDown();
}

bool WindowAppTest::sawShellEvent(const std::string& line) const {
    for (const auto& event : shellEvents_)
        if (event == line) return true;
    return false;
}

void WindowAppTest::launchToPrompt() {
    app_ = std::make_unique<LMAppDelegate>();
    auto& application = ui::Application::sharedApplication();
    application.reset();
    application.setDelegate(app_.get());
    application.launch();
    host_ = ui::X11Host::open(app_->window(), 1, "Lumora", server().display());
    ASSERT_TRUE(host_) << "no window on " << server().display();
    host_->setWindowEventHandler([this](ui::X11Host::WindowEvent event) {
        windowEvents_.push_back(event);
        LMProcessEntry::windowEvent(event);
    });
    std::string error;
    // The test's own connection to the window: input is sent and pictures are taken through it,
    // apart from the host's connection.
    ASSERT_TRUE(x_.open(server().display(), host_->windowId(), error)) << error;
    ASSERT_TRUE(waitFor([&] { return host_->framesDrawn() > 0; })) << "the window was never drawn";
    // The splash, then the home screen logs the guest in.
    pass(4);
    ASSERT_TRUE(waitFor([] { return foundation::UserDefaults::standard().stringForKey("guestUserName").has_value(); }))
        << "no guest login";
}

void WindowAppTest::launch() {
    launchToPrompt();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return findByTitle(window(), "稍等一下") != nullptr; })) << "no login prompt";
    ASSERT_TRUE(click(*findByTitle(window(), "稍等一下")));
    pass(0.5);
    ASSERT_FALSE(findByTitle(window(), "稍等一下")) << "the prompt stayed";
}

// The loop runs idle on both sides of the step: first what was already waiting, then what the new
// time made due.
void WindowAppTest::turn() {
    auto& loop = foundation::RunLoop::main();
    loop.runUntilIdle();
    loop.advance(ui::X11Host::kFrameInterval);
    loop.runUntilIdle();
}

void WindowAppTest::pass(double seconds) {
    // Rounds to the nearest whole frame, so a span shorter than half a frame moves nothing.
    const int frames = static_cast<int>(seconds / ui::X11Host::kFrameInterval + 0.5);
    for (int i = 0; i < frames; ++i) turn();
}

// Polls `done` while real time is under `seconds`, moving virtual time along by at most about
// `virtualSeconds`, or `seconds` when that is negative. Once the virtual share is spent, the clock
// stands and only real time goes on. The condition is tested before the deadline, so it is tried
// at least once.
bool WindowAppTest::waitFor(const std::function<bool()>& done, double seconds, double virtualSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    const double movable = virtualSeconds >= 0 ? virtualSeconds : seconds;
    double moved = 0;
    auto& loop = foundation::RunLoop::main();
    for (;;) {
        loop.runUntilIdle();
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        if (moved < movable) {
            turn();
            moved += ui::X11Host::kFrameInterval;
        }
        // Gives the server and the service real time to answer; virtual time alone would run out
        // before they do.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WindowAppTest::handled() {
    const long mark = x_.mark();
    const auto deadline = Clock::now() + std::chrono::duration<double>(kInputLimit);
    // The host reads its connection as the loop polls it, with the clock standing: the input
    // lands at the virtual time it was sent, however long the server takes to pass it on.
    auto& loop = foundation::RunLoop::main();
    // host_ is tested again at each round, since the input may close the window, and a closed
    // window counts as having taken it.
    while (host_ && !host_->isClosed() && host_->inputMark() < mark && Clock::now() < deadline) {
        loop.runUntilIdle();
        if (host_ && host_->inputMark() < mark) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(!host_ || host_->isClosed() || host_->inputMark() >= mark) << "the window did not take the input";
    if (host_ && !host_->isClosed()) turn();  // the next frame shows what the input did
}

void WindowAppTest::click(ui::Point at) {
    x_.moveTo(at);
    x_.press();
    handled();
    // Holds the button for a moment of virtual time, so press and release reach the application at
    // different times.
    pass(0.05);
    x_.release();
    handled();
}

bool WindowAppTest::click(const ui::View& view) {
    waitUncovered(centreInWindow(view));
    // The centre is taken again because the wait moves the clock and the view may have moved with
    // it. The hit test comes before the click, which may remove the view; the click is sent even
    // when it would land elsewhere.
    const ui::Point at = centreInWindow(view);
    ui::View* hit = viewAt(window(), at);
    const bool lands = hit && hit->isDescendantOf(&view);
    click(at);
    return lands;
}

// A strip tip lying over the point would take the click. The limit is the tip's own time plus 2
// seconds, and running out of it is not reported.
void WindowAppTest::waitUncovered(ui::Point at) {
    waitFor([&] {
        ui::View* tip = findByTag(window(), LMBaseViewController::kStripTipTag);
        return !tip || !frameInWindow(*tip).contains(at);
    }, LMBaseViewController::kStripTipSeconds + 2);
}

void WindowAppTest::dragPointer(ui::Point from, ui::Point to, double seconds, int steps) {
    x_.moveTo(from);
    x_.press();
    handled();
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        // Each point is reckoned from the start, so rounding does not add up: from x 100 to 200 in
        // 4 steps gives 125, 150, 175 and 200. Each handled() also turns a frame, so the drag
        // takes somewhat longer than `seconds`.
        x_.moveTo(ui::Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        handled();
    }
    x_.release();
    handled();
}

void WindowAppTest::typeKeys(const std::string& text) {
    // One character at a time: a character that borrows a spare key has it until taken.
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t start = offset;
        // Moves `offset` past one whole character: for "登1" the pieces are bytes 0 to 2, then byte
        // 3.
        foundation::decodeUtf8At(text, offset);
        x_.typeCharacters(text.substr(start, offset - start));
        handled();
    }
}

void WindowAppTest::pressKey(const std::string& name) {
    x_.key(name);
    handled();
}

ui::ImagePtr WindowAppTest::shownPicture() {
    // One more frame, so the picture includes changes not yet drawn.
    turn();
    return x_.picture();
}

std::string WindowAppTest::writePicture(const ui::ImagePtr& picture, const std::string& folder,
                                        const std::string& name) {
    if (!picture) return {};
    const char* binary = std::getenv("LUMORA_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(binary && *binary ? binary : ".") / folder;
    std::error_code error;
    // The error is not looked at here: without the folder the file does not open, and the result
    // is an empty string.
    std::filesystem::create_directories(dir, error);
    const std::filesystem::path path = dir / (name + ".png");
    const std::vector<uint8_t> png = picture->pngData();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return out ? path.string() : std::string();
}

bool looksBlank(const ui::Image& picture, size_t colours) {
    std::map<uint32_t, size_t> counts;
    size_t samples = 0;
    for (int y = 0; y < picture.pixelHeight(); y += 3)
        for (int x = 0; x < picture.pixelWidth(); x += 3) {
            ++counts[picture.pixel(x, y)];
            ++samples;
        }
    size_t most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    // Every third pixel is sampled each way. A 300 by 300 picture gives 10000 samples: 9701 of one
    // colour make it blank, 9700 do not. Too few different colours make it blank as well.
    return counts.size() < colours || most * 100 > samples * 97;
}

// Compares the three low bytes one by one and ignores the top one, the alpha. With a tolerance of
// 32, channel values 0 and 32 are near, 0 and 33 are not.
bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

bool drawnWhereTheTreeSays(const ui::Image& picture, ui::View& view) {
    const ui::Rect frame = frameInWindow(view);
    // Drawn alone at the same fraction of a pixel as in the window.
    const int left = static_cast<int>(std::floor(frame.x())), top = static_cast<int>(std::floor(frame.y()));
    // One pixel larger each way, to make room for the shift below: a frame at x 10.25 has left 10
    // and is drawn 0.25 in, so pixel x here is pixel 10 + x of the picture.
    ui::Canvas canvas(ui::Size{view.bounds().width() + 1, view.bounds().height() + 1}, 1);
    canvas.translate(frame.x() - left, frame.y() - top);
    view.layer().renderInContext(canvas);
    const ui::ImagePtr alone = canvas.makeImage();
    int covered = 0, matching = 0;
    for (int y = 0; y < alone->pixelHeight(); ++y)
        for (int x = 0; x < alone->pixelWidth(); ++x) {
            const uint32_t own = alone->pixel(x, y);
            if ((own >> 24) < 0xF0) continue;  // see-through: the picture shows what lies behind
            const int px = left + x, py = top + y;
            // Parts outside the picture are left out of the count, so a view partly off the window
            // is judged by the rest.
            if (px < 0 || py < 0 || px >= picture.pixelWidth() || py >= picture.pixelHeight()) continue;
            ++covered;
            matching += near(own, picture.pixel(px, py), 32) ? 1 : 0;
        }
    // At least 21 solid pixels are needed, so a nearly empty view cannot pass by chance, and nine
    // in ten must match: 90 of 100.
    return covered > 20 && matching * 10 >= covered * 9;
}

// Pictures of different size, or without pixels, count as wholly different. Otherwise every second
// pixel is sampled each way: at 100 by 100 that is 2500 samples, and 250 differing ones give 0.1.
double differingShare(const ui::Image& a, const ui::Image& b, int tolerance) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 1;
    size_t differing = 0, samples = 0;
    for (int y = 0; y < a.pixelHeight(); y += 2)
        for (int x = 0; x < a.pixelWidth(); x += 2) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            bool differs = false;
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
                differs = differs || d > tolerance || d < -tolerance;
            }
            differing += differs ? 1 : 0;
            ++samples;
        }
    return samples ? static_cast<double>(differing) / static_cast<double>(samples) : 1;
}

}  // namespace window_test
