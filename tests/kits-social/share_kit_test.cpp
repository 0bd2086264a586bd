// The share kit: platforms and their names, own targets, the sheet and its taps, and
// shares posted to the simulated share service.
#include "platform/kits/ShareKit.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace {

// Checks the share kit from its lists of names through the sheet to the form that reaches the
// simulated service. Answer records what a completion reports; its closure holds a pointer to the
// Answer, which must therefore outlive the share. A tap on a platform posts a request and is
// answered later, so those tests wait on the call count, while a tap on an own target runs its
// handler at once. The tests work on one shared kit, which the fixture resets before and after
// each.
struct Answer {
    int calls = 0;
    bool shared = false;
    std::string error;
    kits::ShareKit::Completion completion() {
        return [this](bool ok, const std::string& reason) {
            ++calls;
            shared = ok;
            error = reason;
        };
    }
};

class ShareKitTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The kit outlives a single test, so targets or a sheet left by an earlier one have to go
        // before the key and service root are set.
        kit.reset();
        kit.setAppKey("3404e6be2c29270ffecad29d");
        kit.setServiceRoot(root("share"));
    }
    void TearDown() override {
        // The kit is reset while the fixture's services are still up, in the reverse order of
        // SetUp.
        kit.reset();
        ServicesTest::TearDown();
    }
    kits::ShareKit& kit = kits::ShareKit::shared();
};

TEST_F(ShareKitTest, PlatformsHaveNames) {
    EXPECT_EQ(kits::ShareKit::platforms().size(), 8u);
    for (const auto& platform : kits::ShareKit::platforms())
        EXPECT_TRUE(kits::ShareKit::displayNameOf(platform)) << platform;
    EXPECT_EQ(kits::ShareKit::displayNameOf("wxtimeline"), "微信朋友圈");
    EXPECT_EQ(kits::ShareKit::displayNameOf("myspace"), std::nullopt);
}

TEST_F(ShareKitTest, OwnTargetsNeedATextName) {
    // The name is a Json value so that the table can also pass a number, null and an object, which
    // must come back as errors with a text rather than be converted.
    const struct {
        const char* what;
        foundation::Json name;
        bool ok;
    } cases[] = {{"a text", "faceb", true},
                 {"an empty text", "", false},
                 {"a number", 7, false},
                 {"null", nullptr, false},
                 {"an object", foundation::Json::object(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = kit.registerTarget(c.name, "facebook", "small", "large", {});
        EXPECT_EQ(outcome.ok(), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(outcome.error().empty());
        }
    }
    ASSERT_TRUE(kit.target("faceb"));
    // The first argument is the key for lookup and the second the name shown; an unknown key gives
    // a null pointer.
    EXPECT_EQ(kit.target("faceb")->displayName, "facebook");
    EXPECT_EQ(kit.target("nothing"), nullptr);
}

TEST_F(ShareKitTest, TappingAnOwnTargetHandsItThePresenter) {
    int presenter = 5;
    std::vector<int*> given;
    // The any_cast needs the exact type stored: presentSheet is given an int*, so a cast to
    // another type would throw.
    ASSERT_TRUE(kit.registerTarget("savephoto", "保存相册", "savephoto", "savephoto",
                                   [&](const std::any& who) { given.push_back(std::any_cast<int*>(who)); }));
    kit.presentSheet(&presenter, {.text = "t"}, {"qzone", "savephoto", "myspace"});
    ASSERT_TRUE(kit.sheet());
    // Entries that are neither a platform nor a target are left out.
    EXPECT_EQ(kit.sheet()->entries, (std::vector<std::string>{"qzone", "savephoto"}));
    // A platform that is not on this sheet is refused and the sheet stays up, as the next tap
    // shows.
    EXPECT_FALSE(kit.tapTarget("twitter"));
    ASSERT_TRUE(kit.tapTarget("savephoto"));
    EXPECT_EQ(given, std::vector<int*>{&presenter});
    EXPECT_FALSE(kit.sheet());
    // The accepted tap closed the sheet, so the same target can't be tapped twice.
    EXPECT_FALSE(kit.tapTarget("savephoto"));
    EXPECT_TRUE(webRequests("share").empty());
}

TEST_F(ShareKitTest, APlatformTapPostsTheRecord) {
    Answer answer;
    // The four picture bytes travel as hex text, 89504e47, and the message type 2 as the string
    // "2".
    kit.presentSheet(std::any(), {.text = "靓照 #Lumora", .picture = {0x89, 0x50, 0x4e, 0x47}, .wxMessageType = 2},
                     {"wxsession", "qzone"}, answer.completion());
    ASSERT_TRUE(kit.tapTarget("wxsession"));
    ASSERT_TRUE(waitUntil([&] { return answer.calls > 0; }));
    EXPECT_TRUE(answer.shared) << answer.error;
    auto records = webRequests("share", "share");
    ASSERT_EQ(records.size(), 1u);
    const nlohmann::json form = records[0]["form"];
    // The form is an array of pairs, so this comparison fixes the order of the fields as well as
    // their values.
    EXPECT_EQ(form, nlohmann::json::parse(R"([["appkey","34396068ed311d39f448d353"],["platform","wxsession"],)"
                                          R"(["text","靓照 #Lumora"],["picture","89504e47"],["wxtype","2"]])"));
}

TEST_F(ShareKitTest, RefusedAndBrokenAnswers) {
    // A reason in the service's JSON is passed on word for word, while an HTTP failure and a body
    // that can't be parsed get texts from the kit.
    const struct {
        const char* what;
        nlohmann::json script;
        std::string error;
    } cases[] = {
        {"refused",
         {{"route", "share/share"},
          {"body", R"({"code": 400, "reason": "too long"})"},
          {"type", "json"},
          {"charset", "utf-8"}},
         "too long"},
        {"server error", {{"route", "share/share"}, {"fault", "500"}}, "status 500"},
        {"not JSON",
         {{"route", "share/share"}, {"body", "<html/>"}, {"type", "text"}, {"charset", "utf-8"}},
         "malformed answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.script);
        // A fresh Answer for each case starts its count at zero; otherwise the wait would end on
        // the previous call.
        Answer answer;
        kit.share("qzone", {.text = "x"}, answer.completion());
        ASSERT_TRUE(waitUntil([&] { return answer.calls > 0; }));
        EXPECT_FALSE(answer.shared);
        EXPECT_EQ(answer.error, c.error);
    }
    // Nothing leaves for an unknown platform or without a service.
    Answer unknown;
    // This share is made while the service root is still set, so it fails for its platform name
    // alone.
    kit.share("myspace", {.text = "x"}, unknown.completion());
    kit.setServiceRoot("");
    Answer offline;
    kit.share("qzone", {.text = "x"}, offline.completion());
    ASSERT_TRUE(waitUntil([&] { return unknown.calls > 0 && offline.calls > 0; }));
    EXPECT_FALSE(unknown.shared);
    EXPECT_FALSE(offline.shared);
    // The three requests are those of the table; the two shares after it added none.
    EXPECT_EQ(webRequests("share").size(), 3u);
}

}  // namespace
