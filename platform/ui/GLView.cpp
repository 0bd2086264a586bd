/*
 * Makes OpenGL ES 1 contexts on an EGL display without windows and carries their rendered pixels
 * into a view's layer. The first use sets up one display, one configuration and one table of
 * framebuffer-object functions for the process, shared by the contexts and the free functions at
 * the end. A caller creates a context, sets it current, binds a renderbuffer, gives it storage
 * sized from a view, draws and then presents. Presenting finds the storage record by the bound
 * renderbuffer's name, so it fails if the storage step was left out.
 */
#include "platform/ui/GLView.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace ui {

namespace {

// The framebuffer-object extension, resolved once.
struct OesFunctions {
    // The pointers stay null until egl() resolves them, and the free functions at the end test for
    // that before forwarding.
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;

    // One missing function fails the whole set-up, because the GLContext methods call these
    // pointers without testing them.
    bool complete() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
               bindRenderbuffer && framebufferRenderbuffer && getRenderbufferParameteriv && checkFramebufferStatus &&
               renderbufferStorage;
    }
};

// Filled in by egl() on its first call. The free functions read it without calling egl()
// themselves, so they have nothing to forward to until a GLContext method has run the set-up.
OesFunctions gOes;

// One EGL display for the process. It is never terminated: Mesa keeps driver state that
// a terminate would only leak.
struct Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    // Whether a context can be made current with no surface at all. If not, create() gives each
    // context a small pbuffer.
    bool surfaceless = false;
    bool ready = false;
    // Why the set-up stopped, for the line that create() prints. Empty while ready is true.
    std::string failure;
};

// F is deduced from the field passed in, so the generic pointer from EGL takes that field's exact
// type.
template <class F>
void resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(eglGetProcAddress(name));
}

// The display the views draw on: Mesa's software device through the device platform, else
// the surfaceless platform's default display. Mesa hands every user of the same platform
// and native display one display, and WebKit probes the surfaceless one and terminates it
// (after which no context is made: EGL_NOT_INITIALIZED): the device platform's display is
// ours alone.
EGLDisplay privateDisplay(PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay) {
    // Asking without a display lists the client extensions. The answer is null where EGL can't
    // list them, which counts here as having no device platform.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDevice = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (client && std::strstr(client, "EGL_EXT_platform_device") && queryDevices && queryDevice) {
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (queryDevices(16, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                const char* extensions = queryDevice(devices[i], EGL_EXTENSIONS);
                // Devices without the software mark are passed over. A software device that yields
                // no display doesn't end the search: the loop goes on to the next one.
                if (!extensions || !std::strstr(extensions, "EGL_MESA_device_software")) continue;
                EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (display != EGL_NO_DISPLAY) return display;
            }
        }
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// The set-up runs once, and a failure is kept as well: later calls return the same state with
// ready false and don't try again. Callers must test ready before using the display.
Egl& egl() {
    static Egl state;
    static std::once_flag once;
    std::call_once(once, [] {
        // Comes before the EGL calls so that the variable is already set when a driver reads it.
        GLContext::chooseSoftwareThreads();
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            state.failure = "EGL has no platform displays";
            return;
        }
        EGLDisplay display = privateDisplay(getPlatformDisplay);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            state.failure = "no EGL driver for a display without windows";
            return;
        }
        // Pbuffer support is required because create() may need such a surface. No alpha bits are
        // asked for: the drawing goes to renderbuffers, whose own RGBA format is set in
        // renderbufferStorage().
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_RED_SIZE,        8,                  EGL_GREEN_SIZE,   8,
                                     EGL_BLUE_SIZE,       8,                  EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed and still match nothing, so the count is tested too.
        if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(display, attributes, &state.config, 1, &count) ||
            count < 1) {
            state.failure = "no EGL configuration for OpenGL ES 1";
            return;
        }
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        state.surfaceless = extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context");
        resolve(gOes.genFramebuffers, "glGenFramebuffersOES");
        resolve(gOes.deleteFramebuffers, "glDeleteFramebuffersOES");
        resolve(gOes.bindFramebuffer, "glBindFramebufferOES");
        resolve(gOes.genRenderbuffers, "glGenRenderbuffersOES");
        resolve(gOes.deleteRenderbuffers, "glDeleteRenderbuffersOES");
        resolve(gOes.bindRenderbuffer, "glBindRenderbufferOES");
        resolve(gOes.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
        resolve(gOes.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
        resolve(gOes.checkFramebufferStatus, "glCheckFramebufferStatusOES");
        resolve(gOes.renderbufferStorage, "glRenderbufferStorageOES");
        if (!gOes.complete()) {
            state.failure = "OpenGL ES has no framebuffer objects";
            return;
        }
        // Set last, so a set-up that stopped at an earlier step leaves ready false and no display
        // recorded.
        state.display = display;
        state.ready = true;
    });
    return state;
}

// EGL keeps a current context for each thread, and so does this record. It doesn't own the
// context; read it through currentContext(), which checks it against EGL.
thread_local GLContext* tCurrent = nullptr;

}  // namespace

// The final 0 leaves a value already in the environment untouched.
void GLContext::chooseSoftwareThreads() { setenv("LP_NUM_THREADS", "0", 0); }

// The new context isn't made current; the caller does that with setCurrentContext(). It shares no
// objects with other contexts, so renderbuffer names, and the storage records keyed by them,
// belong to one context.
std::shared_ptr<GLContext> GLContext::create() {
    Egl& e = egl();
    if (!e.ready) {
        std::fprintf(stderr, "ui: OpenGL ES is not available: %s\n", e.failure.c_str());
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(e.display, e.config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "ui: OpenGL ES context not made (EGL error 0x%x)\n", eglGetError());
        return nullptr;
    }
    // The constructor is private, out of reach of make_shared. From here on the shared pointer
    // owns the context, so the early return below destroys it.
    std::shared_ptr<GLContext> made(new GLContext());
    made->context_ = context;
    if (!e.surfaceless) {
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        made->surface_ = eglCreatePbufferSurface(e.display, e.config, pbuffer);
        if (made->surface_ == EGL_NO_SURFACE) {
            std::fprintf(stderr, "ui: OpenGL ES surface not made (EGL error 0x%x)\n", eglGetError());
            return nullptr;
        }
    }
    return made;
}

// Deleting the read framebuffer needs this context current, so the previous one is noted first and
// put back afterwards. If this context was itself the previous one, none is left current, since
// EGL puts off destroying a context that is still in use.
GLContext::~GLContext() {
    Egl& e = egl();
    GLContext* previous = currentContext();
    if (readFramebuffer_ && setCurrentContext(this)) gOes.deleteFramebuffers(1, &readFramebuffer_);
    setCurrentContext(previous == this ? nullptr : previous);
    if (context_) eglDestroyContext(e.display, static_cast<EGLContext>(context_));
    if (surface_) eglDestroySurface(e.display, static_cast<EGLSurface>(surface_));
}

bool GLContext::setCurrentContext(GLContext* context) {
    Egl& e = egl();
    // Without a working EGL nothing can be current, so clearing succeeds and setting a context
    // fails.
    if (!e.ready) return context == nullptr;
    bool ok;
    if (!context) {
        ok = eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else {
        auto surface = context->surface_ ? static_cast<EGLSurface>(context->surface_) : EGL_NO_SURFACE;
        ok = eglMakeCurrent(e.display, surface, surface, static_cast<EGLContext>(context->context_));
    }
    // Recorded only once EGL has agreed; after a refusal the old record stands.
    if (ok) tCurrent = context;
    return ok;
}

// Other libraries in the process (GTK and WebKit for the web view) make their own contexts
// current on this thread, or none: what EGL holds now is the truth, not the last context
// set here.
GLContext* GLContext::currentContext() {
    // A mismatch drops the record for good: even if EGL later returns to that context,
    // setCurrentContext() must be called again before it is reported.
    if (tCurrent && eglGetCurrentContext() != static_cast<EGLContext>(tCurrent->context_)) tCurrent = nullptr;
    return tCurrent;
}

bool GLContext::renderbufferStorage(GLenum target, GLView& view) {
    if (currentContext() != this || target != GL_RENDERBUFFER_OES) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    const double scale = view.contentScaleFactor();
    // Rounded to the nearest pixel: a width of 100.3 at scale 2 gives 200.6, so 201 pixels.
    const int width = static_cast<int>(std::lround(view.bounds().width() * scale));
    const int height = static_cast<int>(std::lround(view.bounds().height() * scale));
    if (bound == 0 || width <= 0 || height <= 0) return false;
    // Old errors are drained first, so that the check after the call sees only an error of its
    // own.
    while (glGetError() != GL_NO_ERROR) {
    }
    gOes.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    if (glGetError() != GL_NO_ERROR) return false;
    // Replaces an earlier record for the same renderbuffer. The weak pointer doesn't keep the view
    // alive, and the size stays as allocated: after the view is resized, call this again to get
    // matching storage.
    storages_[static_cast<GLuint>(bound)] = Storage{view.weak_from_this(), width, height};
    return true;
}

bool GLContext::presentRenderbuffer(GLenum target) {
    if (currentContext() != this || target != GL_RENDERBUFFER_OES) return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    // Renderbuffer 0 is never a key, since renderbufferStorage() refuses it, so presenting with
    // none bound ends here.
    auto it = storages_.find(static_cast<GLuint>(bound));
    if (it == storages_.end()) return false;
    auto view = it->second.view.lock();
    if (!view) {
        storages_.erase(it);
        return false;
    }
    const int width = it->second.width, height = it->second.height;
    // Read through a framebuffer of our own, so the caller's bindings stay as they were.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previousFramebuffer);
    // Made at the first present, reused by later ones and deleted in the destructor.
    if (!readFramebuffer_) gOes.genFramebuffers(1, &readFramebuffer_);
    gOes.bindFramebuffer(GL_FRAMEBUFFER_OES, readFramebuffer_);
    gOes.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                 static_cast<GLuint>(bound));
    // Four bytes a pixel. The cast comes first so that the product is worked out in size_t, not
    // int.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    const bool complete = gOes.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    if (complete) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    // Detached even after a failed check, so that this framebuffer doesn't keep the renderbuffer's
    // storage alive once the caller deletes it. The caller's framebuffer is bound again before
    // either return.
    gOes.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
    gOes.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previousFramebuffer));
    if (!complete) return false;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const bool opaque = view->isOpaque();
    // GL rows run bottom-up.
    for (int y = 0; y < height; ++y) {
        // With a height of 3, output row 0 reads input row 2, and output row 2 reads row 0.
        const uint8_t* in = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        // Cairo's stride is in bytes and may exceed width * 4, so the row is found on the byte
        // pointer before the cast.
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x, in += 4) {
            // An opaque view ignores the alpha that was drawn and keeps the colours unscaled.
            uint32_t a = opaque ? 255 : in[3];
            // Cairo's ARGB32 wants colours multiplied by alpha; adding 127 rounds to nearest. For
            // c = 200 and a = 128, (25600 + 127) / 255 gives 100.
            auto mul = [a](uint32_t c) { return a == 255 ? c : (c * a + 127) / 255; };
            out[x] = (a << 24) | (mul(in[0]) << 16) | (mul(in[1]) << 8) | mul(in[2]);
        }
    }
    // Tells Cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(surface);
    ImagePtr image = Image::fromSurface(surface, view->contentScaleFactor());
    cairo_surface_destroy(surface);
    view->layer().setContents(image);
    return true;
}

// Extension entry points -----------------------------------------------------------------

void glGenFramebuffersOES(GLsizei n, GLuint* framebuffers) {
    // Without the function the names become 0, which GL reserves for no object, so the caller
    // doesn't read uninitialised values.
    if (gOes.genFramebuffers) gOes.genFramebuffers(n, framebuffers);
    else if (framebuffers)
        for (GLsizei i = 0; i < n; ++i) framebuffers[i] = 0;
}
void glDeleteFramebuffersOES(GLsizei n, const GLuint* framebuffers) {
    if (gOes.deleteFramebuffers) gOes.deleteFramebuffers(n, framebuffers);
}
void glBindFramebufferOES(GLenum target, GLuint framebuffer) {
    if (gOes.bindFramebuffer) gOes.bindFramebuffer(target, framebuffer);
}
void glGenRenderbuffersOES(GLsizei n, GLuint* renderbuffers) {
    if (gOes.genRenderbuffers) gOes.genRenderbuffers(n, renderbuffers);
    else if (renderbuffers)
        for (GLsizei i = 0; i < n; ++i) renderbuffers[i] = 0;
}
void glDeleteRenderbuffersOES(GLsizei n, const GLuint* renderbuffers) {
    if (gOes.deleteRenderbuffers) gOes.deleteRenderbuffers(n, renderbuffers);
}
void glBindRenderbufferOES(GLenum target, GLuint renderbuffer) {
    if (gOes.bindRenderbuffer) gOes.bindRenderbuffer(target, renderbuffer);
}
void glFramebufferRenderbufferOES(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
    if (gOes.framebufferRenderbuffer) gOes.framebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}
void glGetRenderbufferParameterivOES(GLenum target, GLenum name, GLint* params) {
    if (gOes.getRenderbufferParameteriv) gOes.getRenderbufferParameteriv(target, name, params);
    else if (params) *params = 0;
}
GLenum glCheckFramebufferStatusOES(GLenum target) {
    // The fallback 0 differs from GL_FRAMEBUFFER_COMPLETE_OES, so a caller testing for
    // completeness sees a failure.
    return gOes.checkFramebufferStatus ? gOes.checkFramebufferStatus(target) : 0;
}

}  // namespace ui
