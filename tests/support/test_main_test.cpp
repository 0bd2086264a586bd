// The exit status of a test program (TestMain.cpp): a failure wins over a skip, and a skip
// over a pass, so ctest shows a program that skipped a case as skipped and never hides a
// failure. Each row runs this program again on some of the disabled cases below.
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

TEST(TestMainOutcome, DISABLED_Passes) {}
TEST(TestMainOutcome, DISABLED_Skips) { GTEST_SKIP() << "as the row asks"; }
TEST(TestMainOutcome, DISABLED_Fails) { ADD_FAILURE() << "as the row asks"; }

// The exit status of this program run on the given disabled cases (-1 when it did not exit).
int RunCases(const std::vector<std::string>& cases) {
    std::string filter = "--gtest_filter=";
    for (const std::string& name : cases) filter += "TestMainOutcome.DISABLED_" + name + ":";
    std::string self = "/proc/self/exe", disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TestMainOutcome, AFailureWinsOverASkipAndASkipOverAPass) {
    struct Row {
        std::vector<std::string> cases;
        int status;
    };
    const int skipped = lumora::testing::kSkippedExitStatus;
    const Row rows[] = {
        {{"Passes"}, 0},
        {{"Skips"}, skipped},
        {{"Passes", "Skips"}, skipped},
        {{"Fails"}, 1},
        {{"Skips", "Fails"}, 1},
        {{"Passes", "Skips", "Fails"}, 1},
    };
    for (const Row& row : rows) {
        std::string named;
        for (const std::string& name : row.cases) named += name + " ";
        EXPECT_EQ(RunCases(row.cases), row.status) << named;
    }
}

}  // namespace
