// Every page the application opens in its web view, as the simulated service serves it,
// loads in real WebKit and shows: the terms, the activities of the home screen's banner,
// the backpack, the egg game's rules and the web recharge's order page; every address the
// page itself loads (its pictures) is answered by the service.
#include "tests/account-recharge/RechargeTestSupport.h"

#include "account/purse/LMRechargeWebViewController.h"
#include "account/purse/MYWebViewController.h"
#include "platform/foundation/Encoding.h"
#include "room/web/LMBreakEggViewController.h"
#include "tests/support/TestDisplay.h"

#include <set>

namespace {

using namespace recharge_test;

class WorldPagesTest : public ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
        ui::WebView::setEngineFactory({});  // WebKit
        launch();
        logIn();
    }
    void TearDown() override {
        if (driver) {
            stack()->popToRootViewControllerAnimated(false);
            driver->advance(1);
        }
        settle(0.05);
        ScreenServiceTest::TearDown();
    }

    // The web view shows the page: its picture has more than a few colours.
    void expectShown(ui::WebView& web, const std::string& name) {
        const auto colours = [](const ui::Image& image) {
            std::set<uint32_t> seen;
            for (int y = 0; y < image.pixelHeight(); y += 2)
                for (int x = 0; x < image.pixelWidth(); x += 2) seen.insert(image.pixel(x, y));
            return seen.size();
        };
        EXPECT_TRUE(waitUntil(
            [&] {
                driver->settle();
                return web.picture() && colours(*web.picture()) > 4;
            },
            15))
            << name << ": no picture of the page";
        widget_test::expectSnapshotWithContent(*driver, "world-page-" + name);
    }
    // Every request the service took since `from` was answered (no 404, no 500).
    void expectAllAnswered(size_t from, const std::string& name) {
        const json requests = webRequests();
        for (size_t i = from; i < requests.size(); ++i)
            EXPECT_LT(requests[i].value("status", 0), 400) << name << ": " << requests[i].value("rawPath", "");
    }
};

TEST_F(WorldPagesTest, EveryPageTheApplicationOpensLoads) {
    // The banner's activities, as the home screen got them.
    const foundation::HttpResponse list = foundation::HttpClient::shared().sendSynchronously(
        {.url = root("staticFiles") + "xml/client_event_12.json"});
    ASSERT_EQ(list.status, 200);
    std::vector<std::pair<std::string, std::string>> pages = {
        {"terms", root("passport") + "tk.php?con=2"},
        {"backpack", root("backpack") + "mobile.php"},
        {"egg-rules", root("roomWeb") + LMBreakEggViewController::kRulesPath},
    };
    const auto text = foundation::decodeText(list.body, foundation::TextEncoding::Gb18030);
    ASSERT_TRUE(text.ok()) << text.message();
    const json activities = json::parse(text.text);
    for (const json& activity : activities)
        pages.push_back({"activity-" + std::to_string(activity.value("id", 0)), activity.value("url", "")});
    for (const auto& [name, url] : pages) {
        SCOPED_TRACE(name);
        const size_t before = webRequests().size();
        LMViewUitily::defaultUitily().enterWebViewWithTitle(name, url, ui::Rect(0, 0, 320, 416));
        driver->advance(0.5);
        auto* screen = dynamic_cast<MYWebViewController*>(top());
        ASSERT_TRUE(screen);
        EXPECT_TRUE(waitUntil([&] { return !has(*screen, MYWebViewController::kLoadingCoverTag); }, 15)) << "not loaded";
        expectShown(*screen->webView(), name);
        settle(0.5);  // the page's own pictures
        expectAllAnswered(before, name);
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(1);
    }

    // The web recharge: the signed order posted, its page with the result links.
    auto product = LMInAppPurchaseManager::channelCatalogue().at(0);
    product->setCurrentPayType(2);
    const size_t before = webRequests().size();
    auto recharge = push(std::make_shared<LMRechargeWebViewController>(product));
    ASSERT_TRUE(waitUntil([&] { return !webRequests("recharge", "apppay.php").empty(); }, 15));
    EXPECT_EQ(webRequests("recharge", "apppay.php").back()["signatureValid"], true);
    expectShown(*recharge->webView(), "recharge");
    expectAllAnswered(before, "recharge");
}

}  // namespace
