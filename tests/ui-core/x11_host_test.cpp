// The gallery in a real X server (Xvfb): a synthetic click from xdotool reaches the button
// and ImageMagick's screenshot of the window matches what the layer drew. Missing tools
// fail the test: it is the check that the window host works outside of tests' fakes.
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/X11Host.h"

#include "Gallery.h"
#include "UiTestSupport.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

using namespace ui;
using uitest::findProgram;
using uitest::runUntil;
using uitest::Xvfb;

namespace {

int runCommand(const std::string& command) { return std::system(command.c_str()); }

// Takes focus when touched and keeps what is typed.
class Field : public View, public KeyInput {
public:
    using View::View;
    std::string text;
    int returns = 0;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const TouchSet&, const Event&) override { becomeFirstResponder(); }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { t == "\n" ? void(++returns) : void(text += t); }
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
};

// The picture goes through shared memory where the server offers it, else through the
// connection; the window looks and works the same.
class X11HostPictureTest : public ::testing::TestWithParam<bool> {};

TEST_P(X11HostPictureTest, ShowsTheGalleryTakesAClickAndIsCaptured) {
    const bool sharedMemory = GetParam();
    const std::string xdotool = findProgram("xdotool");
    const std::string import = findProgram("import");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is not installed";
    Xvfb server;
    std::string error;
    ASSERT_TRUE(server.start(error, sharedMemory)) << error;

    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useVirtualClock(false);
    auto g = gallery::make();
    auto field = std::make_shared<Field>(Rect(10, 440, 300, 30));
    g.window->addSubview(field);
    auto host = X11Host::open(g.window, 1, "Lumora gallery", server.display());
    ASSERT_TRUE(host) << "no window on " << server.display();
    ASSERT_TRUE(runUntil([&] { return host->framesDrawn() > 0; }, 10)) << "the window was never drawn";
    EXPECT_EQ(host->presentsThroughSharedMemory(), sharedMemory);

    const std::string window = std::to_string(host->windowId());
    const std::string env = "DISPLAY=" + server.display() + " ";
    ASSERT_EQ(runCommand(env + xdotool + " mousemove --window " + window + " 160 405 click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return g.button->clicks() == 1; }, 10)) << "the click did not reach the button";
    runUntil([&] { return false; }, 0.2);  // the button's release is drawn

    std::filesystem::create_directories(uitest::outputDir());
    const std::string shot = uitest::outputDir() + (sharedMemory ? "/x11-gallery.png" : "/x11-gallery-no-shm.png");
    std::filesystem::remove(shot);
    ASSERT_EQ(runCommand(env + import + " -window " + window + " " + shot), 0);
    std::printf("X11 screenshot written to %s\n", shot.c_str());
    ImagePtr captured = Image::fromFile(shot);
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->size(), (Size{320, 480}));
    ImagePtr drawn = HeadlessHost(g.window).render();
    int differing = 0;
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 320; x += 3)
            if (captured->pixel(x, y) != drawn->pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(captured->pixel(65, 405), 0xFF2882E6u);  // the button, not held down

    // The keyboard types for the first responder.
    ASSERT_EQ(runCommand(env + xdotool + " mousemove --window " + window + " 160 455 click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return field->isFirstResponder(); }, 10)) << "the field did not take focus";
    ASSERT_EQ(runCommand(env + xdotool + " type --delay 20 'Hi!x'"), 0);
    ASSERT_EQ(runCommand(env + xdotool + " key BackSpace Return"), 0);
    EXPECT_TRUE(runUntil([&] { return field->returns == 1; }, 10)) << "typed so far: " << field->text;
    EXPECT_EQ(field->text, "Hi!");
    host.reset();
}

INSTANTIATE_TEST_SUITE_P(Paths, X11HostPictureTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SharedMemory" : "Connection";
                         });

// A private X server, and the main loop on the wall clock.
class X11HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.useVirtualClock(false);
    }
    Xvfb server;
};

// A button pressed in the window and released while the screens ignore input (an animated
// present, say) lets go without acting, and the next click, elsewhere, is a click.
TEST_F(X11HostTest, APressReleasedWhileInputIsIgnoredLetsTheNextClickThrough) {
    const std::string xdotool = findProgram("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    auto window = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
    auto pressed = std::make_shared<Button>(Rect(20, 40, 280, 60));
    auto other = std::make_shared<Button>(Rect(20, 300, 280, 60));
    window->addSubview(pressed);
    window->addSubview(other);
    int pressedClicks = 0, otherClicks = 0;
    pressed->addTarget(nullptr, [&](Control&, const Event*) { ++pressedClicks; }, kControlEventTouchUpInside);
    other->addTarget(nullptr, [&](Control&, const Event*) { ++otherClicks; }, kControlEventTouchUpInside);
    auto host = X11Host::open(window, 1, "Lumora press", server.display());
    ASSERT_TRUE(host);
    ASSERT_TRUE(runUntil([&] { return host->framesDrawn() > 0; }, 10));
    const std::string at = xdotool + " mousemove --window " + std::to_string(host->windowId());
    const std::string env = "DISPLAY=" + server.display() + " ";

    ASSERT_EQ(runCommand(env + at + " 160 70 mousedown 1"), 0);
    ASSERT_TRUE(runUntil([&] { return pressed->isHighlighted(); }, 10)) << "the press did not reach the button";
    ui::Window::beginIgnoringInteractionEvents();
    ASSERT_EQ(runCommand(env + xdotool + " mouseup 1"), 0);
    EXPECT_TRUE(runUntil([&] { return !pressed->isHighlighted(); }, 10)) << "the button stays pressed";
    ui::Window::endIgnoringInteractionEvents();
    ASSERT_EQ(runCommand(env + at + " 160 330 click 1"), 0);
    EXPECT_TRUE(runUntil([&] { return otherClicks == 1; }, 10)) << "the click after the stretch was lost";
    EXPECT_EQ(pressedClicks, 0);
    host.reset();
}

TEST_F(X11HostTest, WindowEventsForTheLifeCycle) {
    auto window = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
    auto host = X11Host::open(window, 1, "Lumora events", server.display());
    ASSERT_TRUE(host);
    std::vector<X11Host::WindowEvent> events;
    host->setWindowEventHandler([&](X11Host::WindowEvent e) { events.push_back(e); });
    ASSERT_TRUE(runUntil([&] { return host->framesDrawn() > 0; }, 10));
    // The first mapping is no restoring.
    EXPECT_TRUE(std::find(events.begin(), events.end(), X11Host::WindowEvent::Restored) == events.end());

    // A second client does to the window what a window manager and a person would.
    Display* other = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(other);
    const ::Window id = host->windowId();
    auto waitFor = [&](X11Host::WindowEvent wanted) {
        return runUntil([&] { return std::find(events.begin(), events.end(), wanted) != events.end(); }, 10);
    };
    XSetInputFocus(other, id, RevertToParent, CurrentTime);
    XFlush(other);
    EXPECT_TRUE(waitFor(X11Host::WindowEvent::FocusGained));
    XSetInputFocus(other, DefaultRootWindow(other), RevertToParent, CurrentTime);
    XFlush(other);
    EXPECT_TRUE(waitFor(X11Host::WindowEvent::FocusLost));
    XUnmapWindow(other, id);
    XFlush(other);
    EXPECT_TRUE(waitFor(X11Host::WindowEvent::Iconified));
    XMapWindow(other, id);
    XFlush(other);
    EXPECT_TRUE(waitFor(X11Host::WindowEvent::Restored));

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = id;
    close.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(other, id, False, NoEventMask, &close);
    XFlush(other);
    // Closing also ends the run loop's run, so the wait ends with it.
    waitFor(X11Host::WindowEvent::CloseRequested);
    EXPECT_TRUE(host->isClosed());
    EXPECT_EQ(events.back(), X11Host::WindowEvent::CloseRequested);
    XCloseDisplay(other);
    host.reset();
}

}  // namespace
