// The rules page on the real engine with a page of the simulated service: the cover while
// it loads and gone after, kept by a page that cannot load; back closes.
#include "room/web/LMAppInfoWebViewController.h"
#include "tests/room-pages/SidePageTestSupport.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class RulesPageWebKitTest : public side_page_test::SidePageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
        ui::WebView::setEngineFactory({});
        SidePageTest::SetUp();
    }
    std::shared_ptr<LMAppInfoWebViewController> open(const std::string& url) {
        auto page = std::make_shared<LMAppInfoWebViewController>();
        page->setUrl(url);
        page->setShouldShowTabBar(false);
        nav->pushViewController(page, true);
        driver->advance(0.5);
        return page;
    }
    static bool covered(LMAppInfoWebViewController& page) {
        return page.view().viewWithTag(LMAppInfoWebViewController::kLoadingCoverTag) != nullptr;
    }
};

TEST_F(RulesPageWebKitTest, CoverWhileLoadingGoneAfterAndKeptOnFailure) {
    auto page = open(root("main") + "page.html?title=EggRules&color=%23ffe08a");
    ASSERT_TRUE(waitFor([&] { return covered(*page); }));
    widget_test::expectSnapshotWithContent(*driver, "rules-loading");
    ASSERT_TRUE(waitFor([&] { return !covered(*page) && !page->webView()->isLoading(); }));
    waitFor([] { return false; }, 0.5);
    widget_test::expectSnapshotWithContent(*driver, "rules-loaded");
    nav->popViewControllerAnimated(true);
    driver->advance(0.5);

    // A port of no well-known service (WebKit refuses those before asking).
    const lumora::testing::RefusingPort closed;
    auto failing = open("http://127.0.0.1:" + std::to_string(closed.port()) + "/rules.html");
    waitFor([&] { return covered(*failing) && !failing->webView()->isLoading(); });
    EXPECT_TRUE(covered(*failing));
    EXPECT_FALSE(failing->webView()->isLoading());
    waitFor([] { return false; }, 0.3);
    EXPECT_TRUE(covered(*failing));
    // The back item still closes the page.
    auto back = failing->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back);
    auto* backButton = dynamic_cast<ui::Button*>(back->customView().get());
    ASSERT_NE(backButton, nullptr);
    ASSERT_TRUE(driver->tap(*backButton));
    driver->advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
