// OpenGL ES 1.1 for views, through Mesa's EGL without a window system (works headless).
// A GLContext stands where the platform's GL context is: made current on a thread, it
// gives the bound renderbuffer storage sized from a GLView, and "presents" that
// renderbuffer by reading its pixels back into the view's picture. Drawing itself is
// plain GL by the caller, with the framebuffer entry points below.
#pragma once

#include "platform/ui/View.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <map>
#include <memory>

namespace ui {

// A view whose picture is what was last presented to it through a GLContext.
class GLView : public View {
public:
    using View::View;
    ImagePtr presentedImage() const { return layer().contents(); }
};

class GLContext {
public:
    // A new OpenGL ES 1.1 context; null (with a console line) when EGL or a driver for it
    // cannot be had.
    static std::shared_ptr<GLContext> create();
    // Mesa's software rasteriser draws on the drawing thread (LP_NUM_THREADS=0) unless the
    // environment says otherwise: the pictures are small, and its workers would stay for
    // the life of the process, 16 for each display. Call before any thread reads the
    // environment; create() calls it too.
    static void chooseSoftwareThreads();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // The calling thread's current context (null clears it); false when EGL refuses.
    static bool setCurrentContext(GLContext* context);
    // Null also when another library made its own context (or none) current since.
    static GLContext* currentContext();

    // Storage for the renderbuffer bound to GL_RENDERBUFFER_OES: RGBA, as many pixels as
    // the view's bounds times its scale. The context must be current. False for an empty
    // view, no bound renderbuffer or a GL error.
    bool renderbufferStorage(GLenum target, GLView& view);
    // Reads the renderbuffer bound to GL_RENDERBUFFER_OES back and shows it in the view
    // whose storage it has. The context must be current.
    bool presentRenderbuffer(GLenum target);

private:
    GLContext() = default;
    struct Storage {
        std::weak_ptr<View> view;
        int width = 0;
        int height = 0;
    };
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface: a 1 x 1 pbuffer when the driver needs one
    GLuint readFramebuffer_ = 0;
    std::map<GLuint, Storage> storages_;
};

// The OES framebuffer-object entry points of OpenGL ES 1.1 (not exported by the GLES
// library; resolved through EGL). Calls before a context exists do nothing.
void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers);
void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers);
void glBindFramebufferOES(GLenum target, GLuint framebuffer);
void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers);
void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers);
void glBindRenderbufferOES(GLenum target, GLuint renderbuffer);
void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);
void glGetRenderbufferParameterivOES(GLenum target, GLenum name, GLint* params);
GLenum glCheckFramebufferStatusOES(GLenum target);

}  // namespace ui
