// A click in the window against a full redraw of it, in one run, round by round:
//
//   click/present   an XTest click (press and release, at window coordinates) on a button
//                   whose action changes a label (no animation), until the X11 host has
//                   presented the window with the new text: the main run loop runs on the
//                   wall clock as in the application
//   full redraw     reference: the same host drawing the whole window once and handing it
//                   to the server (its pump after the label was marked for drawing)
//
// Each on its own Xvfb started by the benchmark. The goal for the ratio is 2 or less
// (reported, not checked).
#include "bench/support/Rounds.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Host.h"
#include "tests/window/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using lumora_bench::RatioRounds;

// A window with a button and the label its clicks count in; its host; a client that clicks.
struct Scene {
    window_test::XServer server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Label> label;
    std::unique_ptr<ui::X11Host> host;
    Display* client = nullptr;
    int clicks = 0;
    std::string error;

    Scene() {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.useVirtualClock(false);
        if (!server.start(error)) return;
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setBackgroundColor(ui::Color::whiteColor());
        label = std::make_shared<ui::Label>(ui::Rect(20, 40, 280, 30));
        label->setText("0");
        window->addSubview(label);
        for (int i = 0; i < 12; ++i) {  // a screenful of other labels, as screens have
            auto other = std::make_shared<ui::Label>(ui::Rect(20, 80 + i * 24, 280, 20));
            other->setText("Row " + std::to_string(i) + " of a list with some text");
            window->addSubview(other);
        }
        auto button = std::make_shared<ui::Button>(ui::Rect(60, 400, 200, 44));
        button->setTitle("Count");
        button->setBackgroundColor(ui::Color::rgb255(40, 130, 230));
        button->addTarget(this, [this](ui::Control&, const ui::Event*) { label->setText(std::to_string(++clicks)); },
                          ui::kControlEventTouchUpInside);
        window->addSubview(button);
        host = ui::X11Host::open(window, 1, "bench", server.display());
        client = XOpenDisplay(server.display().c_str());
        if (!host || !client) {
            error = "no window on " + server.display();
            return;
        }
        runUntil([&] { return host->framesDrawn() > 0; });
    }
    ~Scene() {
        host.reset();
        if (client) XCloseDisplay(client);
    }
    bool ok() const { return error.empty(); }

    // Runs the main loop (wall clock) until `done`, for at most two seconds.
    void runUntil(const std::function<bool()>& done) {
        auto& loop = foundation::RunLoop::main();
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        foundation::OwnerToken owner;
        loop.schedule(owner, "check", 0.0002, [&] {
            if (done() || Clock::now() > deadline) loop.quit();
        }, 0.0002);
        loop.run();
    }

    // Seconds from the click to the present that shows its count.
    double clickToPresent() {
        const int frames = host->framesDrawn();
        const int wanted = clicks + 1;
        XTestFakeMotionEvent(client, DefaultScreen(client), 160, 422, CurrentTime);
        XSync(client, False);
        runUntil([] { return true; });  // the move is taken before the click is timed
        const auto start = Clock::now();
        XTestFakeButtonEvent(client, 1, True, CurrentTime);
        XTestFakeButtonEvent(client, 1, False, CurrentTime);
        XFlush(client);
        runUntil([&] { return clicks == wanted && host->framesDrawn() > frames; });
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Seconds of one full redraw by the host.
    double fullRedraw() {
        label->setNeedsDisplay();
        const int frames = host->framesDrawn();
        const auto start = Clock::now();
        host->pump();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return host->framesDrawn() > frames ? seconds : 0;
    }
};

void ClickToPresent(benchmark::State& state) {
    Scene scene;
    if (!scene.ok()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    const int perRound = lumora_bench::ShortRun() ? 5 : 20;
    RatioRounds rounds;
    for (auto _ : state) {
        double click = 0, redraw = 0;
        for (int i = 0; i < perRound; ++i) click += scene.clickToPresent();
        for (int i = 0; i < perRound; ++i) redraw += scene.fullRedraw();
        rounds.Add(click / perRound, redraw / perRound);
    }
    rounds.Report(state, "window/click-to-present", "XTest click to next present / full redraw", 2.0);
}

BENCHMARK(ClickToPresent)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

LUMORA_BENCH_MAIN();
