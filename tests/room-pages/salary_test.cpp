// The room salary page against the simulated service: the six figures, the claim button
// for each record (its title readable on its picture), a granted and a refused claim, a
// service that does not answer.
#include "room/LMRoomSalaryViewController.h"
#include "tests/room-pages/SidePageTestSupport.h"
#include "tests/support/ViewChecks.h"

#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

namespace {

using side_page_test::SidePageTest;

// The pay-check route of the "client" role: the page's query and its claim.
constexpr const char* kPayChecksPath = "chat/paychecks_v_3_xml.php";

class SalaryTest : public SidePageTest {
protected:
    std::shared_ptr<LMRoomSalaryViewController> open() {
        auto page = std::make_shared<LMRoomSalaryViewController>();
        page->setRoomId("10001");
        page->setUserId("900001");
        page->setShouldShowTabBar(false);
        push(page);
        return page;
    }
    static bool loading(LMRoomSalaryViewController& page) {
        return page.view().viewWithTag(LMBaseViewController::kLoadingTag) != nullptr;
    }
    static std::string buttonTitle(LMRoomSalaryViewController& page) {
        return page.payButton() ? page.payButton()->displayedTitle() : "";
    }
    // The page's texts read on what is drawn under them: the claim button's white title on its
    // picture among the rest.
    void expectReadable(const std::string& state) {
        driver->advance(1);
        const auto found = lumora::checks::checkContrast(driver->window());
        EXPECT_TRUE(found.empty()) << state << ":\n" << lumora::checks::describe(found);
    }
    std::vector<std::string> figures(LMRoomSalaryViewController& page) {
        std::vector<std::string> out;
        for (int i = 0; i < LMRoomSalaryViewController::kRowCount; ++i) out.push_back(page.valueLabel(i)->text());
        return out;
    }
};

TEST_F(SalaryTest, SixFiguresArriveAndAClaimTurnsTheButtonToClaimed) {
    // Each answer is held until the cover has been seen: one taken in while the page opens or
    // the tap ends would take the cover down before it is looked at.
    const auto holdNextAnswer = [&] { webCommand("script", {{"route", std::string("client/") + kPayChecksPath}, {"delay", 60}}); };
    const auto releaseHeld = [&](size_t requests) {
        ASSERT_TRUE(waitFor([&] { return webRequests("client", kPayChecksPath).size() == requests; }));
        webCommand("release");
    };
    holdNextAnswer();
    auto page = open();
    EXPECT_TRUE(loading(*page));
    EXPECT_NE(driver->findByText("领工资"), nullptr);
    ASSERT_NO_FATAL_FAILURE(releaseHeld(1));
    ASSERT_TRUE(waitFor([&] { return page->payButton() != nullptr; }));
    EXPECT_FALSE(loading(*page));
    EXPECT_EQ(figures(*page), (std::vector<std::string>{"1000Zu", "300Zu", "20Zu", "10Zu", "6小时", "2小时"}));
    EXPECT_EQ(buttonTitle(*page), "领取工资");
    EXPECT_TRUE(page->payButton()->isEnabled());
    widget_test::expectSnapshotWithContent(*driver, "salary-claimable");
    expectReadable("claimable");

    const auto query = webRequests("client", kPayChecksPath);
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(pairs(query[0]["query"]), (std::vector<std::pair<std::string, std::string>>{{"hall", "10001"}, {"user", "900001"}}));

    holdNextAnswer();
    ASSERT_TRUE(driver->tap(*page->payButton()));
    EXPECT_TRUE(loading(*page));
    ASSERT_NO_FATAL_FAILURE(releaseHeld(2));
    ASSERT_TRUE(waitFor([&] { return driver->visibleAlert() != nullptr; }));
    EXPECT_FALSE(loading(*page));
    EXPECT_EQ(driver->visibleAlert()->message(), "您已经成功领取工资＋10Zu");
    EXPECT_EQ(buttonTitle(*page), "已领取");
    EXPECT_FALSE(page->payButton()->isEnabled());
    const auto claims = webRequests("client", kPayChecksPath);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(pairs(claims[1]["query"]),
              (std::vector<std::pair<std::string, std::string>>{{"hid", "10001"}, {"uid", "900001"}, {"recive", "1"}}));
    driver->advance(0.5);  // the alert in: a tap reaches it once it shows
    EXPECT_TRUE(driver->tapAlertButton("确定"));
    EXPECT_EQ(driver->visibleAlert(), nullptr);
    widget_test::expectSnapshotWithContent(*driver, "salary-claimed");
    expectReadable("claimed");
}

TEST_F(SalaryTest, RefusedClaimShowsTheMessageAndKeepsTheButton) {
    webCommand("payChecks", {{"claim", {{"recode", "0"}, {"msg", "今日已领取过"}}}});
    auto page = open();
    ASSERT_TRUE(waitFor([&] { return page->payButton() != nullptr; }));
    ASSERT_TRUE(driver->tap(*page->payButton()));
    ASSERT_TRUE(waitFor([&] { return !loading(*page); }));
    EXPECT_NE(driver->findByText("今日已领取过"), nullptr);
    EXPECT_EQ(driver->visibleAlert(), nullptr);
    EXPECT_EQ(buttonTitle(*page), "领取工资");
    EXPECT_TRUE(page->payButton()->isEnabled());
}

TEST_F(SalaryTest, ButtonFollowsTheRecord) {
    struct Case {
        const char* isWage;
        const char* isReceive;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {"0", "0", "无工资", false}, {"0", "1", "无工资", false}, {"1", "0", "领取工资", true}, {"1", "1", "以领取", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.isWage) + "/" + c.isReceive);
        webCommand("payChecks", {{"record", {{"is_wage", c.isWage}, {"is_receive", c.isReceive}, {"today_online", ""}}}});
        auto page = open();
        ASSERT_TRUE(waitFor([&] { return page->payButton() != nullptr; }));
        EXPECT_EQ(buttonTitle(*page), c.title);
        EXPECT_EQ(page->payButton()->isEnabled(), c.enabled);
        EXPECT_EQ(page->valueLabel(5)->text(), "0小时");
        if (!c.enabled) widget_test::expectSnapshotWithContent(*driver, std::string("salary-") + c.isWage + c.isReceive);
        expectReadable(c.title);
        popPage();
    }
}

TEST_F(SalaryTest, ReplyWithoutRecordOffersNoClaim) {
    webCommand("payChecks", {{"wage", false}});
    auto page = open();
    ASSERT_TRUE(waitFor([&] { return !loading(*page); }));
    EXPECT_EQ(page->payButton(), nullptr);
    EXPECT_EQ(page->valueLabel(0)->text(), "0Zu");
}

TEST_F(SalaryTest, StoppedServiceRemovesTheOverlayWithATip) {
    nlohmann::json dead = config();
    dead["roots"]["client"] = "http://127.0.0.1:1/client/";
    writeConfig(dead);
    // A refused connection may be answered before the push has finished.
    auto page = open();
    ASSERT_TRUE(waitFor([&] { return !loading(*page); }));
    EXPECT_EQ(page->payButton(), nullptr);
    EXPECT_EQ(page->valueLabel(0)->text(), "");
    // The back button still leaves.
    popPage();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(SalaryTest, ClosedPageHearsNoLateReply) {
    auto page = open();
    popPage();
    std::weak_ptr<LMRoomSalaryViewController> gone = page;
    page.reset();
    EXPECT_EQ(LMOtherWebClientManager::defaultWebClient().delegate(), nullptr);
    settle(0.5);
    EXPECT_TRUE(gone.expired());
}

}  // namespace
