// A microphone video view's cost per frame against plain GL in the same context and run.
//
//   view/<w>x<h>         setImageBuffer (copy under the lock) + drawView (drawGL, then the
//                        present that reads the drawable back), glFinish; read-back excluded:
//                        its time, measured right after in the same iteration, is taken off
//   readback/<w>x<h>     the present alone (the read-back into the view's picture)
//   texsub/<w>x<h>       reference: glTexSubImage2D of the same frame into a texture of its
//                        size, glFinish
//   texsub+draw/<w>x<h>  reference: the same and the same quad drawn, glFinish
//   teximage+draw/<w>x<h> glTexImage2D (the texture re-specified each frame, as drawGL
//                        did before it kept the storage between frames of one size) and the
//                        quad: what re-specifying would cost over texsub+draw
//
// The view draws into a 320 x 260 drawable (a pager page). Ratios are printed at the end;
// the goal for the view over texsub+draw is 1.2 or less (reported, not checked).
#include "LumoraModel/model/LMMicInfoItem.h"
#include "bench/support/RatioReporter.h"
#include "LumoraModel/services/VideoGL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GLView.h"
#include "room/LMShowVideoView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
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

void View(benchmark::State& state, FrameSize size) {
    Bench& b = bench();
    if (!b.ok()) return state.SkipWithError("no OpenGL ES through EGL");
    const auto frame = frameOf(size);
    for (auto _ : state) {
        auto start = Clock::now();
        b.view->setImageBuffer(frame.data(), size.height, size.width);
        b.view->drawView();
        glFinish();
        const double whole = since(start);
        start = Clock::now();
        b.view->context()->presentRenderbuffer(GL_RENDERBUFFER_OES);
        glFinish();
        state.SetIterationTime(std::max(whole - since(start), 1e-9));
        Bench::drain();
    }
}

void Readback(benchmark::State& state, FrameSize size) {
    Bench& b = bench();
    if (!b.ok()) return state.SkipWithError("no OpenGL ES through EGL");
    const auto frame = frameOf(size);
    b.view->setImageBuffer(frame.data(), size.height, size.width);
    b.view->drawView();
    Bench::drain();
    b.current();
    for (auto _ : state) {
        const auto start = Clock::now();
        b.view->context()->presentRenderbuffer(GL_RENDERBUFFER_OES);
        glFinish();
        state.SetIterationTime(since(start));
    }
}

void TexSub(benchmark::State& state, FrameSize size, bool draw) {
    Bench& b = bench();
    if (!b.ok()) return state.SkipWithError("no OpenGL ES through EGL");
    const auto frame = frameOf(size);
    b.useTexture(size);
    for (auto _ : state) {
        const auto start = Clock::now();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        if (draw) Bench::quad();
        glFinish();
        state.SetIterationTime(since(start));
    }
}

void TexImage(benchmark::State& state, FrameSize size) {
    Bench& b = bench();
    if (!b.ok()) return state.SkipWithError("no OpenGL ES through EGL");
    const auto frame = frameOf(size);
    b.useTexture(size);
    for (auto _ : state) {
        const auto start = Clock::now();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.width, size.height, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        Bench::quad();
        glFinish();
        state.SetIterationTime(since(start));
    }
    b.textureSize = size;
}

std::string sizeName(const FrameSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

void registerAll() {
    for (const FrameSize& size : kSizes) {
        const std::string name = sizeName(size);
        benchmark::RegisterBenchmark(("view/" + name).c_str(), View, size)->UseManualTime()->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("readback/" + name).c_str(), Readback, size)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("texsub/" + name).c_str(), TexSub, size, false)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("texsub+draw/" + name).c_str(), TexSub, size, true)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("teximage+draw/" + name).c_str(), TexImage, size)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const std::string& prefix) -> double {
        auto it = reporter.times.lower_bound(prefix);
        return it != reporter.times.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it->second : 0;
    };
    std::printf("\n");
    for (const FrameSize& size : kSizes) {
        const std::string name = sizeName(size) + "/";
        const double view = find("view/" + name), sub = find("texsub/" + name), subDraw = find("texsub+draw/" + name),
                     image = find("teximage+draw/" + name), readback = find("readback/" + name);
        if (view > 0 && sub > 0 && subDraw > 0)
            std::printf("%-8s view (copy + drawGL) / texsub %.3f, / texsub+draw %.3f (goal <= 1.2)\n",
                        sizeName(size).c_str(), view / sub, view / subDraw);
        if (image > 0 && subDraw > 0)
            std::printf("%-8s re-specifying each frame: teximage+draw / texsub+draw %.3f\n", sizeName(size).c_str(),
                        image / subDraw);
        if (readback > 0 && subDraw > 0)
            std::printf("%-8s read-back (reported apart) / texsub+draw %.3f\n", sizeName(size).c_str(),
                        readback / subDraw);
    }
    benchmark::Shutdown();
    return 0;
}
