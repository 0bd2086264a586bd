// The main of every test program. A program may hold the tests of several source files
// (the tests of one folder that link the same libraries are linked into one program);
// `--test_sources=<file>,<file>...` (paths from the tree's root) runs only the tests those
// files define, on top of any --gtest_filter. A selection that matches no test fails, so a
// wrong path cannot pass by running nothing. A run in which a test skipped and none failed
// ends with the skip code (TestMain.h), so that ctest shows it skipped.
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSourcesFlag = "--test_sources=";

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The --test_sources flag's files, the flag taken out of argv.
std::vector<std::string> takeSources(int& argc, char** argv) {
    std::vector<std::string> sources;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kSourcesFlag.size()) == kSourcesFlag) {
            for (std::string& file : splitList(arg.substr(kSourcesFlag.size()))) sources.push_back(std::move(file));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return sources;
}

// A test's file as the compiler named it (relative to the build, or absolute) is one of
// the given tree paths when it is that path or ends with "/" and that path.
bool fromSources(std::string_view file, const std::vector<std::string>& sources) {
    for (const std::string& source : sources) {
        if (file == source) return true;
        if (file.size() > source.size() && file.substr(file.size() - source.size()) == source &&
            file[file.size() - source.size() - 1] == '/')
            return true;
    }
    return false;
}

// Adds every test outside the sources to the negative part of the filter; false when no
// test of the program comes from them.
bool restrictToSources(const std::vector<std::string>& sources) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string excluded;
    bool any = false;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (fromSources(test.file(), sources)) {
                any = true;
                continue;
            }
            if (!excluded.empty()) excluded += ':';
            excluded += std::string(suite.name()) + "." + test.name();
        }
    }
    if (!any) return false;
    if (excluded.empty()) return true;
    const std::string filter = GTEST_FLAG_GET(filter);
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    GTEST_FLAG_SET(filter, positive + "-" + (negative.empty() ? excluded : negative + ":" + excluded));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> sources = takeSources(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!sources.empty() && !restrictToSources(sources)) {
        std::fprintf(stderr, "no test of this program comes from %s\n", argv[0]);
        for (const std::string& source : sources) std::fprintf(stderr, "  %s\n", source.c_str());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? lumora::testing::kSkippedExitStatus : 0;
}
