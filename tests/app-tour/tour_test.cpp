// The headless tour passes against the simulated service as it runs by itself (its living
// world; only the flower notice is asked for), step by step, each with its picture and its
// line; at the debug level no fetch fails and every picture asked for is served.
#include "demo/tour/ShellTour.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TourTest : public lumora::testing::ServicesTest {};

TEST_F(TourTest, EveryStepPasses) {
    const char* binary = std::getenv("LUMORA_BINARY_DIR");
    const std::filesystem::path pictures = std::filesystem::path(binary ? binary : ".") / "tour";
    std::filesystem::remove_all(pictures);
    std::vector<std::string> lines;
    TourOptions options;
    options.pictures = pictures;
    options.line = [&](const std::string& line) { lines.push_back(line); };
    // The world's own notices come minutes apart: the flower step asks for one.
    options.askForNotice = [&] { EXPECT_TRUE(service().post("/world/notice").ok); };
    // The tour at the debug level: the HTTP client tells every failed fetch.
    std::vector<std::string> failures;
    foundation::setDebugLogging(true);
    const foundation::LogSink previous = foundation::setLogSink([&](std::string_view line) {
        if (line.find("HttpClient: ") != std::string_view::npos && line.find(" failed") != std::string_view::npos)
            failures.emplace_back(line);
    });
    const int failed = ShellTour(options).run();
    foundation::setLogSink(previous);
    foundation::setDebugLogging(false);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    ASSERT_EQ(failed, 0) << all;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tour passed");
    size_t steps = 0;
    for (const auto& line : lines) {
        if (line.rfind("step ", 0) != 0) continue;
        ++steps;
        const size_t arrow = line.find(" -> ");
        ASSERT_NE(arrow, std::string::npos) << line;
        EXPECT_TRUE(std::filesystem::exists(line.substr(arrow + 4))) << line;
    }
    EXPECT_GE(steps, 12u) << all;

    // Every picture the screens asked for reached the service and came back.
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? std::string() : failures.front());
    size_t pictureRequests = 0;
    for (const auto& request : webRequests()) {
        const std::string path = request.value("path", "");
        const std::string kind = path.size() > 4 ? path.substr(path.size() - 4) : "";
        if (kind != ".png" && kind != ".jpg" && kind != ".gif") continue;
        ++pictureRequests;
        EXPECT_EQ(request.value("status", 0), 200) << request.value("role", "") << "/" << path;
    }
    EXPECT_GT(pictureRequests, 10u);
    std::printf("%s", all.c_str());
}

}  // namespace
