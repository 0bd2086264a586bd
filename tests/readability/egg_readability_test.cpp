// The golden-egg game reads as a person sees it: its balance lines, the begin board and the
// reward caption over the game's own background.
#include "tests/readability/ReadabilitySupport.h"
#include "tests/room-pages/SidePageTestSupport.h"

#include "room/web/LMBreakEggViewController.h"
#include "platform/ui/webview/RecordingWebEngine.h"

namespace {

using readability_test::expectReadable;

class EggReadability : public side_page_test::SidePageTest {
protected:
    void SetUp() override {
        SidePageTest::SetUp();
        ui::RecordingWebEngine::install();
    }
    void TearDown() override {
        page.reset();
        SidePageTest::TearDown();
        ui::WebView::setEngineFactory({});
    }
    std::shared_ptr<LMBreakEggViewController> page;
};

TEST_F(EggReadability, BeginBoardAndCaption) {
    webCommand("eggRound", {{"state", {{"eggid", 0}, {"stat", 1}, {"price", "100"}, {"paycash", 0}, {"maxegg", 10}}},
                            {"smashes", nlohmann::json::array()},
                            {"cashout", nlohmann::json::object()}});
    page = std::make_shared<LMBreakEggViewController>();
    page->setShouldShowTabBar(false);
    push(page);
    ASSERT_TRUE(waitFor([&] { return page->view().viewWithTag(LMBreakEggViewController::kCoverTag) == nullptr; }));
    expectReadable(*driver, "egg-game");
}

}  // namespace
