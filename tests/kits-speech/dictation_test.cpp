// Dictation without a service: parameters, one listener at a time, the results and end a
// test feeds, cancel, what reaches a delegate that is gone; reading the service's answers
// and the end marks voice input filters.
#include "platform/kits/SpeechInput.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using foundation::Json;

// What a dictation told its delegate, in order.
struct Heard : kits::DictationDelegate {
    void dictationResults(kits::Dictation&, const std::vector<Json>& results) override {
        events.push_back("results " + Json(results).dump());
    }
    // An empty description still leaves the space after the code, so a plain end is expected as
    // "end 0 ".
    void dictationEnded(kits::Dictation&, const kits::DictationError& error) override {
        events.push_back("end " + std::to_string(error.code) + " " + error.description);
    }
    std::vector<std::string> events;
};

class DictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().bindToCurrentThread();
        loop().useVirtualClock(true);
        kits::Dictation::setServiceRoot("");
    }
    // Runs after the test's local dictations and delegates are destroyed, so an end still posted,
    // such as b's cancel in the busy-microphone test, is run here with its delegate already gone.
    // It also keeps such work out of the next test.
    void TearDown() override { loop().runUntilIdle(); }
    static foundation::RunLoop& loop() { return foundation::RunLoop::main(); }
};

TEST_F(DictationTest, ParametersKeepTheirFirstPlace) {
    kits::Dictation dictation("appid=0a1b2c3d", nullptr);
    dictation.setParameter("domain", "iat");
    dictation.setParameter("vad_eos", "500");
    // A repeated name replaces the value where it stands: iat becomes sms, the list keeps two
    // entries and vad_eos stays second.
    dictation.setParameter("domain", "sms");
    EXPECT_EQ(dictation.initParameters(), "appid=0a1b2c3d");
    EXPECT_EQ(dictation.parameters(), (kits::Dictation::Parameters{{"domain", "sms"}, {"vad_eos", "500"}}));
    EXPECT_EQ(dictation.parameter("vad_eos"), "500");
    EXPECT_EQ(dictation.parameter("asr_ptt"), std::nullopt);
}

TEST_F(DictationTest, FedResultsThenTheEndReachTheDelegateInOrder) {
    Heard heard;
    kits::Dictation dictation("", &heard);
    EXPECT_FALSE(dictation.deliverResults({Json::object()})) << "not listening yet";
    ASSERT_TRUE(dictation.start());
    // Starting the same object twice just fails. The events compared below hold no busy error for
    // it, unlike a start while another dictation listens.
    EXPECT_FALSE(dictation.start()) << "already listening";
    EXPECT_EQ(kits::Dictation::listening(), &dictation);
    Json pieces = Json::object();
    // The words are the keys, and the second begins with a space. A space sorts before 今天, so the
    // expected dump also shows that pieces keep insertion order, not key order.
    pieces["今天"] = 90;
    pieces[" 天气"] = 80;
    ASSERT_TRUE(dictation.deliverResults({pieces}));
    // The end frees the microphone at once, while both reports wait for the loop. So listening()
    // is already null before the delegate has heard anything.
    ASSERT_TRUE(dictation.deliverEnd({0, ""}));
    EXPECT_FALSE(dictation.isListening());
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    EXPECT_TRUE(heard.events.empty()) << "reported from the loop, not at once";
    loop().runUntilIdle();
    EXPECT_EQ(heard.events, (std::vector<std::string>{R"(results [{"今天":90," 天气":80}])", "end 0 "}));
    EXPECT_FALSE(dictation.deliverEnd({1, "late"}));
}

TEST_F(DictationTest, CancelEndsWithoutErrorOnce) {
    Heard heard;
    kits::Dictation dictation("", &heard);
    dictation.cancel();  // not listening: nothing
    ASSERT_TRUE(dictation.start());
    // A cancel is told as code 0 without a description, just like a normal end. The second one
    // finds nothing listening and adds no event.
    dictation.cancel();
    dictation.cancel();
    loop().runUntilIdle();
    EXPECT_EQ(heard.events, std::vector<std::string>{"end 0 "});
}

TEST_F(DictationTest, ASecondDictationFindsTheMicrophoneBusy) {
    Heard first, second;
    kits::Dictation a("", &first), b("", &second);
    ASSERT_TRUE(a.start());
    // The refused start leaves a listening and reports to b's own delegate, again from the loop:
    // code 20003 with the busy text.
    EXPECT_FALSE(b.start());
    EXPECT_FALSE(b.isListening());
    EXPECT_EQ(kits::Dictation::listening(), &a);
    loop().runUntilIdle();
    EXPECT_EQ(second.events, std::vector<std::string>{"end 20003 录音设备正忙"});
    a.cancel();
    EXPECT_TRUE(b.start()) << "free again";
    b.cancel();
}

TEST_F(DictationTest, NothingReachesADelegateOnceTheDictationIsGone) {
    Heard heard;
    {
        kits::Dictation dictation("", &heard);
        ASSERT_TRUE(dictation.start());
        dictation.deliverResults({Json::object()});
        // Results and end are posted but not yet run when the scope closes, so the posted work
        // must find out that the dictation is gone before it touches it.
        dictation.deliverEnd({0, ""});
    }
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    {
        kits::Dictation listening("", &heard);
        ASSERT_TRUE(listening.start());
    }
    EXPECT_EQ(kits::Dictation::listening(), nullptr) << "a listening dictation that goes frees the microphone";
    loop().runUntilIdle();
    EXPECT_TRUE(heard.events.empty());
    // A delegate cleared after the end was posted hears nothing either.
    kits::Dictation dictation("", &heard);
    ASSERT_TRUE(dictation.start());
    dictation.deliverEnd({0, ""});
    // The delegate has to be looked up when the posted end runs; one remembered at posting time
    // would still be told.
    dictation.setDelegate(nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(DictationTest, ReadingAnswers) {
    std::string manyResults = "[";
    for (size_t i = 0; i <= kits::Dictation::kMaxResults; ++i) manyResults += i ? ",{}" : "{}";
    manyResults += "]";
    std::string manyPieces = "{";
    // Distinct numbers as keys keep the pieces apart; repeated keys could merge and fall back
    // under the limit. Counting up to and including the limit gives one piece too many.
    for (size_t i = 0; i <= kits::Dictation::kMaxPieces; ++i)
        manyPieces += (i ? ",\"" : "\"") + std::to_string(i) + "\":1";
    manyPieces += "}";
    const struct {
        const char* what;
        std::string body;
        bool ok;
        int code;
        std::string description;
        std::string results;  // the kept results as JSON
    } cases[] = {
        {"text", R"({"results":[{"b":1,"a":2},{"c":3}],"code":0,"description":""})", true, 0, "", R"([{"b":1,"a":2},{"c":3}])"},
        {"no results", R"({"code":0})", true, 0, "", "[]"},
        {"null results", R"({"results":null,"code":0})", true, 0, "", "[]"},
        {"code as text", R"({"results":[],"code":"10118","description":"没有说话"})", true, 10118, "没有说话", "[]"},
        {"an error drops the text", R"({"results":[{"x":1}],"code":-5,"description":"d"})", true, -5, "d", "[]"},
        {"not JSON", "<html>", false, 0, "", ""},
        {"not an object", "[1]", false, 0, "", ""},
        {"no code", R"({"results":[]})", false, 0, "", ""},
        {"code of another kind", R"({"code":[0]})", false, 0, "", ""},
        {"results not a list", R"({"results":{"a":1},"code":0})", false, 0, "", ""},
        {"a result not a dictionary", R"({"results":[{"a":1},"a"],"code":0})", false, 0, "", ""},
        {"too many results", R"({"code":0,"results":)" + manyResults + "}", false, 0, "", ""},
        {"too many pieces", R"({"code":0,"results":[)" + manyPieces + "]}", false, 0, "", ""},
    };
    // A missing or null list reads as empty, but a missing code fails the whole answer. The code
    // may come as text, so "10118" becomes 10118, and a nonzero code such as -5 still parses but
    // leaves the results empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = kits::Dictation::parseAnswer(c.body);
        ASSERT_EQ(answer.ok(), c.ok) << answer.error();
        if (!c.ok) {
            EXPECT_FALSE(answer.error().empty());
            continue;
        }
        EXPECT_EQ(answer->error.code, c.code);
        EXPECT_EQ(answer->error.description, c.description);
        EXPECT_EQ(Json(answer->results).dump(), c.results);
    }
}

TEST(DictationResults, TheFirstDictionarysPiecesInOrder) {
    const struct {
        const char* what;
        std::string results;
        std::string text;
    } cases[] = {
        {"pieces joined as they come", R"([{"b ":1," a":2}])", "b  a"},
        {"later dictionaries left out", R"([{"x":1},{"y":1}])", "x"},
        {"none", "[]", ""},
        {"first not a dictionary", R"(["x",{"y":1}])", ""},
        {"an empty dictionary", R"([{}])", ""},
    };
    for (const auto& c : cases) {
        const Json parsed = Json::parse(c.results);
        // Joins the keys of the first dictionary with nothing between them and ignores the values:
        // "b " and " a" become "b  a" with both spaces. When the first entry is of another kind
        // the text is empty; the second is not tried.
        EXPECT_EQ(kits::Dictation::firstResultText(std::vector<Json>(parsed.begin(), parsed.end())), c.text) << c.what;
    }
}

TEST(VoiceEndMarks, AreLeftOutWhereverTheyStand) {
    const struct {
        std::string text, filtered;
    } cases[] = {
        {"你好。", "你好"},
        {"今天，天气好！明天？", "今天天气好明天"},
        {"one, two. three?", "one two three"},
        {"a;b、c；d!", "abcd"},
        {"没有标点", "没有标点"},
        {"", ""},
        {"“引号”和…省略", "“引号”和…省略"},
    };
    // Spaces, quotes and the ellipsis stay. In UTF-8 the full-width marks take three bytes and
    // must be matched whole: 。 is E3 80 82 and “ is E2 80 9C, so a filter working byte by byte
    // would damage the quote.
    for (const auto& c : cases) EXPECT_EQ(kits::withoutVoiceEndMarks(c.text), c.filtered) << c.text;
}

}  // namespace
