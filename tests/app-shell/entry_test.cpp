// The process entry: signal dispositions, window events into the life cycle, and the
// lumora executable run headless (signals end it through termination; no web library is
// loaded) and in an X11 window
// under Xvfb (drawn, and a click on the menu button opens the menu).
#include "ShellTestSupport.h"

#include "ChildProcess.h"
#include "app/LMProcessEntry.h"
#include "tests/support/FifoReaderWatch.h"
#include "tests/support/PeerService.h"
#include "tests/ui-core/XServer.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

using namespace shell_test;

enum class Disposition { Noted, Ignored, Default };

TEST(ProcessEntry, SignalDispositions) {
    LMProcessEntry::installSignalHandlers();
    using enum Disposition;
    const struct {
        int signal;
        const char* name;
        Disposition kind;
    } cases[] = {
        {SIGINT, "SIGINT", Noted},         {SIGHUP, "SIGHUP", Noted},     {SIGQUIT, "SIGQUIT", Noted},
        {SIGTERM, "SIGTERM", Noted},       {SIGTTOU, "SIGTTOU", Ignored}, {SIGTTIN, "SIGTTIN", Ignored},
        {SIGVTALRM, "SIGVTALRM", Ignored}, {SIGPIPE, "SIGPIPE", Ignored}, {SIGCHLD, "SIGCHLD", Default},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction now {};
        ASSERT_EQ(sigaction(c.signal, nullptr, &now), 0);
        switch (c.kind) {
            case Noted:
                EXPECT_NE(now.sa_handler, SIG_IGN);
                EXPECT_NE(now.sa_handler, SIG_DFL);
                LMProcessEntry::clearPendingSignal();
                raise(c.signal);
                EXPECT_EQ(LMProcessEntry::pendingSignal(), c.signal);
                break;
            case Ignored: EXPECT_EQ(now.sa_handler, SIG_IGN); break;
            case Default: EXPECT_EQ(now.sa_handler, SIG_DFL); break;
        }
    }
    LMProcessEntry::clearPendingSignal();
    for (int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGTTOU, SIGTTIN, SIGVTALRM, SIGPIPE})
        std::signal(signal, SIG_DFL);
}

TEST(ProcessEntry, WindowEventsDriveTheLifeCycle) {
    uitest::virtualMainLoop();
    ui::Application::sharedApplication().reset();
    struct Heard : ui::ApplicationDelegate {
        void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
        void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
        void applicationWillEnterForeground(ui::Application&) override { calls.push_back("foreground"); }
        void applicationDidBecomeActive(ui::Application&) override { calls.push_back("active"); }
        void applicationWillTerminate(ui::Application&) override { calls.push_back("terminate"); }
        std::vector<std::string> calls;
    } heard;
    auto& application = ui::Application::sharedApplication();
    application.setDelegate(&heard);
    application.launch();
    heard.calls.clear();
    using Event = ui::X11Host::WindowEvent;
    const struct {
        Event event;
        std::vector<std::string> calls;
    } cases[] = {
        {Event::FocusLost, {"resign"}},
        {Event::FocusGained, {"active"}},
        {Event::Iconified, {"resign", "background"}},
        {Event::Restored, {"foreground", "active"}},
        {Event::FocusGained, {}},
        {Event::CloseRequested, {"terminate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        heard.calls.clear();
        LMProcessEntry::windowEvent(c.event);
        EXPECT_EQ(heard.calls, c.calls);
    }
    application.setDelegate(nullptr);
    application.reset();
}

// The libraries of a web page mapped into a running process (none until it opens one).
std::string webLibrariesIn(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line, found;
    while (std::getline(maps, line)) {
        for (const char* library : {"liblumora_webkit", "libwebkit2gtk", "libgtk-3"}) {
            if (line.find(library) != std::string::npos && found.find(library) == std::string::npos) {
                found += std::string(library) + " ";
            }
        }
    }
    return found;
}

// A home for the program, and a configuration with no service (nothing is sent).
class LumoraRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(homeDir.root() / "lumora");
        lumora::testing::writeFile(homeDir.root() / "services.json", "{}");
    }
    std::vector<std::string> environment(const std::string& display = "") const {
        std::vector<std::string> env = {"LUMORA_HOME=" + (homeDir.root() / "lumora").string(),
                                        "LUMORA_SERVICES=" + (homeDir.root() / "services.json").string()};
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        return env;
    }
    lumora::testing::TestHome homeDir;
};

TEST_F(LumoraRun, SignalsEndTheHeadlessRunThroughTermination) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        ChildProcess lumora(lumora::testing::builtProgram("LUMORA_APP"), environment(), {"DISPLAY"});
        ASSERT_TRUE(lumora.started());
        ASSERT_TRUE(lumora.waitForLine("headless", 20)) << lumora.output();
        ASSERT_TRUE(lumora.waitForLine("splash ended", 20)) << lumora.output();
        EXPECT_EQ(webLibrariesIn(lumora.pid()), "");
        // Ignored: the run goes on.
        lumora.signal(SIGPIPE);
        lumora.signal(SIGTTOU);
        lumora.signal(signal);
        EXPECT_TRUE(lumora.waitForLine("signal " + std::to_string(signal), 10)) << lumora.output();
        EXPECT_TRUE(lumora.waitForLine("terminating", 10)) << lumora.output();
        EXPECT_TRUE(lumora.waitForLine("ended", 10)) << lumora.output();
        EXPECT_EQ(lumora.waitForExit(10), 0) << lumora.output();
    }
}

// What a person may leave wrong in the environment, the arguments or the home: the start goes
// on to the home screen, and what was wrong is told in one line whatever LUMORA_LOG says. A
// FIFO is never opened (the open would wait for a writer before any window or signal loop).
TEST_F(LumoraRun, WhatIsWrongAroundTheStartIsToldAndTheStartGoesOn) {
    const std::filesystem::path root = homeDir.root();
    const std::filesystem::path wordList = root / "lumora" / "Documents" / "Word_410.kqw";
    lumora::testing::writeFile(root / "not-json.json", "{\"hosts\": ");
    ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_directories(wordList.parent_path());
    const struct {
        const char* what;
        std::string services;  // LUMORA_SERVICES, when not the fixture's
        std::vector<std::string> arguments;
        std::string told;  // the start of a line, or nothing
        std::filesystem::path fifo;
    } cases[] = {
        {"a mistyped configuration path", (root / "missing.json").string(), {},
         "service configuration not read: " + (root / "missing.json").string() + " does not exist; starting without one",
         {}},
        {"a configuration that is not JSON", (root / "not-json.json").string(), {},
         "service configuration " + (root / "not-json.json").string() + " is not a JSON object: ", {}},
        {"a FIFO as the configuration", (root / "fifo.json").string(), {},
         "service configuration not read: " + (root / "fifo.json").string() + " is not a regular file (a FIFO)",
         root / "fifo.json"},
        {"a FIFO in place of the word list's copy", "", {}, "", wordList},
        {"options", "", {"--help", "-v"}, "lumora takes no options; ignored: --help -v (", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = environment();
        if (!c.services.empty()) {
            for (std::string& entry : env)
                if (entry.rfind("LUMORA_SERVICES=", 0) == 0) entry = "LUMORA_SERVICES=" + c.services;
        }
        if (c.fifo == wordList) {
            ASSERT_TRUE(lumora::testing::putFifoAt(wordList));
        }
        std::optional<lumora::testing::FifoReaderWatch> readers;
        if (!c.fifo.empty()) readers.emplace(c.fifo);
        ChildProcess lumora(lumora::testing::builtProgram("LUMORA_APP"), env, {"DISPLAY", "LUMORA_LOG"},
                            {c.arguments, true});
        ASSERT_TRUE(lumora.started());
        ASSERT_TRUE(lumora.waitForLine("headless", 20)) << lumora.output();
        ASSERT_TRUE(lumora.waitForLine("splash ended", 20)) << lumora.output();
        lumora.signal(SIGTERM);
        EXPECT_EQ(lumora.waitForExit(10), 0) << lumora.output();
        if (!c.told.empty()) {
            const auto& lines = lumora.lines();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(c.told, 0) == 0; }),
                      1)
                << lumora.output();
        }
        if (readers) {
            EXPECT_EQ(readers->readersSeen(), 0) << "the FIFO was opened";
        }
        if (c.fifo == wordList) {
            EXPECT_TRUE(std::filesystem::is_regular_file(wordList)) << "the bundled list was not put in the FIFO's place";
        }
    }
}

// DISPLAY names a display no X server holds (a stale one after ssh, say): the person wanted a
// window, so the run does not go on unseen. One line names the display, and the run ends,
// through the application's termination, with a failure status.
TEST_F(LumoraRun, ADisplayThatCannotBeOpenedIsNamedAndEndsTheRun) {
    // A display number no server of this machine holds: no socket and no lock file.
    int number = 4871;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    ChildProcess lumora(lumora::testing::builtProgram("LUMORA_APP"), environment(display), {}, {{}, true});
    ASSERT_TRUE(lumora.started());
    EXPECT_EQ(lumora.waitForExit(20), 1) << lumora.output();
    const auto& lines = lumora.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find("\"" + display + "\"") != std::string::npos; }),
              1)
        << lumora.output();
    for (const char* event : {"terminating", "ended"})
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), event) != lines.end()) << event << "\n" << lumora.output();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "headless") == lines.end()) << lumora.output();
}

// Counts the pixels two same-sized pictures differ in.
int differingPixels(const ui::Image& a, const ui::Image& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.pixelHeight(), b.pixelHeight()); y += 2)
        for (int x = 0; x < std::min(a.pixelWidth(), b.pixelWidth()); x += 2)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST_F(LumoraRun, InAnX11WindowTheMenuButtonOpensTheMenu) {
    const std::string xdotool = uitest::findProgram("xdotool");
    const std::string import = uitest::findProgram("import");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is not installed";
    uitest::Xvfb server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ChildProcess lumora(lumora::testing::builtProgram("LUMORA_APP"), environment(server.display()));
    ASSERT_TRUE(lumora.started());
    ASSERT_TRUE(lumora.waitForLine("window ", 20, true)) << lumora.output();
    std::string window;
    for (const auto& line : lumora.lines())
        if (line.rfind("window ", 0) == 0) window = line.substr(7);
    ASSERT_TRUE(lumora.waitForLine("splash ended", 20)) << lumora.output();
    usleep(300 * 1000);  // the home screen is drawn

    const std::string env = "DISPLAY=" + server.display() + " ";
    const std::string dir = uitest::outputDir();
    std::filesystem::create_directories(dir);
    auto shoot = [&](const std::string& name) -> ui::ImagePtr {
        const std::string path = dir + "/" + name;
        std::filesystem::remove(path);
        if (std::system((env + import + " -window " + window + " " + path).c_str()) != 0) return nullptr;
        return ui::Image::fromFile(path);
    };
    // A guest is asked to log in once the splash ends: "稍等一下", the left button of the
    // prompt in the middle of the window.
    ui::ImagePtr prompt = shoot("lumora-x11-login-prompt.png");
    ASSERT_TRUE(prompt);
    ASSERT_EQ(std::system((env + xdotool + " mousemove --window " + window + " 88 277 click 1").c_str()), 0);
    usleep(300 * 1000);
    ui::ImagePtr home = shoot("lumora-x11-home.png");
    ASSERT_TRUE(home);
    EXPECT_GT(differingPixels(*prompt, *home), 1000) << "the login prompt stayed";
    ASSERT_TRUE(home);
    EXPECT_EQ(home->size(), (ui::Size{320, 480}));
    std::set<uint32_t> colours;
    for (int y = 0; y < home->pixelHeight(); y += 3)
        for (int x = 0; x < home->pixelWidth(); x += 3) colours.insert(home->pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "the window looks blank";
    EXPECT_EQ(webLibrariesIn(lumora.pid()), "") << "at the home screen";

    // The menu button sits at the left end of the navigation bar, under the status bar.
    ASSERT_EQ(std::system((env + xdotool + " mousemove --window " + window + " 22 42 click 1").c_str()), 0);
    EXPECT_TRUE(lumora.waitForLine("menu opened", 10)) << lumora.output();
    usleep(300 * 1000);
    ui::ImagePtr open = shoot("lumora-x11-menu.png");
    ASSERT_TRUE(open);
    EXPECT_GT(differingPixels(*home, *open), 1000);

    lumora.signal(SIGTERM);
    EXPECT_TRUE(lumora.waitForLine("terminating", 10)) << lumora.output();
    EXPECT_EQ(lumora.waitForExit(10), 0) << lumora.output();
}

}  // namespace
