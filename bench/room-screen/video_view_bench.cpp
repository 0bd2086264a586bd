// A microphone video view's cost per frame against plain GL in the same context and run,
// figure and anchor alternating round by round (bench/support/Rounds.h). The anchor of
// every ratio is texsub+draw: glTexSubImage2D of the same frame into a texture of its
// size and the quad drawn, glFinish.
//
//   view/<w>x<h>       setImageBuffer (copy under the lock) + drawView (drawGL, then the
//                      present that reads the drawable back), glFinish; read-back excluded:
//                      its time, measured right after in the same frame, is taken off
//                      (goal 1.2 or less, reported, not checked)
//   respecify/<w>x<h>  glTexImage2D (the texture re-specified each frame, as drawGL did
//                      before it kept the storage between frames of one size) and the quad:
//                      what re-specifying would cost
//   readback/<w>x<h>   the present alone (the read-back into the view's picture)
//
// The view draws into a 320 x 260 drawable (a pager page).
#include "LumoraModel/model/LMMicInfoItem.h"
#include "bench/support/Rounds.h"
#include "LumoraModel/services/VideoGL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GLView.h"
#include "room/LMShowVideoView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViewWidth = 320, kViewHeight = 260;
struct FrameSize {
    int width, height;
};
constexpr FrameSize kSizes[] = {{176, 144}, {320, 240}, {352, 288}};

std::vector<uint8_t> frameOf(const FrameSize& size) {
    std::vector<uint8_t> frame(static_cast<size_t>(size.width) * size.height * 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    return frame;
}

// One view per run; the references draw in its context.
struct Bench {
    std::shared_ptr<LMShowVideoView> view;
    FrameSize textureSize{0, 0};

    Bench() {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.useVirtualClock(true);
        view = LMShowVideoView::create(ui::Rect(0, 0, kViewWidth, kViewHeight), std::make_shared<LMMicInfoItem>());
    }
    bool ok() const { return view != nullptr; }
    void current() const { ui::GLContext::setCurrentContext(view->context()); }
    // The posted redraws and the watchdog of the frames so far (not timed).
    static void drain() {
        auto& loop = foundation::RunLoop::main();
        loop.runUntilIdle();
        loop.advance(3);
    }
    void useTexture(const FrameSize& size) {
        current();
        if (texture_ == 0) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (textureSize.width != size.width || textureSize.height != size.height) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.width, size.height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
            textureSize = size;
        }
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    static void quad() {
        static const GLfloat kQuad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
        glViewport(0, 0, kViewWidth, kViewHeight);
        glVertexPointer(2, GL_FLOAT, 16, kQuad);
        glTexCoordPointer(2, GL_FLOAT, 16, kQuad + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    GLuint texture_ = 0;
};

Bench& bench() {
    static Bench shared;
    return shared;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string sizeName(const FrameSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Seconds per frame of `frame()` (which returns the seconds of one frame) over at least
// 20 ms and 8 frames.
double PerFrame(const std::function<double()>& frame) {
    double total = 0;
    int frames = 0;
    const auto start = Clock::now();
    while (frames < 8 || since(start) < 0.02) {
        total += frame();
        ++frames;
    }
    return total / frames;
}

// The view's frame without its read-back.
double ViewFrame(Bench& b, const std::vector<uint8_t>& frame, FrameSize size) {
    auto start = Clock::now();
    b.view->setImageBuffer(frame.data(), size.height, size.width);
    b.view->drawView();
    glFinish();
    const double whole = since(start);
    start = Clock::now();
    b.view->context()->presentRenderbuffer(GL_RENDERBUFFER_OES);
    glFinish();
    const double readback = since(start);
    Bench::drain();
    return std::max(whole - readback, 1e-9);
}

double ReadbackFrame(Bench& b) {
    b.current();
    const auto start = Clock::now();
    b.view->context()->presentRenderbuffer(GL_RENDERBUFFER_OES);
    glFinish();
    return since(start);
}

double TexSubDrawFrame(Bench& b, const std::vector<uint8_t>& frame, FrameSize size) {
    b.useTexture(size);
    const auto start = Clock::now();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    Bench::quad();
    glFinish();
    return since(start);
}

double TexImageDrawFrame(Bench& b, const std::vector<uint8_t>& frame, FrameSize size) {
    b.useTexture(size);
    const auto start = Clock::now();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.width, size.height, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    Bench::quad();
    glFinish();
    b.textureSize = size;
    return since(start);
}

enum class Figure { View, Respecify, Readback };

void Ratio(benchmark::State& state, Figure figure, FrameSize size) {
    Bench& b = bench();
    if (!b.ok()) return state.SkipWithError("no OpenGL ES through EGL");
    const auto frame = frameOf(size);
    if (figure == Figure::Readback) {
        b.view->setImageBuffer(frame.data(), size.height, size.width);
        b.view->drawView();
        Bench::drain();
    }
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        double measured = 0;
        switch (figure) {
            case Figure::View: measured = PerFrame([&] { return ViewFrame(b, frame, size); }); break;
            case Figure::Respecify: measured = PerFrame([&] { return TexImageDrawFrame(b, frame, size); }); break;
            case Figure::Readback: measured = PerFrame([&] { return ReadbackFrame(b); }); break;
        }
        rounds.Add(measured, PerFrame([&] { return TexSubDrawFrame(b, frame, size); }));
    }
    const std::string name = sizeName(size);
    switch (figure) {
        case Figure::View:
            rounds.Report(state, "view/" + name, "copy + drawGL / texsub+draw", 1.2);
            break;
        case Figure::Respecify:
            rounds.Report(state, "respecify/" + name, "teximage+draw / texsub+draw", 0);
            break;
        case Figure::Readback:
            rounds.Report(state, "readback/" + name, "read-back (apart) / texsub+draw", 0);
            break;
    }
}

void registerAll() {
    for (const FrameSize& size : kSizes) {
        const std::string name = sizeName(size);
        for (auto [figure, prefix] : {std::pair{Figure::View, "view/"}, std::pair{Figure::Respecify, "respecify/"},
                                      std::pair{Figure::Readback, "readback/"}})
            benchmark::RegisterBenchmark((prefix + name).c_str(), Ratio, figure, size)
                ->Iterations(lumora_bench::Rounds())
                ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
