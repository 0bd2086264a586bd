// The egg game's rules page on the recording engine: the address loaded, the cover put up
// by every navigation and taken down by a finished load, kept by a failed one; back closes.
#include "room/web/LMAppInfoWebViewController.h"
#include "tests/app-shell/ShellTestSupport.h"

#include "platform/ui/webview/RecordingWebEngine.h"

#include <gtest/gtest.h>

namespace {

// Opens the rules page over a root screen with a recording engine in place of a real one. No load
// runs by itself: each test plays the engine's part through navigate, finishLoad and failLoad,
// then looks at the page's cover.
class RulesPageTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Must come before the page is pushed, so that the page's web view gets a recording
        // engine, which newest() then returns.
        ui::RecordingWebEngine::install();
        root = std::make_shared<shell_test::CountingScreen>("root");
        nav = std::make_shared<LMNavigationController>(root);
        window->setRootViewController(nav);
        driver->settle();
        page = std::make_shared<LMAppInfoWebViewController>();
        page->setUrl("http://rules.test/egg.html");
        page->setShouldShowTabBar(false);
        nav->pushViewController(page, true);
        driver->advance(0.5);
        engine = ui::RecordingWebEngine::newest();
    }
    void TearDown() override {
        page.reset();
        nav.reset();
        // The factory is static and outlives the fixture, so it is cleared here to keep the
        // recording engine out of later tests.
        ui::WebView::setEngineFactory({});
        ShellTest::TearDown();
    }
    ui::View* cover() { return page->view().viewWithTag(LMAppInfoWebViewController::kLoadingCoverTag); }
    // Counts the direct subviews with the cover's tag, because cover() yields one view and could
    // not tell one cover from two stacked.
    int covers() {
        int n = 0;
        for (const auto& sub : page->view().subviews()) n += sub->tag() == LMAppInfoWebViewController::kLoadingCoverTag;
        return n;
    }

    std::shared_ptr<shell_test::CountingScreen> root;
    std::shared_ptr<LMNavigationController> nav;
    std::shared_ptr<LMAppInfoWebViewController> page;
    // Not owned; use it only while the page is open.
    ui::RecordingWebEngine* engine = nullptr;
};

TEST_F(RulesPageTest, LoadsTheAddressUnderACoverThatGoesWhenLoaded) {
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->requests().size(), 1u);
    EXPECT_EQ(engine->requests()[0].url, "http://rules.test/egg.html");
    EXPECT_NE(driver->findByText("砸金蛋游戏规则"), nullptr);
    EXPECT_EQ(page->webView()->frame(), ui::Rect(0, 0, 320, 416));
    // Opening the page only recorded a request; this navigation is what brings up the cover.
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/egg.html"}, ui::WebNavigationType::Other));
    ASSERT_NE(cover(), nullptr);
    EXPECT_EQ(cover()->frame(), ui::Rect(0, 0, 320, 416));
    EXPECT_NE(driver->find<ui::ActivityIndicatorView>(), nullptr);
    ASSERT_TRUE(engine->finishLoad());
    EXPECT_EQ(cover(), nullptr);
}

TEST_F(RulesPageTest, FailedLoadKeepsTheCoverAndBackStillCloses) {
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/egg.html"}, ui::WebNavigationType::Other));
    ASSERT_TRUE(engine->failLoad(-1004));
    EXPECT_NE(cover(), nullptr);
    nav->popViewControllerAnimated(true);
    driver->advance(0.5);
    // Only the root screen is left.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(RulesPageTest, LinkReplacesTheCoverAndItsLoadRemovesIt) {
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/egg.html"}, ui::WebNavigationType::Other));
    ASSERT_TRUE(engine->finishLoad());
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/more.html"}));
    // A second navigation with no finished load between: the count must stay at 1, not reach 2.
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/most.html"}));
    EXPECT_EQ(covers(), 1);
    ASSERT_TRUE(engine->finishLoad());
    EXPECT_EQ(covers(), 0);
}

TEST_F(RulesPageTest, ReloadStopsALoadInProgress) {
    ASSERT_TRUE(engine->navigate({.url = "http://rules.test/egg.html"}, ui::WebNavigationType::Other));
    // Taken as a baseline, so stops made earlier do not matter.
    const int stops = engine->stopCount();
    page->loadWebData();
    EXPECT_EQ(engine->stopCount(), stops + 1);
    // One request from opening the page and one from the reload; navigate adds none.
    EXPECT_EQ(engine->requests().size(), 2u);
}

}  // namespace
