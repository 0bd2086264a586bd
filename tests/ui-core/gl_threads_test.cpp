// Mesa's software rasteriser in a process whose environment does not choose its threads
// (the tests' own environment does): once a context has drawn, it holds no worker threads;
// a value the environment has is kept.
#include "platform/ui/GLView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const bool kUnchosen = [] { return unsetenv("LP_NUM_THREADS") == 0; }();

std::vector<std::string> rasteriserThreads() {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0) found.push_back(name);
    }
    return found;
}

TEST(GLThreads, TheSoftwareRasteriserKeepsNoWorkerThreads) {
    ASSERT_TRUE(kUnchosen);
    auto context = ui::GLContext::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(ui::GLContext::setCurrentContext(context.get()));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "0");
    EXPECT_EQ(rasteriserThreads(), std::vector<std::string>{});
    ui::GLContext::setCurrentContext(nullptr);

    setenv("LP_NUM_THREADS", "3", 1);
    ui::GLContext::chooseSoftwareThreads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
}

}  // namespace
