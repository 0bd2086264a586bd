// The headless tour passes against the simulated service, step by step, each with its
// picture and its line.
#include "demo/tour/ShellTour.h"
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
    options.pushNotice = [&](const std::string& text) {
        return service()
            .post("/push/push",
                  {{"charset", 0}, {"text", "<m><msg_type>2</msg_type><msg_text>" + text + "</msg_text></m>"}})
            .ok;
    };
    options.playThreeMicRoom = [&] { return service().post("/chatroom/play", {{"room", "three_mics"}}).ok; };
    options.openPublicChat = [&] {
        return service()
            .post("/chatroom/send", {{"type", 5410}, {"fields", {{"room_id", 10001}, {"property_type", 1}, {"value", 1}}}})
            .ok;
    };
    bool named = false;
    options.streamThreeMicRoom = [&] {
        if (!named) {
            const nlohmann::json servers = {
                {{"name", "电信"}, {"address", 0x7F000001}, {"port", service().endpoint("media").port}}};
            named = service()
                        .post("/chatroom/send",
                              {{"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}})
                        .ok;
            return false;
        }
        // Each singer's picture on the video channel of its microphone.
        const nlohmann::json streams = {{{"ssrc", 103}, {"media", "mic1-red"}},
                                        {{"ssrc", 105}, {"media", "mic2-green"}},
                                        {{"ssrc", 107}, {"media", "mic3-blue"}}};
        return service().post("/media/stream", {{"streams", streams}, {"seconds", 30}, {"pace", "wall"}}).ok;
    };
    const int failed = ShellTour(options).run();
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
    std::printf("%s", all.c_str());
}

}  // namespace
