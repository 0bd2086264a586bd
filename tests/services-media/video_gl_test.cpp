#include "LumoraModel/services/VideoGL.h"
#include "platform/ui/GLView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 3>;

// A GL context drawing into a renderbuffer of its own, with the video view's projection:
// the unit square fills the drawable.
class Drawable {
public:
    Drawable(int width, int height) : width_(width), height_(height) {
        context = ui::GLContext::create();
        if (!context || !ui::GLContext::setCurrentContext(context.get())) return;
        ui::glGenFramebuffersOES(1, &framebuffer_);
        ui::glGenRenderbuffersOES(1, &renderbuffer_);
        ui::glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        ui::glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
        view_ = std::make_shared<ui::GLView>(ui::Rect(0, 0, width, height));
        if (!context->renderbufferStorage(GL_RENDERBUFFER_OES, *view_)) return;
        ui::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                         renderbuffer_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        ready = ui::glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }
    ~Drawable() {
        if (context && makeCurrent()) {
            ui::glDeleteRenderbuffersOES(1, &renderbuffer_);
            ui::glDeleteFramebuffersOES(1, &framebuffer_);
        }
        ui::GLContext::setCurrentContext(nullptr);
    }

    bool makeCurrent() { return ui::GLContext::setCurrentContext(context.get()); }

    // Pixel (x, y) counted from the bottom-left, as GL reads.
    Pixel pixel(int x, int y) const {
        std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width_ + x) * 4];
        return {p[0], p[1], p[2]};
    }
    std::array<Pixel, 4> corners() const {
        return {pixel(0, 0), pixel(width_ - 1, 0), pixel(0, height_ - 1), pixel(width_ - 1, height_ - 1)};
    }

    std::shared_ptr<ui::GLContext> context;
    bool ready = false;

private:
    int width_, height_;
    GLuint framebuffer_ = 0, renderbuffer_ = 0;
    std::shared_ptr<ui::GLView> view_;
};

// A 3 x 2 frame, stored bottom row first as the engine delivers it, whose corner pixels
// are the four given colours (bottom-left, bottom-right, top-left, top-right).
std::vector<uint8_t> cornerFrame(const std::array<Pixel, 4>& corners) {
    std::vector<uint8_t> rgb(3 * 2 * 3, 128);
    auto set = [&](int x, int storedRow, const Pixel& c) {
        uint8_t* p = &rgb[(static_cast<size_t>(storedRow) * 3 + x) * 3];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    };
    set(0, 0, corners[0]);
    set(2, 0, corners[1]);
    set(0, 1, corners[2]);
    set(2, 1, corners[3]);
    return rgb;
}

const std::array<Pixel, 4> kPrimaries = {Pixel{255, 0, 0}, Pixel{0, 255, 0}, Pixel{0, 0, 255}, Pixel{255, 255, 255}};
const std::array<Pixel, 4> kOthers = {Pixel{0, 255, 255}, Pixel{255, 0, 255}, Pixel{255, 255, 0}, Pixel{0, 0, 0}};

TEST(VideoGL, ASmallFrameIsStretchedOverTheWholeView) {
    Drawable drawable(64, 48);
    ASSERT_TRUE(drawable.ready) << "OpenGL ES through EGL must work headless here";
    initGL();
    const std::vector<uint8_t> frame = cornerFrame(kPrimaries);
    drawGL(3, 2, frame.data(), 64, 48);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(drawable.corners(), kPrimaries);
    releaseGL();
}

// Frames of one size after another replace the pixels; a frame of another size is drawn
// whole (the texture made again for it), and so is one of the first size after it.
TEST(VideoGL, FramesFollowOneAnotherThroughSizeChanges) {
    Drawable drawable(64, 48);
    ASSERT_TRUE(drawable.ready);
    initGL();
    const std::vector<uint8_t> small = cornerFrame(kPrimaries), other = cornerFrame(kOthers);
    // A 6 x 4 frame: each corner pixel doubled on both sides.
    auto doubled = [](const std::vector<uint8_t>& frame) {
        std::vector<uint8_t> big(6 * 4 * 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c) big[size_t((y * 6 + x) * 3 + c)] = frame[size_t(((y / 2) * 3 + x / 2) * 3 + c)];
        return big;
    };
    const struct {
        int width, height;
        std::vector<uint8_t> pixels;
        std::array<Pixel, 4> corners;
    } frames[] = {{3, 2, small, kPrimaries}, {3, 2, other, kOthers}, {6, 4, doubled(small), kPrimaries},
                  {6, 4, doubled(other), kOthers}, {3, 2, small, kPrimaries}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.width) + "x" + std::to_string(frame.height));
        drawGL(frame.width, frame.height, frame.pixels.data(), 64, 48);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(drawable.corners(), frame.corners);
    }
    releaseGL();
}

TEST(VideoGL, TwoContextsEachDrawTheirOwnFrame) {
    Drawable first(64, 48), second(64, 48);
    ASSERT_TRUE(first.ready && second.ready);
    // The second context has a texture of its own before its video one: a 1 x 1 grey
    // picture that drawing video in either context must leave alone.
    ASSERT_TRUE(second.makeCurrent());
    GLuint own = 0;
    glGenTextures(1, &own);
    glBindTexture(GL_TEXTURE_2D, own);
    const uint8_t grey[3] = {90, 90, 90};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, grey);
    initGL();
    ASSERT_TRUE(first.makeCurrent());
    initGL();

    const std::vector<uint8_t> one = cornerFrame(kPrimaries), two = cornerFrame(kOthers);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(first.makeCurrent());
        drawGL(3, 2, one.data(), 64, 48);
        EXPECT_EQ(first.corners(), kPrimaries);
        ASSERT_TRUE(second.makeCurrent());
        drawGL(3, 2, two.data(), 64, 48);
        EXPECT_EQ(second.corners(), kOthers);
    }

    // The second context's own texture still holds its grey.
    ASSERT_TRUE(second.makeCurrent());
    static const GLfloat quad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
    glBindTexture(GL_TEXTURE_2D, own);
    glVertexPointer(2, GL_FLOAT, 16, quad);
    glTexCoordPointer(2, GL_FLOAT, 16, quad + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(second.pixel(32, 24), (Pixel{90, 90, 90}));
    glDeleteTextures(1, &own);
    releaseGL();
    ASSERT_TRUE(first.makeCurrent());
    releaseGL();
}

TEST(VideoGL, InitialisingAgainReplacesTheContextsTexture) {
    Drawable drawable(64, 48);
    ASSERT_TRUE(drawable.ready);
    const std::vector<uint8_t> frame = cornerFrame(kPrimaries);
    initGL();
    drawGL(3, 2, frame.data(), 64, 48);
    GLint earlier = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &earlier);
    ASSERT_NE(earlier, 0);
    initGL();
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(earlier)));
    drawGL(3, 2, frame.data(), 64, 48);
    EXPECT_EQ(drawable.corners(), kPrimaries);
    GLint now = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
    releaseGL();
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(now)));
}

TEST(VideoGL, OnlyWholeRGB24FramesAreAccepted) {
    struct Row {
        int64_t size;
        int width, height;
        bool whole;
    };
    const int kMax = std::numeric_limits<int>::max();
    const std::vector<Row> rows = {
        {18, 3, 2, true},
        {320 * 240 * 3, 320, 240, true},
        {17, 3, 2, false},
        {19, 3, 2, false},
        {24, 4, 2, true},
        // The previous configuration's size with the new one's data.
        {352 * 288 * 3, 320, 240, false},
        {0, 0, 0, false},
        {0, 0, 2, false},
        {-18, -3, 2, false},
        {18, -3, -2, false},
        // 46341 x 46341 x 3 taken modulo 2^32, as 32-bit arithmetic would give it.
        {2147513747, 46341, 46341, false},
        {int64_t{46341} * 46341 * 3, 46341, 46341, true},
        {std::numeric_limits<int64_t>::max(), kMax, kMax, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " for " + std::to_string(row.width) + "x" + std::to_string(row.height));
        EXPECT_EQ(isWholeRGB24Frame(row.size, row.width, row.height), row.whole);
    }
}

}  // namespace
