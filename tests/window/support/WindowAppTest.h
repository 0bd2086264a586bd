// The application in its X11 window against the simulated service, used the way a person
// uses it: the test program's own Xvfb (one per program, so programs running side by side
// never share a display; GTK and WebKit use it too), the application launched with its
// delegate in the program and shown by its X11 host, and every input a real X event sent
// through XTest by the test's own X client. The test reads the view tree (ViewReaders.h)
// to know where a control is and which screen shows; it acts only through the X server.
//
//   class LoginWindowTest : public window_test::WindowAppTest {};
//   TEST_F(LoginWindowTest, ...) {
//       launch();                                  // past the splash, the guest prompt answered
//       click(*findByTitle(window(), "登录"));      // an X click at the button's centre
//       typeKeys("10086");                         // X key presses
//       auto picture = shownPicture();             // what the X server shows
//   }
//
// Time: the main run loop is on its virtual clock; the host's frame timer runs as it
// moves. Every input waits until the host has handled it (an input mark; the virtual clock
// stands meanwhile, so an input lands at the time it was sent), lets one frame interval pass
// and so has been presented. The service, WebKit and the engine answer in
// real time: waitFor() waits for them with a bounded real wait while the virtual clock
// moves on frame by frame.
#pragma once

#include "tests/support/ServicesFixture.h"
#include "tests/window/support/ViewReaders.h"
#include "tests/window/support/XClient.h"
#include "tests/window/support/XServer.h"

#include "app/LMAppDelegate.h"
#include "platform/ui/X11Host.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

class WindowAppTest : public lumora::testing::ServicesTest {
public:
    static void SetUpTestSuite();
    // The test program's X server (":<n>").
    static const std::string& display();

    // What follows is public so that step helpers shared by several tests (RoomSteps.h) can
    // use it.

    // Launches the application, opens its window on the test's X server, lets the splash end
    // and answers the guest's login prompt "later" with a click.
    void launch();
    // The same without answering the prompt.
    void launchToPrompt();

    ui::Window& window() { return *app_->window(); }
    LMAppDelegate& app() { return *app_; }
    ui::X11Host& host() { return *host_; }
    XClient& x() { return x_; }
    bool hostOpen() const { return host_ != nullptr; }
    // Closes the host (the window goes) before the application does.
    void closeHost() { host_.reset(); }
    // What the host told the application about its window.
    const std::vector<ui::X11Host::WindowEvent>& windowEvents() const { return windowEvents_; }
    // Event lines of the shell ("terminating", ...).
    const std::vector<std::string>& shellEvents() const { return shellEvents_; }
    bool sawShellEvent(const std::string& line) const;

    // The simulated service (its control channel scripts rooms and streams).
    static lumora::testing::PeerService& peers() { return service(); }

    // One frame interval: posted work, then the host's timer (X events in, a frame out).
    void turn();
    // `seconds` of virtual time, frame by frame.
    void pass(double seconds);
    // Until `done`, for at most `seconds` of real time; the virtual clock moves on a frame at
    // a time meanwhile (as far as `seconds` at most, or `virtualSeconds` when given: for
    // what shows only so long, with a real wait a loaded machine can keep).
    bool waitFor(const std::function<bool()>& done, double seconds = 15, double virtualSeconds = -1);

    // Input through the X server, each handled by the host when the call returns.
    void click(ui::Point at);
    // A click at the view's centre, once no strip tip covers it (waitUncovered); true when a
    // touch there lands on the view (or inside it).
    bool click(const ui::View& view);
    // The world's notices show a strip tip over the top of a screen for a few seconds, and the
    // tip takes the taps under it: as a person would, waits (for the tip's time at most) until
    // none covers `at`.
    void waitUncovered(ui::Point at);
    // The button down at `from`, `steps` moves over `seconds`, up at `to`.
    void dragPointer(ui::Point from, ui::Point to, double seconds = 0.3, int steps = 10);
    // Characters typed on the keyboard, one key press each.
    void typeKeys(const std::string& text);
    void pressKey(const std::string& name);
    // After input the test sent itself through x(): waits until the host handled it.
    void handled();

    // The window as the X server shows it once the host presented what the tree holds now.
    ui::ImagePtr shownPicture();
    // Writes a picture to <build dir>/<folder>/<name>.png; its path ("" on failure).
    static std::string writePicture(const ui::ImagePtr& picture, const std::string& folder, const std::string& name);

    // The screen on top and the shown texts (readers of the view tree).
    ui::ViewController* top() { return topScreen(window()); }

protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<LMAppDelegate> app_;
    std::unique_ptr<ui::X11Host> host_;
    XClient x_;
    std::vector<ui::X11Host::WindowEvent> windowEvents_;
    std::vector<std::string> shellEvents_;
    std::function<void(const std::string&)> previousSink_;
};

// For tests not about the world's notices: the world pushes none, so no strip tip covers the
// top of a screen for a while.
class QuietWorldAppTest : public WindowAppTest {
protected:
    void SetUp() override {
        WindowAppTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service().post("/world/quiet").ok);
    }
};

// Pictures: fewer than `colours` different colours (sampled) or one colour over 97 % of the
// window: nothing drawn.
bool looksBlank(const ui::Image& picture, size_t colours = 8);
// Whether the view's own drawing shows in the picture where the tree places it, upright:
// the pixels it covers by itself (text, icons; not what shows through it) match within a
// few levels. A view drawn turned, or elsewhere, does not match.
bool drawnWhereTheTreeSays(const ui::Image& picture, ui::View& view);
// Two pixels alike within `tolerance` in each channel.
bool near(uint32_t a, uint32_t b, int tolerance = 24);
// The share of sampled pixels of two same-sized pictures that differ by more than
// `tolerance` in a channel.
double differingShare(const ui::Image& a, const ui::Image& b, int tolerance = 8);

}  // namespace window_test
