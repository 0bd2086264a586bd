// The user report screen against the simulated service: the 25-unit limit, the report text
// the service receives, success and failure, empty reasons and a press while another
// screen hears the answer.
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "room/LMReportUserViewController.h"
#include "tests/room-pages/SidePageTestSupport.h"

#include <gtest/gtest.h>

namespace {

using side_page_test::SidePageTest;

// Fixture for the report screen, with helpers that open it for user 900002, type into it and read
// back what the simulated service recorded. The tests judge a submission by those records and by
// the navigation stack: success leaves one controller, failure keeps the page on top.
class ReportTest : public SidePageTest {
protected:
    std::shared_ptr<LMReportUserViewController> open() {
        auto page = std::make_shared<LMReportUserViewController>();
        page->setReportUserId("900002");
        page->setShouldShowTabBar(false);
        push(page);
        return page;
    }
    // A request is listed once it reaches the service, even while its answer is held back, and the
    // list grows over the whole test, so later counts include earlier presses.
    nlohmann::json reports() { return webRequests("client", "show/response.api.php"); }
    static std::string content(const nlohmann::json& record) {
        for (const auto& [key, value] : pairs(record["query"]))
            if (key == "content") return value;
        // Tells a request with no content parameter from one whose content is empty.
        return "<none>";
    }
    void type(LMReportUserViewController& page, const std::string& text) {
        // The page must have focused its text view by itself, since nothing taps it before typing.
        // The helper returns void because gtest's ASSERT macros need that.
        ASSERT_TRUE(page.inputTextView()->isFirstResponder());
        driver->typeText(text);
    }
};

TEST_F(ReportTest, ShowsBothIdsAndThePlaceholderUntilTyping) {
    auto page = open();
    EXPECT_NE(driver->findByText("违规房间ID:10001"), nullptr);
    EXPECT_NE(driver->findByText("违规用户ID:900002"), nullptr);
    EXPECT_NE(driver->findByText("举报理由"), nullptr);
    EXPECT_EQ(page->wordNumLabel()->text(), "25");
    widget_test::expectSnapshotWithContent(*driver, "report-placeholder");
    type(*page, "刷屏");
    EXPECT_EQ(driver->findByText("举报理由"), nullptr);
    // The label counts down what is left: 25 minus two typed characters gives 23.
    EXPECT_EQ(page->wordNumLabel()->text(), "23");
    widget_test::expectSnapshotWithContent(*driver, "report-typed");
}

TEST_F(ReportTest, LongTextIsCutToTwentyFiveUnitsWithoutSplittingAPair) {
    struct Case {
        std::string typed;
        std::string kept;
        const char* left;
    };
    const std::string forty(40, 'a');
    const std::string face = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // In the second case 24 units plus the two of the face make 26, so the cut would fall inside
    // the pair; the whole face goes, the "c" after it is not taken either, and 1 unit stays free.
    // In the third, 23 + 2 fills the 25 exactly and only the "e" is lost.
    const Case cases[] = {
        {forty, std::string(25, 'a'), "0"},
        {std::string(24, 'b') + face + "c", std::string(24, 'b'), "1"},
        {std::string(23, 'd') + face + "e", std::string(23, 'd') + face, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto page = open();
        // Pasted: one insertion.
        page->inputTextView()->insertText(c.typed);
        EXPECT_EQ(page->inputTextView()->displayedText(), c.kept);
        EXPECT_EQ(page->wordNumLabel()->text(), c.left);
        // Each case opens its own page, so the stack is brought back before the next one.
        popPage();
    }
}

TEST_F(ReportTest, ServiceReceivesTheReportAndSuccessReturnsToTheRoom) {
    auto page = open();
    type(*page, "发 广 告");
    page->submitButton()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    // Only the root controller is left once the page has been popped, and the success message is
    // still found after that.
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1; }));
    driver->advance(0.5);
    EXPECT_NE(driver->findByText("举报成功，如经核实，该用户将被禁言或禁播"), nullptr);
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    // Spaces are taken out of the reason only; the one between the user id and the reason belongs
    // to the fixed part of the text.
    EXPECT_EQ(content(sent[0]), "房间:10001,用户:900002 发广告");
}

// The answer goes to whichever screen is the account manager's delegate when it arrives;
// the screen holds nothing back waiting for it, so every press sends.
TEST_F(ReportTest, EveryPressSendsWhoeverHearsTheAnswer) {
    // Holds back the first answer only, which leaves time to change the delegate between the
    // request and its reply.
    script({{"route", "client/show/response.api.php"}, {"fault", "stall"}, {"count", 1}});
    auto page = open();
    type(*page, "刷屏");
    ASSERT_TRUE(driver->tap(*page->submitButton()));
    ASSERT_TRUE(waitFor([&] { return reports().size() == 1; }));
    struct OtherScreen : LMOMGWebClientDelegate {
        bool heard = false;
        void OnFeedBackResult(bool) override { heard = true; }
    } other;
    LMOMGWebClientManager::defaultWebClient().setDelegate(&other);
    webCommand("release");
    ASSERT_TRUE(waitFor([&] { return other.heard; }));
    // The page never heard the first answer, so it is still on the stack. It has to be the
    // delegate again for the second answer to pop it, which the last check waits for.
    LMOMGWebClientManager::defaultWebClient().setDelegate(page.get());
    driver->advance(3);
    const size_t sent = reports().size();  // the client may have tried the stalled one again
    ASSERT_TRUE(driver->tap(*page->submitButton()));
    ASSERT_TRUE(waitFor([&] { return reports().size() == sent + 1; }));
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1; }));
}

TEST_F(ReportTest, FailureKeepsTheScreenAndTheText) {
    // Makes the service answer the report with a failure.
    webCommand("feedback", {{"type", 0}});
    auto page = open();
    type(*page, "骂人");
    ASSERT_TRUE(driver->tap(*page->submitButton()));
    ASSERT_TRUE(waitFor([&] { return driver->findByText("提交失败，请重新提交！") != nullptr; }));
    EXPECT_EQ(nav->topViewController(), page.get());
    EXPECT_EQ(page->inputTextView()->displayedText(), "骂人");
    // Answered: the button sends again.
    driver->advance(3);
    ASSERT_TRUE(driver->tap(*page->submitButton()));
    // The first, failed report is counted too, so two records mean the second press was sent.
    ASSERT_TRUE(waitFor([&] { return reports().size() == 2; }));
}

TEST_F(ReportTest, EmptyReasonIsRefusedAndReturnInsertsNothing) {
    auto page = open();
    // The return key takes the same path as the button: it is refused with the same message, and
    // no line break ends up in the text.
    driver->pressReturn();
    EXPECT_EQ(page->inputTextView()->displayedText(), "");
    EXPECT_NE(driver->findByText("内容不能为空，请填写！"), nullptr);
    driver->advance(3);
    ASSERT_TRUE(driver->tap(*page->submitButton()));
    EXPECT_NE(driver->findByText("内容不能为空，请填写！"), nullptr);
    popPage();
    // Gives a wrongly sent request time to reach the service before the list is checked to be
    // empty.
    settle(0.3);
    EXPECT_TRUE(reports().empty());
}

// Only a reason with no characters at all is refused; spaces pass and are then taken out.
TEST_F(ReportTest, SpacesOnlyReasonIsSentEmpty) {
    auto page = open();
    type(*page, "   ");
    driver->pressReturn();
    // The spaces are removed from what is sent, not from the text on the screen.
    EXPECT_EQ(page->inputTextView()->displayedText(), "   ");
    ASSERT_TRUE(waitFor([&] { return reports().size() == 1; }));
    EXPECT_EQ(driver->findByText("内容不能为空，请填写！"), nullptr);
    // The space at the end is the separator after the user id; the three typed ones are gone.
    EXPECT_EQ(content(reports()[0]), "房间:10001,用户:900002 ");
}

TEST_F(ReportTest, ReturnKeySubmits) {
    auto page = open();
    type(*page, "abc");
    driver->pressReturn();
    EXPECT_EQ(page->inputTextView()->displayedText(), "abc");
    ASSERT_TRUE(waitFor([&] { return reports().size() == 1; }));
}

}  // namespace
