// Dictation against the simulated dictation service: what the recogniser sends, the
// answers it turns into results and an end, and a cancel while the service is silent.
#include "platform/kits/SpeechInput.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::Json;

// Runs dictations against a simulated service and compares what the delegate hears with an exact
// list of events. Results and the end are stored as text in order of arrival, with the ends also
// counted, because answers come later and the tests wait for that count. Each end reads as code,
// space and description, so a plain finish with no description is "end 0 " with its trailing
// space. The service's behaviour has to be scripted before a dictation starts.
struct Heard : kits::DictationDelegate {
    void dictationResults(kits::Dictation&, const std::vector<Json>& results) override {
        events.push_back("results " + Json(results).dump());
    }
    void dictationEnded(kits::Dictation&, const kits::DictationError& error) override {
        events.push_back("end " + std::to_string(error.code) + " " + error.description);
        ++ends;
    }
    std::vector<std::string> events;
    int ends = 0;
};

class DictationServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The root is a static setting shared by all dictations, so TearDown replaces it before
        // the services go down.
        kits::Dictation::setServiceRoot(root("dictation"));
    }
    void TearDown() override {
        kits::Dictation::setServiceRoot("");
        ServicesTest::TearDown();
    }
};

TEST_F(DictationServiceTest, TheRecogniserSendsItsInitTextAndParametersInOrder) {
    Heard heard;
    kits::Dictation dictation("appid=0a1b2c3d", &heard);
    // The parameters are set out of alphabetical order, so a recogniser that sorted them would
    // fail the form comparison below.
    dictation.setParameter("domain", "sms");
    dictation.setParameter("sample_rate", "16000");
    dictation.setParameter("asr_ptt", "0");
    ASSERT_TRUE(dictation.start());
    // The refused object must not show up later either: the event list holds one results entry,
    // from the service.
    EXPECT_FALSE(dictation.deliverResults({Json::object()})) << "the service feeds this one";
    ASSERT_TRUE(waitUntil([&] { return heard.ends > 0; }));
    const auto records = webRequests("dictation", "recognize");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["form"], nlohmann::json::parse(R"([["init","appid=0a1b2c3d"],["domain","sms"],)"
                                                        R"(["sample_rate","16000"],["asr_ptt","0"]])"));
    // The application id is taken from the init text, after "appid=".
    EXPECT_EQ(records[0]["appId"], "0a1b2c3d");
    EXPECT_EQ(heard.events, (std::vector<std::string>{R"(results [{"你好":96,"世界":90}])", "end 0 "}));
}

TEST_F(DictationServiceTest, AnswersBecomeResultsAndAnEnd) {
    // The body with 第二 before 第一 must keep that order, which sorting the keys would reverse. An
    // empty result list gives no results event, just the end. The service's own code 10118 passes
    // through unchanged, while a failed request becomes 20001 and JSON cut short becomes 20002.
    const struct {
        const char* what;
        nlohmann::json script;
        bool viaDictationAnswer;
        std::vector<std::string> events;
    } cases[] = {
        {"pieces in the recogniser's order",
         {{"route", "dictation/recognize"},
          {"body", R"({"results":[{"第二":1,"第一":2}],"code":0,"description":""})"},
          {"type", "json"},
          {"charset", "utf-8"}},
         false,
         {R"(results [{"第二":1,"第一":2}])", "end 0 "}},
        {"nothing recognised", {{"results", nlohmann::json::array()}}, true, {"end 0 "}},
        {"the service's error", {{"code", 10118}, {"description", "您好像没有说话哦"}}, true, {"end 10118 您好像没有说话哦"}},
        {"server error", {{"route", "dictation/recognize"}, {"fault", "500"}}, false, {"end 20001 网络连接异常"}},
        {"broken answer",
         {{"route", "dictation/recognize"}, {"body", "{\"results\": ["}, {"type", "json"}, {"charset", "utf-8"}},
         false,
         {"end 20002 识别服务应答无效"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag picks the channel: dictationAnswer sets only the content of an answer, while
        // script sets the raw body or a fault for the route.
        if (c.viaDictationAnswer) webCommand("dictationAnswer", c.script);
        else script(c.script);
        Heard heard;
        kits::Dictation dictation("appid=1", &heard);
        ASSERT_TRUE(dictation.start());
        ASSERT_TRUE(waitUntil([&] { return heard.ends > 0; }));
        EXPECT_EQ(heard.events, c.events);
        // By the time the end is heard, the dictation must have given up its place as the
        // listening one.
        EXPECT_EQ(kits::Dictation::listening(), nullptr);
    }
}

TEST_F(DictationServiceTest, CancelWhileTheServiceIsSilentEndsOnceWithoutText) {
    script({{"route", "dictation/recognize"}, {"fault", "stall"}});
    Heard heard;
    kits::Dictation dictation("appid=1", &heard);
    ASSERT_TRUE(dictation.start());
    // Waiting for the request to arrive makes sure that the cancel meets a recognition already
    // under way.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("dictation", "recognize").empty(); }));
    dictation.cancel();
    // The stalled answer is let go only after the cancel, and the pause gives it time to arrive; a
    // late result or a second end would then lengthen the event list.
    webCommand("release");
    settle(0.3);
    EXPECT_EQ(heard.events, std::vector<std::string>{"end 0 "});
}

}  // namespace
