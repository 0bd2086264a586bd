// The word filter's lists are read when the application starts: without a list in Documents
// the bundled list's words are refused; a list downloaded while the application runs is
// refused only by the next process, in chat, loudspeaker texts, nicknames, moods and
// registrations alike. Each process is this test binary run again with one step selected.
#include "ChildProcess.h"
#include "ServiceShellSupport.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "platform/foundation/AtomicFile.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace shell_test;

constexpr const char* kStepVariable = "LUMORA_WORD_LIST_STEP";
constexpr const char* kHomeVariable = "LUMORA_WORD_LIST_HOME";
// A word of the bundled list, and one of the list the service hands out.
const std::string kBundledWord = "禁用词样例一";
const std::string kServiceWord = "违禁词甲";
const std::vector<std::string> kEveryRoad = {"chat", "loudspeaker", "nickname", "mood", "registration"};

class WordListProcess : public ServiceShellTest {
protected:
    void SetUp() override {
        if (!std::getenv(kStepVariable)) GTEST_SKIP() << "a step of WordListAtStart";
        ServiceShellTest::SetUp();
        if (HasFatalFailure()) return;
        // The home the steps share, in place of the fixture's own.
        foundation::paths::setHomeOverride(std::filesystem::path(std::getenv(kHomeVariable)));
    }
    void TearDown() override {
        if (std::getenv(kStepVariable)) ServiceShellTest::TearDown();
    }
    std::filesystem::path documentsList() const { return foundation::paths::documents() / "Word_410.kqw"; }

    struct ChatResult : LMRoomWebClientDelegate {
        std::optional<int> result;
        void OnSendChatResult(int code) override { result = code; }
    };

    // The roads that refuse a text holding the word.
    std::vector<std::string> refusing(const std::string& word) {
        const std::string text = "你好" + word + "啊";
        std::vector<std::string> refused;
        ChatResult chat;
        room().setDelegate(&chat);
        EXPECT_EQ(room().SendChat(0, 0, text, true), LMRoomWebClientManager::kChatQueued);
        EXPECT_TRUE(waitUntil([&] { return chat.result.has_value(); }));
        room().setDelegate(nullptr);
        if (chat.result == LMRoomWebClientManager::kChatIllegalWord) refused.push_back("chat");
        if (room().SendLoudSpeaker(1, std::nullopt, text) == 2) refused.push_back("loudspeaker");
        if (account().changeUserInfoWithType(2, text) == 1002) refused.push_back("nickname");
        if (account().changeUserInfoWithType(12, text) == 1002) refused.push_back("mood");
        if (account().userRegisterWithName("newcomer1", "secret1", text, "1234", foundation::HttpCookie{}, "138") ==
            1002)
            refused.push_back("registration");
        return refused;
    }
};

// A step: the process started in the shared home (disabled: only WordListAtStart runs it).
TEST_F(WordListProcess, DISABLED_Step) {
    const std::string step = std::getenv(kStepVariable);
    const bool listAtStart = std::filesystem::exists(documentsList());
    launch();
    logIn();
    if (step == "first") {
        ASSERT_FALSE(listAtStart) << "a fresh home";
        EXPECT_EQ(refusing(kBundledWord), kEveryRoad);
        EXPECT_TRUE(refusing(kServiceWord).empty());
        // The home screen downloads the service's list into Documents; this process keeps
        // the lists it started with.
        std::string bundled, downloaded;
        foundation::readWholeFile(*foundation::paths::pathForResource("Word_410", "kqw"), bundled);
        ASSERT_TRUE(waitUntil([&] {
            return foundation::readWholeFile(documentsList(), downloaded) == foundation::ReadStatus::Ok &&
                   downloaded != bundled;
        })) << "no downloaded list";
        EXPECT_TRUE(refusing(kServiceWord).empty());
        EXPECT_EQ(refusing(kBundledWord), kEveryRoad);
    } else if (step == "next") {
        ASSERT_TRUE(listAtStart);
        EXPECT_EQ(refusing(kServiceWord), kEveryRoad);
        EXPECT_TRUE(refusing(kBundledWord).empty()) << "the downloaded list replaced the bundled one";
    } else {
        FAIL() << "unknown step " << step;
    }
}

TEST(WordListAtStart, EachProcessRefusesTheWordsOfTheListsItStartedWith) {
    lumora::testing::TestHome shared;
    std::filesystem::create_directories(shared.home());
    for (const char* step : {"first", "next"}) {
        SCOPED_TRACE(step);
        ChildProcess process("/proc/self/exe", {std::string(kStepVariable) + "=" + step,
                                                std::string(kHomeVariable) + "=" + shared.home().string(),
                                                "GTEST_FILTER=WordListProcess.DISABLED_Step",
                                                "GTEST_ALSO_RUN_DISABLED_TESTS=1"});
        ASSERT_TRUE(process.started());
        const int status = process.waitForExit(150);
        EXPECT_EQ(status, 0) << process.output();
        EXPECT_NE(process.output().find("[  PASSED  ] 1 test"), std::string::npos) << process.output();
    }
}

}  // namespace
