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
// Playback moves on by one block between blocks (not timed), so both PCM paths run in the
// steady state of a playing source. Each ratio's figure and its reference alternate round
// by round (bench/support/Rounds.h).
#include "LumoraModel/services/ALPlayer.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/VideoGL.h"
#include "platform/ui/GLView.h"
#include "tests/services-media/LoopbackAudio.h"
#include "tests/support/TestHome.h"
#include "bench/support/Rounds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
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
    ALCcontext* context = nullptr;  // the player's, current when it was made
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
        context = alcGetCurrentContext();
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

// Seconds per call of `op` (timed) over `count` calls, `between` (not timed) after each.
double PerOp(const std::function<void()>& op, const std::function<void()>& between, int count) {
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        op();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        between();
    }
    return total / count;
}

constexpr int kBlocksPerRound = 500;

// The media manager of a process whose application home is a temporary folder.
LMMediaWebclientManger& media() {
    static lumora::testing::TestHome home;
    return LMMediaWebclientManger::defaultWebClient();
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

// The PCM ratios: the player through its slot, or the engine's audio callback through the
// media manager's own player (on a loopback device of its own, current while the
// callback's blocks are timed), against the bare queue.
void Pcm(benchmark::State& state, bool callback) {
    Audio& a = audio();
    if (!a.ok()) return state.SkipWithError("no OpenAL loopback device");
    const int size = static_cast<int>(a.block.size());
    LMMediaWebclientManger& manager = media();
    ALCdevice* device = nullptr;
    if (callback) {
        manager.setPlayerMaker([&device](int sources) {
            device = media_test::openLoopbackDevice();
            return ALPlayerCreateWithDevice(device, media_test::loopbackAttributes(), sources);
        });
        manager.openPlayerPart();
        if (!manager.playerExists() || !device) return state.SkipWithError("no player for the media manager");
    }
    // The manager's player made its context current; each part runs in its own context.
    ALCcontext* managerContext = callback ? alcGetCurrentContext() : nullptr;
    const char* mic = LMMediaWebclientManger::micText(1);
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        double figure;
        if (callback) {
            alcMakeContextCurrent(managerContext);
            figure = PerOp([&] { OnAvsAudioFrame(mic, a.block.data(), size); },
                           [&] { media_test::renderSamples(device, kFrames); }, kBlocksPerRound);
        } else {
            figure = PerOp([&] { a.slot.use([&](ALPlayer* player) { ALPlayerQueuePCM(player, 0, a.block.data(), size); }); },
                           [&] { a.playOn(); }, kBlocksPerRound);
        }
        alcMakeContextCurrent(a.context);
        rounds.Add(figure, PerOp([&] { a.bareQueue(); }, [&] { a.playOn(); }, kBlocksPerRound));
    }
    if (callback) {
        alcMakeContextCurrent(managerContext);
        manager.closePlayerPart();
        manager.setPlayerMaker(nullptr);
        alcMakeContextCurrent(a.context);
    }
    if (callback)
        rounds.Report(state, "pcm/callback", "PCM block: OnAvsAudioFrame / bare alBufferData + queue", 0);
    else
        rounds.Report(state, "pcm/player", "PCM block: player / bare alBufferData + queue", 0);
}

void PcmPlayer(benchmark::State& state) { Pcm(state, false); }
void PcmCallback(benchmark::State& state) { Pcm(state, true); }

// The video ratios against glTexImage2D + the quad: drawGL alone, or the engine's video
// callback through the media manager, the screen's copy and drawGL of the copy.
void VideoRatio(benchmark::State& state, bool callback) {
    Video& v = video();
    if (!v.ready) return state.SkipWithError("no OpenGL ES through EGL");
    const int64_t size = static_cast<int64_t>(v.frame.size());
    CopyingScreen screen;
    LMMediaWebclientManger& manager = media();
    if (callback) manager.setDelegate(&screen);
    AvsVideoFrame frame{};
    frame.data = v.frame.data();
    frame.size = static_cast<uint32_t>(v.frame.size());
    frame.width = kWidth;
    frame.height = kHeight;
    const char* mic = LMMediaWebclientManger::micText(1);
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([&] {
            if (callback) {
                OnAvsVideoFrame(mic, &frame);
                std::lock_guard<std::mutex> lock(screen.mutex);
                drawGL(screen.width, screen.height, screen.copy.data(), kWidth, kHeight);
            } else if (isWholeRGB24Frame(size, kWidth, kHeight)) {
                drawGL(kWidth, kHeight, v.frame.data(), kWidth, kHeight);
            }
            glFinish();
        }, 0.02, 4);
        rounds.Add(figure, lumora_bench::SecondsPerCall([&] {
            v.bareDraw();
            glFinish();
        }, 0.02, 4));
    }
    if (callback) {
        manager.setDelegate(nullptr);
        rounds.Report(state, "video/callback", "320x240 frame: OnAvsVideoFrame, copy, drawGL / bare", 0);
    } else {
        rounds.Report(state, "video/drawGL", "320x240 frame: drawGL / bare glTexImage2D + draw", 0);
    }
}

void VideoDrawGL(benchmark::State& state) { VideoRatio(state, false); }
void VideoCallback(benchmark::State& state) { VideoRatio(state, true); }

BENCHMARK(PcmPlayer)->Name("pcm/player")->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(VideoDrawGL)->Name("video/drawGL")->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(PcmCallback)->Name("pcm/callback")->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(VideoCallback)->Name("video/callback")->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

LUMORA_BENCH_MAIN();
