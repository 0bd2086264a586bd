#include "LumoraModel/services/VideoGL.h"

#include "platform/foundation/Log.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <map>
#include <mutex>

namespace {

// {x, y, s, t} of the unit square's corners, as a triangle strip.
const GLfloat kVideoQuad[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
constexpr GLsizei kVideoQuadStride = 4 * sizeof(GLfloat);

struct ContextVideo {
    GLuint texture = 0;
    GLint maxTextureSize = 0;
    GLint framebuffer = 0;
    // The size the texture's storage was specified with (0 x 0: not yet).
    int width = 0;
    int height = 0;
};

struct VideoContexts {
    std::mutex lock;
    std::map<EGLContext, ContextVideo> byContext;
};

VideoContexts& videoContexts() {
    static VideoContexts contexts;
    return contexts;
}

// The framebuffer entry point of the OES extension is not exported by the GLES library.
PFNGLBINDFRAMEBUFFEROESPROC videoBindFramebufferOES() {
    static const auto bind =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
    return bind;
}

// The current context's record, null without one. A record is only used and changed with
// its context current (one thread at a time) and lives until releaseGL or initGL.
ContextVideo* currentVideo() {
    VideoContexts& contexts = videoContexts();
    std::lock_guard<std::mutex> guard(contexts.lock);
    auto found = contexts.byContext.find(eglGetCurrentContext());
    return found == contexts.byContext.end() ? nullptr : &found->second;
}

}  // namespace

void initGL() {
    ContextVideo video;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &video.maxTextureSize);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &video.framebuffer);
    if (auto bind = videoBindFramebufferOES()) bind(GL_FRAMEBUFFER_OES, static_cast<GLuint>(video.framebuffer));
    glGenTextures(1, &video.texture);

    const EGLContext context = eglGetCurrentContext();
    if (context != EGL_NO_CONTEXT) {
        VideoContexts& contexts = videoContexts();
        std::lock_guard<std::mutex> guard(contexts.lock);
        auto [entry, made] = contexts.byContext.try_emplace(context, video);
        if (!made) {
            glDeleteTextures(1, &entry->second.texture);
            entry->second = video;
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) foundation::logLine("initGL Imaging %u %d", error, __LINE__);
}

void drawGL(int width, int height, const void* rgb24, int viewWidth, int viewHeight) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) foundation::logLine("drawGL start %u %d", error, __LINE__);
    ContextVideo* video = currentVideo();
    const GLuint texture = video ? video->texture : 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    error = glGetError();
    if (error != GL_NO_ERROR) foundation::logLine("glBindTexture start %u %d", error, __LINE__);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    error = glGetError();
    if (error != GL_NO_ERROR) foundation::logLine("glTexImage2D start %u %d", error, __LINE__);
    // The storage is specified again only when the frame size changes.
    if (video && video->width == width && video->height == height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb24);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb24);
        if (video) {
            video->width = width;
            video->height = height;
        }
    }
    glViewport(0, 0, viewWidth, viewHeight);
    glVertexPointer(2, GL_FLOAT, kVideoQuadStride, kVideoQuad);
    glTexCoordPointer(2, GL_FLOAT, kVideoQuadStride, kVideoQuad + 2);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    error = glGetError();
    if (error != GL_NO_ERROR) foundation::logLine("drawGL %u %d", error, __LINE__);
}

void releaseGL() {
    VideoContexts& contexts = videoContexts();
    std::lock_guard<std::mutex> guard(contexts.lock);
    auto found = contexts.byContext.find(eglGetCurrentContext());
    if (found == contexts.byContext.end()) return;
    glDeleteTextures(1, &found->second.texture);
    contexts.byContext.erase(found);
}

bool isWholeRGB24Frame(int64_t size, int width, int height) {
    if (width <= 0 || height <= 0 || size < 0) return false;
    // Both sides are below 2^31: the product fits in 64 bits without a sign.
    return static_cast<uint64_t>(size) == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
}
