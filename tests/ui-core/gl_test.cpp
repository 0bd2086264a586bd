/*
 * Draws small RGB frames with OpenGL ES into a view's renderbuffer and reads the pixels back, from
 * the view and from a rendered window. The fixture makes a context current and places the view.
 * The quad helper then takes its storage from that view, uploads a frame, draws it and presents
 * it. All of its GL calls act on whichever context is current, so the context has to be current
 * when the helper is built, used and destroyed.
 */
#include "platform/ui/GLView.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <EGL/egl.h>

#include <gtest/gtest.h>

#include <vector>

using namespace ui;

namespace {

// Draws an RGB24 frame (rows bottom-up, as the video engine delivers them) stretched over
// the view, the way the room's video view does: unit quad, projection onto the drawable.
class VideoQuad {
public:
    // The order matters: storage is given to the renderbuffer that is bound, and its size can be
    // queried only after that. The window scale must be set before this point, because the size is
    // not taken again later.
    VideoQuad(GLContext& context, GLView& view) : context_(context) {
        glGenFramebuffersOES(1, &framebuffer_);
        glGenRenderbuffersOES(1, &renderbuffer_);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
        storageOk = context_.renderbufferStorage(GL_RENDERBUFFER_OES, view);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer_);
        glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrthof(0, 176, 0, 144, -1, 1);
        // The vertices run from 0 to 1; scaled to 176 x 144 they fill the projection exactly. As
        // the viewport covers the whole drawable, the picture fills it at any scale.
        glScalef(176, 144, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        // Rows are tightly packed. With the default alignment of 4, a frame 5 pixels wide would
        // have its 15-byte rows read as 16 and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glGenTextures(1, &texture_);
    }
    ~VideoQuad() {
        glDeleteTextures(1, &texture_);
        glDeleteRenderbuffersOES(1, &renderbuffer_);
        glDeleteFramebuffersOES(1, &framebuffer_);
    }

    void draw(const std::vector<uint8_t>& rgb, int frameWidth, int frameHeight) {
        // Each corner is x, y and then its texture position, 16 bytes in all. Texture row 0
        // belongs to y 0, the bottom edge, which is why frames stored bottom row first appear
        // upright.
        static const GLfloat vertices[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The default minifying filter needs mipmaps, and none are uploaded; without this the
        // texture would be incomplete and not drawn.
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Repeating would blend the edge pixels with those of the opposite side and spoil the pure
        // corner colours.
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocates the texture anew for each frame, so the frame size may change between draws.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, frameWidth, frameHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glViewport(0, 0, width, height);
        glVertexPointer(2, GL_FLOAT, 16, vertices);
        glTexCoordPointer(2, GL_FLOAT, 16, vertices + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Presenting works on the bound renderbuffer, which may have changed since construction.
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer_);
        presented = context_.presentRenderbuffer(GL_RENDERBUFFER_OES);
    }

    bool storageOk = false;
    bool presented = false;
    GLint width = 0, height = 0;

private:
    GLContext& context_;
    GLuint framebuffer_ = 0, renderbuffer_ = 0, texture_ = 0;
};

// An 8 x 6 frame whose picture has red, green, blue and white corners (top-left,
// top-right, bottom-left, bottom-right), stored bottom row first.
std::vector<uint8_t> cornerFrame() {
    // The dark grey filling differs from the four corner colours, so a shifted or flipped picture
    // is noticed.
    const int w = 8, h = 6;
    std::vector<uint8_t> rgb(w * h * 3, 64);
    auto set = [&](int x, int pictureRow, uint8_t r, uint8_t g, uint8_t b) {
        // Picture row 0 goes to stored row 5, so the red corner starts at byte (5 x 8 + 0) x 3 =
        // 120.
        const int storedRow = h - 1 - pictureRow;
        uint8_t* p = &rgb[(storedRow * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    set(0, 0, 255, 0, 0);
    set(w - 1, 0, 0, 255, 0);
    set(0, h - 1, 0, 0, 255);
    set(w - 1, h - 1, 255, 255, 255);
    return rgb;
}

class GLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = GLContext::create();
        ASSERT_TRUE(context) << "OpenGL ES through EGL must work headless here";
        ASSERT_TRUE(GLContext::setCurrentContext(context.get()));
        // Larger than the view on every side, so the test can also look at the window around it.
        window = std::make_shared<Window>(Rect(0, 0, 200, 160));
        view = std::make_shared<GLView>(Rect(10, 8, 176, 144));
        window->addSubview(view);
    }
    void TearDown() override {
        // The current context belongs to the thread, not to the fixture, so it is released before
        // the context object goes away.
        GLContext::setCurrentContext(nullptr);
        EXPECT_EQ(GLContext::currentContext(), nullptr);
    }
    std::shared_ptr<GLContext> context;
    std::shared_ptr<Window> window;
    std::shared_ptr<GLView> view;
};

TEST_F(GLViewTest, TexturedQuadFromABottomUpFrameShowsUpright) {
    VideoQuad quad(*context, *view);
    ASSERT_TRUE(quad.storageOk);
    EXPECT_EQ(quad.width, 176);
    EXPECT_EQ(quad.height, 144);
    quad.draw(cornerFrame(), 8, 6);
    ASSERT_TRUE(quad.presented);
    ImagePtr shown = view->presentedImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), (Size{176, 144}));
    // One frame pixel covers 22 x 24 view pixels, and the outermost ones lie beyond the centre of
    // the corner pixel. Clamping therefore gives them its exact colour despite the linear filter.
    EXPECT_EQ(shown->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown->pixel(175, 0), 0xFF00FF00u);
    EXPECT_EQ(shown->pixel(0, 143), 0xFF0000FFu);
    EXPECT_EQ(shown->pixel(175, 143), 0xFFFFFFFFu);
    // The window shows the view's picture where the view is.
    HeadlessHost host(window);
    ImagePtr screen = host.render();
    // The view's origin is (10, 8), so its last pixel (175, 143) appears at (185, 151).
    EXPECT_EQ(screen->pixel(10, 8), 0xFFFF0000u);
    EXPECT_EQ(screen->pixel(185, 151), 0xFFFFFFFFu);
    EXPECT_EQ(screen->pixel(5, 5), 0xFF000000u);
}

TEST_F(GLViewTest, StorageFollowsTheWindowScale) {
    window->setScale(2);
    VideoQuad quad(*context, *view);
    EXPECT_EQ(quad.width, 352);
    EXPECT_EQ(quad.height, 288);
    quad.draw(cornerFrame(), 8, 6);
    ASSERT_TRUE(quad.presented);
    // The size stays in points, while pixels are addressed at twice that, up to (351, 287).
    EXPECT_EQ(view->presentedImage()->size(), (Size{176, 144}));
    EXPECT_EQ(view->presentedImage()->pixel(351, 287), 0xFFFFFFFFu);
}

TEST_F(GLViewTest, EachPresentShowsTheLatestFrame) {
    VideoQuad quad(*context, *view);
    quad.draw(cornerFrame(), 8, 6);
    // 200 is 0xC8. The second frame also has another size, so what remained of the first one would
    // show.
    std::vector<uint8_t> grey(4 * 4 * 3, 200);
    quad.draw(grey, 4, 4);
    EXPECT_EQ(view->presentedImage()->pixel(88, 72), 0xFFC8C8C8u);
}

TEST_F(GLViewTest, NothingToStoreOrPresentFails) {
    auto empty = std::make_shared<GLView>(Rect(0, 0, 0, 0));
    GLuint renderbuffer = 0;
    glGenRenderbuffersOES(1, &renderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, *empty));
    // The refused storage leaves the renderbuffer with nothing to show, although it is still
    // bound.
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));  // no storage from a view
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER_OES, *view));  // nothing bound
    glDeleteRenderbuffersOES(1, &renderbuffer);
    // A context that is not current does nothing.
    auto other = GLContext::create();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->renderbufferStorage(GL_RENDERBUFFER_OES, *view));
}

// Another library on the same thread (GTK and WebKit for the web view) makes its own
// context current, or none: ours is no longer current, and drawing must make it current
// again before its frames land in the view.
TEST_F(GLViewTest, AContextMadeCurrentElsewhereIsNotTakenForOurs) {
    // Taken from the context that the fixture made current, so the foreign one lives on the same
    // display.
    const EGLDisplay display = eglGetCurrentDisplay();
    ASSERT_NE(display, EGL_NO_DISPLAY);
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, attributes, &config, 1, &count) && count == 1);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    const EGLContext foreign = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    ASSERT_NE(foreign, EGL_NO_CONTEXT);
    const struct {
        const char* what;
        EGLContext made;
    } cases[] = {{"another context", foreign}, {"none", EGL_NO_CONTEXT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(GLContext::setCurrentContext(context.get()));
        VideoQuad quad(*context, *view);
        // Goes round GLContext on purpose. The answer below must come from EGL itself, since a
        // remembered pointer would still name our context.
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.made));
        EXPECT_EQ(GLContext::currentContext(), nullptr);
        EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
        // Needed before drawing and before the quad is destroyed at the end of the pass, because
        // its objects belong to this context.
        ASSERT_TRUE(GLContext::setCurrentContext(context.get()));
        EXPECT_EQ(GLContext::currentContext(), context.get());
        quad.draw(cornerFrame(), 8, 6);
        EXPECT_TRUE(quad.presented);
        EXPECT_EQ(view->presentedImage()->pixel(0, 0), 0xFFFF0000u);
    }
    GLContext::setCurrentContext(nullptr);
    eglDestroyContext(display, foreign);
}

}  // namespace
