// What the media output adds over the libraries underneath it.
//
//   pcm/player    a 4096-byte block (1024 stereo 16-bit frames) queued through the player
//                 slot: lock, ring bookkeeping, alBufferData, queue, start
//   pcm/bare      the reference: the same block with alBufferData and a queue on a plain
//                 source, a processed buffer taken back first
//   video/drawGL  a 320 x 240 frame: size check, drawGL into a 320 x 240 drawable, glFinish
//   video/bare    the reference: glTexImage2D and the same quad drawn, glFinish
//   pcm/callback  the same block handed to the engine's audio callback (OnAvsAudioFrame):
//                 the microphone's text read, the media manager's player, queued
//   video/callback the same frame handed to the engine's video callback (OnAvsVideoFrame):
//                 the media manager's size check and delegate, the delegate's copy (as the
//                 room screen makes), drawGL of the copy, glFinish
//
// Playback moves on by one block between iterations (not timed; a fixed count of them keeps
// the rendering short), so both PCM paths run in the steady state of a playing source.
#include "LumoraModel/services/ALPlayer.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/VideoGL.h"
#include "platform/ui/GLView.h"
#include "tests/services-media/LoopbackAudio.h"
#include "tests/support/TestHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1024;

struct Audio {
    ALCdevice* device = nullptr;
    ALPlayerSlot slot;
    std::vector<uint8_t> block;
    // The reference's own source and ring, in the player's context.
    ALuint source = 0;
    std::vector<ALuint> buffers = std::vector<ALuint>(18);
    size_t nextFresh = 0;

    Audio() {
        device = media_test::openLoopbackDevice();
        ALPlayer* player = ALPlayerCreateWithDevice(device, media_test::loopbackAttributes(), 3);
        for (int i = 0; i < 3; ++i) {
            ALPlayerInitBuffers(player, i, 18);
            ALPlayerSetFormat(player, i, media_test::kRate, 2, 16);
        }
        slot.reset(player);
        block = media_test::idBlock(20, kFrames);
        alGenSources(1, &source);
        alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    }
    bool ok() const { return device && slot.exists() && source != 0; }

    void bareQueue() {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        ALuint buffer = 0;
        if (processed > 0) alSourceUnqueueBuffers(source, 1, &buffer);
        else if (nextFresh < buffers.size()) buffer = buffers[nextFresh++];
        else return;
        alBufferData(buffer, AL_FORMAT_STEREO16, block.data(), static_cast<ALsizei>(block.size()), media_test::kRate);
        alSourceQueueBuffers(source, 1, &buffer);
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source);
    }
    void playOn() { media_test::renderSamples(device, kFrames); }
};

Audio& audio() {
    static Audio shared;
    return shared;
}

void PcmPlayer(benchmark::State& state) {
    Audio& a = audio();
    if (!a.ok()) return state.SkipWithError("no OpenAL loopback device");
    const int size = static_cast<int>(a.block.size());
    for (auto _ : state) {
        const auto start = Clock::now();
        a.slot.use([&](ALPlayer* player) { ALPlayerQueuePCM(player, 0, a.block.data(), size); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        a.playOn();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void PcmBare(benchmark::State& state) {
    Audio& a = audio();
    if (!a.ok()) return state.SkipWithError("no OpenAL loopback device");
    for (auto _ : state) {
        const auto start = Clock::now();
        a.bareQueue();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        a.playOn();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.block.size()));
}

// The media manager of a process whose application home is a temporary folder.
LMMediaWebclientManger& media() {
    static lumora::testing::TestHome home;
    return LMMediaWebclientManger::defaultWebClient();
}

// The media manager's player on a loopback device of its own, made current for the run and
// destroyed after it (the reference's context is current again then).
void PcmCallback(benchmark::State& state) {
    Audio& a = audio();
    if (!a.ok()) return state.SkipWithError("no OpenAL loopback device");
    LMMediaWebclientManger& manager = media();
    ALCdevice* device = nullptr;
    manager.setPlayerMaker([&device](int sources) {
        device = media_test::openLoopbackDevice();
        return ALPlayerCreateWithDevice(device, media_test::loopbackAttributes(), sources);
    });
    manager.openPlayerPart();
    if (!manager.playerExists() || !device) return state.SkipWithError("no player for the media manager");
    const int32_t size = static_cast<int32_t>(a.block.size());
    const char* mic = LMMediaWebclientManger::micText(1);
    for (auto _ : state) {
        const auto start = Clock::now();
        OnAvsAudioFrame(mic, a.block.data(), size);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        media_test::renderSamples(device, kFrames);
    }
    manager.closePlayerPart();
    manager.setPlayerMaker(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

constexpr int kWidth = 320, kHeight = 240;

// The room screen's part: the pixels copied under a lock, for the view to draw.
struct CopyingScreen : LMMediaWebclientMangerDelegate {
    void playMicVideo(const char* pixels, int width, int height, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        copy.assign(reinterpret_cast<const uint8_t*>(pixels),
                    reinterpret_cast<const uint8_t*>(pixels) + size_t(width) * size_t(height) * 3);
        this->width = width;
        this->height = height;
    }
    std::mutex mutex;
    std::vector<uint8_t> copy;
    int width = 0, height = 0;
};

struct Video {
    std::shared_ptr<ui::GLContext> context;
    std::shared_ptr<ui::GLView> view;
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    std::vector<uint8_t> frame = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3);
    bool ready = false;

    Video() {
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
        context = ui::GLContext::create();
        if (!context || !ui::GLContext::setCurrentContext(context.get())) return;
        ui::glGenFramebuffersOES(1, &framebuffer);
        ui::glGenRenderbuffersOES(1, &renderbuffer);
        ui::glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        ui::glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        view = std::make_shared<ui::GLView>(ui::Rect(0, 0, kWidth, kHeight));
        if (!context->renderbufferStorage(GL_RENDERBUFFER_OES, *view)) return;
        ui::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                         renderbuffer);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 1, 0, 1, -1, 1);
        initGL();
        glGenTextures(1, &texture);
        ready = ui::glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }

    void bareDraw() {
        static const GLfloat quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        glViewport(0, 0, kWidth, kHeight);
        glVertexPointer(2, GL_FLOAT, 16, quad);
        glTexCoordPointer(2, GL_FLOAT, 16, quad + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

Video& video() {
    static Video shared;
    return shared;
}

void VideoDrawGL(benchmark::State& state) {
    Video& v = video();
    if (!v.ready) return state.SkipWithError("no OpenGL ES through EGL");
    const int64_t size = static_cast<int64_t>(v.frame.size());
    for (auto _ : state) {
        if (isWholeRGB24Frame(size, kWidth, kHeight)) drawGL(kWidth, kHeight, v.frame.data(), kWidth, kHeight);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void VideoBare(benchmark::State& state) {
    Video& v = video();
    if (!v.ready) return state.SkipWithError("no OpenGL ES through EGL");
    for (auto _ : state) {
        v.bareDraw();
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void VideoCallback(benchmark::State& state);

BENCHMARK(PcmPlayer)->Name("pcm/player")->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PcmBare)->Name("pcm/bare")->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoDrawGL)->Name("video/drawGL")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoBare)->Name("video/bare")->Unit(benchmark::kMicrosecond);
BENCHMARK(PcmCallback)->Name("pcm/callback")->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoCallback)->Name("video/callback")->Unit(benchmark::kMicrosecond);

void VideoCallback(benchmark::State& state) {
    Video& v = video();
    if (!v.ready) return state.SkipWithError("no OpenGL ES through EGL");
    CopyingScreen screen;
    LMMediaWebclientManger& manager = media();
    manager.setDelegate(&screen);
    AvsVideoFrame frame{};
    frame.data = v.frame.data();
    frame.size = static_cast<uint32_t>(v.frame.size());
    frame.width = kWidth;
    frame.height = kHeight;
    const char* mic = LMMediaWebclientManger::micText(1);
    for (auto _ : state) {
        OnAvsVideoFrame(mic, &frame);
        {
            std::lock_guard<std::mutex> lock(screen.mutex);
            drawGL(screen.width, screen.height, screen.copy.data(), kWidth, kHeight);
        }
        glFinish();
    }
    manager.setDelegate(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Runs are found by the start of their names ("pcm/player" for
    // "pcm/player/iterations:20000/manual_time").
    const auto find = [&](const std::string& prefix) -> double {
        auto it = t.lower_bound(prefix);
        return it != t.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it->second : 0;
    };
    const auto ratio = [&](const char* what, const std::string& run, const std::string& reference) {
        const double a = find(run), b = find(reference);
        if (a > 0 && b > 0) std::printf("%-56s %.3f\n", what, a / b);
    };
    std::printf("\n");
    ratio("PCM block: player / bare alBufferData + queue", "pcm/player/", "pcm/bare/");
    ratio("320x240 frame: drawGL / bare glTexImage2D + draw", "video/drawGL", "video/bare");
    ratio("PCM block: OnAvsAudioFrame / bare alBufferData + queue", "pcm/callback/", "pcm/bare/");
    ratio("320x240 frame: OnAvsVideoFrame, copy, drawGL / bare", "video/callback", "video/bare");
    benchmark::Shutdown();
    return 0;
}
