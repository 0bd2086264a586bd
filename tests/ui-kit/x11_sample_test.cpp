// The sample screen in a real X server (Xvfb), driven by xdotool: a row opens a room, the
// back button returns, the keyboard types into the chat field, the bar button opens the
// alert and its button answers it; ImageMagick's screenshot matches what the layer drew.
// Missing tools fail the test.
#include "SampleScreen.h"

#include "platform/ui/HeadlessHost.h"
#include "platform/ui/X11Host.h"
#include "tests/ui-core/UiTestSupport.h"
#include "tests/ui-core/XServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace ui;

namespace {

// Returns the first alert among the window's direct subviews that is visible and not hidden, or
// null. The pointer does not own the alert, so the test looks it up again instead of keeping it
// across steps.
AlertView* shownAlert(Window& window) {
    for (const auto& sub : window.subviews())
        if (auto* alert = dynamic_cast<AlertView*>(sub.get()); alert && alert->isVisible() && !alert->isHidden()) return alert;
    return nullptr;
}

TEST(X11SampleTest, ThePersonsPathThroughTheSampleScreen) {
    const std::string xdotool = uitest::findProgram("xdotool");
    const std::string import = uitest::findProgram("import");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is not installed";
    uitest::Xvfb server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    // xdotool and the X server work in real time, so the loop has to follow the real clock for the
    // waits and animations below.
    loop.useVirtualClock(false);
    auto s = sample::make();
    auto host = X11Host::open(s.window, 1, "Lumora sample", server.display());
    ASSERT_TRUE(host) << "no window on " << server.display();
    // Clicks start only after a first frame has been drawn, when there is something on screen to
    // hit.
    ASSERT_TRUE(uitest::runUntil([&] { return host->framesDrawn() > 0; }, 10)) << "the window was never drawn";

    const std::string window = std::to_string(host->windowId());
    // Put before each shell command, so that the tools talk to this test's server and not to
    // whatever display the process inherited.
    const std::string env = "DISPLAY=" + server.display() + " ";
    // Takes coordinates relative to the window, and returns the shell's status, 0 when xdotool
    // succeeded. That only says the click was sent, so each click is followed by a wait for its
    // effect.
    auto click = [&](int x, int y) {
        return std::system((env + xdotool + " mousemove --window " + window + " " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1").c_str());
    };
    auto run = [&](const std::string& args) { return std::system((env + xdotool + " " + args).c_str()); };

    // The third row (the list starts under the status bar, the bar and the chat field).
    const Rect row = s.list->table->convertRect(s.list->table->rectForRowAtIndexPath(IndexPath{0, 2}), nullptr);
    ASSERT_EQ(click(160, static_cast<int>(row.midY())), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return s.navigation->viewControllers().size() == 2; }, 10)) << "no room opened";
    EXPECT_EQ(s.navigation->topViewController()->title(), "房间 3");
    // The condition is never true, so this simply keeps the loop running for 0.6 seconds.
    uitest::runUntil([] { return false; }, 0.6);  // the slide ends

    View* back = s.navigation->navigationBar().backButton();
    ASSERT_TRUE(back);
    const Point backAt = back->convertPoint(back->bounds().center(), nullptr);
    ASSERT_EQ(click(static_cast<int>(backAt.x), static_cast<int>(backAt.y)), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return s.navigation->viewControllers().size() == 1; }, 10)) << "back did not pop";
    uitest::runUntil([] { return false; }, 0.6);

    const Point fieldAt = s.list->chatField->convertPoint(s.list->chatField->bounds().center(), nullptr);
    ASSERT_EQ(click(static_cast<int>(fieldAt.x), static_cast<int>(fieldAt.y)), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return s.list->chatField->isFirstResponder(); }, 10)) << "the field took no focus";
    // The keys arrive through the X server after the command has returned, so the text is polled
    // below instead of being compared at once.
    ASSERT_EQ(run("type --delay 20 'hello'"), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return s.list->chatField->text() == "hello"; }, 10))
        << "typed so far: " << s.list->chatField->text();
    ASSERT_EQ(run("key Return"), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return s.list->sent.size() == 1; }, 10));
    EXPECT_EQ(s.list->sent.front(), "hello");
    // Return sends the text but leaves the field editing, so the keyboard stays up.
    EXPECT_TRUE(s.window->keyboard().isVisible());

    View* leave = s.navigation->navigationBar().rightView();
    ASSERT_TRUE(leave);
    const Point leaveAt = leave->convertPoint(leave->bounds().center(), nullptr);
    ASSERT_EQ(click(static_cast<int>(leaveAt.x), static_cast<int>(leaveAt.y)), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return shownAlert(*s.window) != nullptr; }, 10)) << "no alert";
    uitest::runUntil([] { return false; }, 0.6);  // it has come up and been drawn

    std::filesystem::create_directories(uitest::outputDir());
    const std::string shot = uitest::outputDir() + "/x11-ui-kit-sample.png";
    // A picture left by an earlier run must not pass for this one if the capture writes nothing.
    std::filesystem::remove(shot);
    ASSERT_EQ(std::system((env + import + " -window " + window + " " + shot).c_str()), 0);
    std::printf("X11 screenshot written to %s\n", shot.c_str());
    ImagePtr captured = Image::fromFile(shot);
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->size(), (Size{320, 480}));
    // The same window is drawn again without X. The loop does not run between the capture and
    // this, so both show the same state, with the alert at rest.
    ImagePtr drawn = HeadlessHost(s.window).render();
    int differing = 0;
    // Every third pixel in both directions is compared, 160 rows of 107, or 17120 samples. They
    // must be equal exactly, with no tolerance for colour.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 320; x += 3)
            if (captured->pixel(x, y) != drawn->pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);

    AlertView* alert = shownAlert(*s.window);
    ASSERT_TRUE(alert);
    // Index 1 is the second button, and the same index is what the sample records as the answer.
    Button* ok = alert->buttonAtIndex(1);
    const Point okAt = ok->convertPoint(ok->bounds().center(), nullptr);
    ASSERT_EQ(click(static_cast<int>(okAt.x), static_cast<int>(okAt.y)), 0);
    ASSERT_TRUE(uitest::runUntil([&] { return !s.list->alertAnswers.empty(); }, 10)) << "the alert's button was not pressed";
    EXPECT_EQ(s.list->alertAnswers, (std::vector<int>{1}));
    // The host is closed before the controllers are taken out, so the tree is not dismantled under
    // a window still open on it.
    host.reset();
    s.window->setRootViewController(nullptr);
}

}  // namespace
