// The least a program of ours does to play a room's microphones: the anchor of the room
// bench. It reads the media files the simulated service streams (not RTP: the files the
// service's media server cuts into packets), and paced on the monotonic clock at the
// streams' rates it decodes every microphone's H.264 (libavcodec, one thread, as the
// engine) and AAC (FDK-AAC, as the engine; the PCM is dropped), converts each picture with
// swscale to RGB24 (the video views' pixel format) and draws the first microphone's picture
// with OpenGL ES 1.1 (EGL on X11, Mesa): one texture upload and one quad at the video view's
// size, then a buffer swap into its X window. llvmpipe runs on the calling thread
// (LP_NUM_THREADS=0), as the application sets it.
//
// Environment:
//   LUMORA_PLAYER_STREAMS  "<video.h264>|<audio.aac>;..." one pair a microphone
//   LUMORA_PLAYER_FPS      the video frame rate (10)
//   LUMORA_PLAYER_VIEW     the view's size in pixels ("320x260")
// Prints "ready" after its first picture, then once a second
// "player: <decoded> decoded, <drawn> drawn, <seconds> s" (the drawn microphone's pictures)
// and ends cleanly on SIGTERM or SIGINT.
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <X11/Xlib.h>
#include <fdk-aac/aacdecoder_lib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_quit = 0;
void quit(int) { g_quit = 1; }

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void sleepUntil(double when) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when);
    ts.tv_nsec = static_cast<long>((when - double(ts.tv_sec)) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // a signal ends it early
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One microphone's H.264: access units found by the parser, decoded in turn, looping.
class Video {
public:
    bool open(const std::string& path) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        const std::vector<uint8_t> file = readFile(path);
        if (!codec || file.empty()) return false;
        context_ = avcodec_alloc_context3(codec);
        parser_ = av_parser_init(AV_CODEC_ID_H264);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!context_ || !parser_ || !frame_ || !packet_) return false;
        context_->thread_count = 1;
        if (avcodec_open2(context_, codec, nullptr) < 0) return false;
        std::vector<uint8_t> padded(file);
        padded.resize(file.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const uint8_t* at = padded.data();
        int left = static_cast<int>(file.size());
        for (bool flushing = false;;) {
            uint8_t* unit = nullptr;
            int unitSize = 0;
            const int used = av_parser_parse2(parser_, context_, &unit, &unitSize, flushing ? nullptr : at,
                                              flushing ? 0 : left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (unitSize > 0) {
                units_.emplace_back(unit, unit + unitSize);
                units_.back().resize(static_cast<size_t>(unitSize) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                sizes_.push_back(unitSize);
            }
            if (flushing) break;
            at += used;
            left -= used;
            if (left <= 0) flushing = true;
        }
        return !units_.empty();
    }
    ~Video() {
        sws_freeContext(scaler_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        if (parser_) av_parser_close(parser_);
        avcodec_free_context(&context_);
    }

    // Decodes the next access unit and converts its picture to RGB24 rows; true when one came.
    bool next() {
        const size_t i = next_++ % units_.size();
        packet_->data = units_[i].data();
        packet_->size = sizes_[i];
        if (avcodec_send_packet(context_, packet_) < 0) return false;
        if (avcodec_receive_frame(context_, frame_) < 0) return false;
        width_ = frame_->width;
        height_ = frame_->height;
        scaler_ = sws_getCachedContext(scaler_, width_, height_, static_cast<AVPixelFormat>(frame_->format), width_,
                                       height_, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        rgb_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
        uint8_t* planes[1] = {rgb_.data()};
        const int strides[1] = {width_ * 3};
        const bool converted =
            scaler_ && sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, planes, strides) == height_;
        av_frame_unref(frame_);
        return converted;
    }
    const std::vector<uint8_t>& rgb() const { return rgb_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::vector<std::vector<uint8_t>> units_;
    std::vector<int> sizes_;
    size_t next_ = 0;
    std::vector<uint8_t> rgb_;
    int width_ = 0, height_ = 0;
};

// One microphone's AAC from an ADTS file, a frame at a time, looping.
class Audio {
public:
    bool open(const std::string& path) {
        file_ = readFile(path);
        for (size_t at = 0; at + 7 <= file_.size();) {
            const uint8_t* h = file_.data() + at;
            if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return false;
            const size_t length = (size_t(h[3] & 0x03) << 11) | (size_t(h[4]) << 3) | (h[5] >> 5);
            if (length < 7 || at + length > file_.size()) break;
            if (frames_.empty()) {
                static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
                const int index = (h[2] >> 2) & 0x0F;
                if (index > 12) return false;
                rate_ = kRates[index];
            }
            frames_.push_back({at, length});
            at += length;
        }
        decoder_ = aacDecoder_Open(TT_MP4_ADTS, 1);
        return decoder_ && !frames_.empty();
    }
    ~Audio() {
        if (decoder_) aacDecoder_Close(decoder_);
    }
    double frameSeconds() const { return 1024.0 / rate_; }
    void next() {
        const auto [at, length] = frames_[next_++ % frames_.size()];
        UCHAR* buffers[1] = {file_.data() + at};
        const UINT sizes[1] = {static_cast<UINT>(length)};
        UINT valid = sizes[0];
        if (aacDecoder_Fill(decoder_, buffers, sizes, &valid) == AAC_DEC_OK)
            aacDecoder_DecodeFrame(decoder_, pcm_, kPcmSamples, 0);
    }

private:
    static constexpr int kPcmSamples = 8192;
    std::vector<uint8_t> file_;
    std::vector<std::pair<size_t, size_t>> frames_;
    HANDLE_AACDECODER decoder_ = nullptr;
    INT_PCM pcm_[kPcmSamples] = {};
    int rate_ = 44100;
    size_t next_ = 0;
};

// An X window of the view's size with an OpenGL ES 1.1 context that draws one texture.
class Output {
public:
    bool open(int width, int height) {
        width_ = width;
        height_ = height;
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
        XStoreName(display_, window_, "player");
        XMapWindow(display_, window_);
        XSync(display_, False);
        egl_ = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display_));
        if (egl_ == EGL_NO_DISPLAY || !eglInitialize(egl_, nullptr, nullptr)) return false;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                     EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                     EGL_BLUE_SIZE,    8,              EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(egl_, attributes, &config, 1, &count) || count < 1) return false;
        surface_ = eglCreateWindowSurface(egl_, config, static_cast<EGLNativeWindowType>(window_), nullptr);
        const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        context_ = eglCreateContext(egl_, config, EGL_NO_CONTEXT, version);
        if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT ||
            !eglMakeCurrent(egl_, surface_, surface_, context_))
            return false;
        eglSwapInterval(egl_, 0);
        glViewport(0, 0, width, height);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        return true;
    }
    ~Output() {
        if (egl_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(egl_, context_);
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(egl_, surface_);
            eglTerminate(egl_);
        }
        if (display_) XCloseDisplay(display_);
    }

    // Uploads a picture (rows top-down) and draws it over the whole view.
    void draw(const uint8_t* rgb, int width, int height) {
        if (width != textureWidth_ || height != textureHeight_) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
            textureWidth_ = width;
            textureHeight_ = height;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        }
        static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat texels[] = {0, 1, 1, 1, 0, 0, 1, 0};
        glVertexPointer(2, GL_FLOAT, 0, corners);
        glTexCoordPointer(2, GL_FLOAT, 0, texels);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        eglSwapBuffers(egl_, surface_);
        // Nothing is asked for, but whatever the server sends is read.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

private:
    Display* display_ = nullptr;
    ::Window window_ = 0;
    EGLDisplay egl_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint texture_ = 0;
    int width_ = 0, height_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
};

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

int main() {
    std::signal(SIGTERM, quit);
    std::signal(SIGINT, quit);
    setenv("LP_NUM_THREADS", "0", 0);
    const char* streams = std::getenv("LUMORA_PLAYER_STREAMS");
    const char* fpsText = std::getenv("LUMORA_PLAYER_FPS");
    const char* viewText = std::getenv("LUMORA_PLAYER_VIEW");
    const double fps = fpsText ? std::atof(fpsText) : 10.0;
    int viewWidth = 320, viewHeight = 260;
    if (viewText) std::sscanf(viewText, "%dx%d", &viewWidth, &viewHeight);
    if (!streams || fps <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        std::fprintf(stderr, "player: LUMORA_PLAYER_STREAMS, _FPS or _VIEW missing or wrong\n");
        return 2;
    }
    std::vector<std::unique_ptr<Video>> videos;
    std::vector<std::unique_ptr<Audio>> audios;
    for (const std::string& pair : split(streams, ';')) {
        const std::vector<std::string> files = split(pair, '|');
        auto video = std::make_unique<Video>();
        auto audio = std::make_unique<Audio>();
        if (files.size() != 2 || !video->open(files[0]) || !audio->open(files[1])) {
            std::fprintf(stderr, "player: cannot read %s\n", pair.c_str());
            return 2;
        }
        videos.push_back(std::move(video));
        audios.push_back(std::move(audio));
    }
    Output screen;
    if (!screen.open(viewWidth, viewHeight)) {
        std::fprintf(stderr, "player: no OpenGL ES window\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Every microphone starts at once, so their frames fall due together.
    const double start = now();
    const double videoStep = 1.0 / fps;
    const double audioStep = audios.front()->frameSeconds();
    double nextVideo = start, nextAudio = start, nextCount = start + 1.0;
    long decoded = 0, drawn = 0;
    bool ready = false;
    while (!g_quit) {
        const double due = std::min(nextVideo, nextAudio);
        if (now() < due) sleepUntil(due);
        if (g_quit) break;
        const double t = now();
        if (t >= nextAudio) {
            for (auto& audio : audios) audio->next();
            nextAudio += audioStep;
        }
        if (t >= nextVideo) {
            for (size_t i = 0; i < videos.size(); ++i) {
                const bool came = videos[i]->next();
                if (i != 0 || !came) continue;
                ++decoded;
                screen.draw(videos[0]->rgb().data(), videos[0]->width(), videos[0]->height());
                ++drawn;
            }
            nextVideo += videoStep;
            if (!ready && drawn > 0) {
                ready = true;
                std::printf("ready\n");
            }
        }
        // Far behind (the machine stalled us): on from now rather than a burst.
        if (t - std::min(nextVideo, nextAudio) > 1.0) nextVideo = nextAudio = t;
        if (t >= nextCount) {
            std::printf("player: %ld decoded, %ld drawn, %.3f s\n", decoded, drawn, t - start);
            nextCount += 1.0;
        }
    }
    return 0;
}
