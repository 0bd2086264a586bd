/*
 * Runs the process from signal setup to exit status. The signal handler only stores the signal's
 * number and writes to a pipe; the main run loop watches that pipe and does the real ending
 * outside signal context. A window's close, an ending signal and LMProcessExit each set one shared
 * flag, which run tests whenever its loop returns. The handlers that capture run's locals are
 * taken down before those locals go.
 */
#include "app/LMProcessEntry.h"

#include "app/LMAppDelegate.h"
#include "screenbase/LMProcessExit.h"
#include "screenbase/LMShellEvents.h"
#include "LumoraModel/services/ALPlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalPipe.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLView.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Window.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <poll.h>

namespace LMProcessEntry {

namespace {

// Written inside a signal handler, hence volatile sig_atomic_t. One number is kept: a later signal
// replaces an earlier one, and 0 means none.
volatile std::sig_atomic_t gPendingSignal = 0;

// The number is stored before the pipe is written, so a loop woken by the pipe finds it set.
extern "C" void noteEndingSignal(int signal) {
    gPendingSignal = signal;
    foundation::SignalPipe::note(signal);
}

// SA_RESTART lets interrupted calls that can be restarted go on instead of failing with EINTR.
void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

// The pipe is opened first, so a signal that arrives as soon as its handler is in place already
// has somewhere to be noted.
void installSignalHandlers() {
    foundation::SignalPipe::open();
    for (int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) setDisposition(signal, noteEndingSignal);
    // With SIGPIPE ignored, writing to a closed connection fails with EPIPE instead of killing the
    // process.
    for (int signal : {SIGTTOU, SIGTTIN, SIGVTALRM, SIGPIPE}) setDisposition(signal, SIG_IGN);
    // Set explicitly because an ignored SIGCHLD is inherited through exec, and children would then
    // leave no status to wait for.
    setDisposition(SIGCHLD, SIG_DFL);
}

int pendingSignal() { return gPendingSignal; }

void clearPendingSignal() { gPendingSignal = 0; }

void windowEvent(ui::X11Host::WindowEvent event) {
    auto& application = ui::Application::sharedApplication();
    switch (event) {
        case ui::X11Host::WindowEvent::Iconified: application.enterBackground(); break;
        case ui::X11Host::WindowEvent::Restored: application.enterForeground(); break;
        case ui::X11Host::WindowEvent::FocusLost: application.resignActive(); break;
        case ui::X11Host::WindowEvent::FocusGained: application.becomeActive(); break;
        case ui::X11Host::WindowEvent::CloseRequested: application.terminate(); break;
    }
}

namespace {

// Arguments change nothing: a person who gives some is told so, and where the settings are.
void tellIgnoredArguments(int argc, char** argv) {
    if (argc <= 1 || argv == nullptr) return;
    std::string given;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) given += std::string(given.empty() ? "" : " ") + argv[i];
    foundation::logLine("lumora takes no options; ignored: %s (the environment sets it up: LUMORA_HOME, "
                        "LUMORA_SERVICES, LUMORA_LOG; see the README)",
                        given.c_str());
}

}  // namespace

int run(int argc, char** argv) {
    tellIgnoredArguments(argc, argv);
    installSignalHandlers();
    ALPlayerChooseDriver();  // before any thread reads the environment
    ui::GLContext::chooseSoftwareThreads();
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    // Must come before the first output on stdout, which would otherwise be fully buffered when it
    // is not a terminal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    LMShellEvents::setSink([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });

    bool ending = false;
    std::optional<int> exitStatus;
    // Installed before launch, so an exit asked for during the launch leaves ending true and the
    // loop below is never entered.
    LMProcessExit::setHandler([&](int status) {
        exitStatus = status;
        ending = true;
        loop.quit();
    });

    LMAppDelegate delegate;
    auto& application = ui::Application::sharedApplication();
    application.setDelegate(&delegate);
    application.launch();

    std::unique_ptr<ui::X11Host> window;
    std::unique_ptr<ui::HeadlessHost> headless;
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset and gives a headless run.
    const bool windowAsked = display && *display;
    if (windowAsked) window = ui::X11Host::open(delegate.window(), 1, "Lumora");
    if (windowAsked && !window) {
        // A display was named and cannot be used (the host's line names it): a run nobody could
        // see ends, through the application's termination, with a failure status.
        foundation::logLine("lumora: no window, so the run ends (without DISPLAY it runs headless)");
        application.terminate();
        // Assigned after terminate, so it replaces a status that the exit handler may have
        // recorded meanwhile.
        exitStatus = 1;
        ending = true;
    } else if (window) {
        // Web addresses go to the desktop's URL opener, unless LUMORA_OPEN_URLS is "0".
        const char* openURLs = std::getenv("LUMORA_OPEN_URLS");
        // Only the exact text "0" turns this off; unset, empty or "00" leaves it on.
        application.setLaunchesURLOpener(!(openURLs && std::string(openURLs) == "0"));
        window->setWindowEventHandler([&](ui::X11Host::WindowEvent event) {
            windowEvent(event);
            if (event == ui::X11Host::WindowEvent::CloseRequested) ending = true;
        });
        LMShellEvents::post("window " + std::to_string(window->windowId()));
    } else {
        headless = std::make_unique<ui::HeadlessHost>(delegate.window());
        LMShellEvents::post("headless");
    }

    // The loop sleeps until a signal handler writes to the pipe (a signal that came during
    // the launch is already in it).
    const auto endOnSignal = [&] {
        // Once the run is ending, a further signal does nothing, so the application is not
        // terminated twice from here.
        if (gPendingSignal == 0 || ending) return;
        LMShellEvents::post("signal " + std::to_string(gPendingSignal));
        ending = true;
        application.terminate();
        loop.quit();
    };
    const auto signals = loop.addDescriptor(foundation::SignalPipe::descriptor(), POLLIN, [&](short) {
        // Drained before the number is read: a signal that comes after the drain writes to the
        // pipe again and wakes the loop once more.
        foundation::SignalPipe::drain();
        endOnSignal();
    });
    // Without the pipe (no descriptor was free) the loop looks for a noted signal every 50 ms.
    foundation::OwnerToken signalCheck;
    if (foundation::SignalPipe::descriptor() < 0) loop.schedule(signalCheck, "signals", 0.05, endOnSignal, 0.05);

    while (!ending && !(window && window->isClosed())) loop.run();

    // The callback captures locals of this function, so it is removed while they still exist.
    loop.removeDescriptor(signals);
    window.reset();
    headless.reset();
    // The delegate lives on this stack, so the application, which outlasts this function, must let
    // go of it here.
    application.setDelegate(nullptr);
    LMShellEvents::post("ended");
    LMShellEvents::setSink({});
    LMProcessExit::setHandler({});
    std::fflush(stdout);
    // A run ended by a signal or by closing the window records no status of its own and returns 0.
    return exitStatus.value_or(0);
}

}  // namespace LMProcessEntry
