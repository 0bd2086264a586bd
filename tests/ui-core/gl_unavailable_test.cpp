// Runs with no usable EGL driver (the test's environment points Mesa at an empty folder).
#include "platform/ui/GLView.h"

#include <gtest/gtest.h>

TEST(GLUnavailableTest, CreationFailsAndTheCallerGetsNull) {
    EXPECT_EQ(ui::GLContext::create(), nullptr);
    EXPECT_EQ(ui::GLContext::currentContext(), nullptr);
    EXPECT_TRUE(ui::GLContext::setCurrentContext(nullptr));  // clearing is always possible
    // The extension entry points are safe to call and give nothing.
    GLuint names[2] = {7, 7};
    ui::glGenFramebuffersOES(2, names);
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(ui::glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), 0u);
}
