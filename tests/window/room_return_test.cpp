// Coming back to a room from the screens it opens: after the backpack's web page and the
// recharge centre reached from that page's link, the watched microphone's picture goes on
// moving in the window; after a purchase through the gift panel's own coin button, bought
// on the store's sheet, the panel shows the new balance.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/MYWebViewController.h"
#include "app/LMStoreSheetPresenter.h"
#include "platform/foundation/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/webview/WebView.h"
#include "room/LMNewMediaViewController.h"
#include "room/LMShowVideoView.h"
#include "room/LMUserListCell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace {

using namespace window_test;

class RoomReturnWindowTest : public WindowAppTest {
protected:
    bool clickLabelled(const std::string& label) {
        ui::View* view = findByAccessibilityLabel(window(), label);
        return view && click(*view);
    }
    // The navigation bar's back button.
    bool back() {
        ui::NavigationBar* bar = find<ui::NavigationBar>(window());
        ui::View* button = bar ? findLast(*bar, [](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && frameInWindow(v).minX() < 80;
        }) : nullptr;
        if (!button) return false;
        click(centreInWindow(*button));
        pass(1);
        return true;
    }
    // Where the page's element with the id lies in the window (null when the page has none).
    std::optional<ui::Point> elementInWindow(ui::WebView& web, const std::string& id) {
        // Shared with the answer, which may come after the wait gave up.
        auto answer = std::make_shared<std::optional<std::string>>();
        auto done = std::make_shared<bool>(false);
        web.evaluateJavaScript("(function(){var e=document.getElementById('" + id +
                                   "');if(!e)return '';var r=e.getBoundingClientRect();"
                                   "return JSON.stringify({x:r.left+r.width/2,y:r.top+r.height/2});})()",
                               [answer, done](std::optional<std::string> result, std::string) {
                                   *answer = std::move(result);
                                   *done = true;
                               });
        waitFor([&] { return *done; }, 10);
        if (!*answer || (*answer)->empty()) return std::nullopt;
        const auto at = nlohmann::json::parse(**answer, nullptr, false);
        if (!at.is_object()) return std::nullopt;
        const ui::Rect area = frameInWindow(web);
        return ui::Point{area.minX() + at.value("x", 0.0), area.minY() + at.value("y", 0.0)};
    }
    // The watched microphone's picture, as its view shows it in the window, changes three
    // times running (the stream's clock runs on).
    bool videoMoves(LMNewMediaViewController& room, const std::string& name) {
        LMShowVideoView* video = watchedVideo(room);
        if (!video) return false;
        bool moving = true;
        for (int change = 0; change < 3 && moving; ++change) {
            const ui::ImagePtr before = video->presentedImage();
            moving = before && waitFor([&] {
                const ui::ImagePtr now = video->presentedImage();
                return now && differingShare(*before, *now, 8) > 0;
            }, 10);
        }
        writePicture(shownPicture(), "window-room-return", name);
        return moving;
    }
};

TEST_F(RoomReturnWindowTest, TheVideoMovesOnAfterTheBackpackAndTheRechargeCentre) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room) << "no picture in the anchor's room";
    ASSERT_TRUE(videoMoves(*room, "1-room")) << "the picture does not move before the round trip";

    ASSERT_TRUE(clickLabelled("tab 103"));
    pass(1);
    ASSERT_TRUE(clickLabelled("背包"));
    pass(1);
    auto* page = dynamic_cast<MYWebViewController*>(top());
    ASSERT_TRUE(page) << "the backpack did not open";
    ui::WebView* web = page->webView().get();
    ASSERT_TRUE(waitFor([&] {
        return web->picture() && !web->isLoading() && !findByTag(page->view(), MYWebViewController::kLoadingCoverTag);
    }, 30)) << "the backpack's page did not load";
    const std::optional<ui::Point> link = elementInWindow(*web, "recharge");
    ASSERT_TRUE(link) << "the page has no 去充值";
    waitUncovered(*link);
    click(*link);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<LMRechargeViewController*>(top()) != nullptr; }, 10))
        << "去充值 did not open the recharge centre";
    pass(1);
    writePicture(shownPicture(), "window-room-return", "2-recharge");

    ASSERT_TRUE(back());
    ASSERT_TRUE(waitFor([&] { return top() == page; }, 5)) << "not back on the backpack";
    ASSERT_TRUE(back());
    ASSERT_TRUE(waitFor([&] { return top() == room; }, 5)) << "not back in the room";
    EXPECT_TRUE(videoMoves(*room, "3-back-in-room")) << "the picture stands still after the round trip";
}

TEST_F(RoomReturnWindowTest, TheGiftPanelShowsTheBalanceBoughtThroughItsCoinButton) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room);
    // The panel, from another user's card in the list of everybody.
    ASSERT_TRUE(clickLabelled("tab 102"));
    pass(1);
    ui::View* everybody = findLast(window(), [](const ui::View& v) {
        return v.displayedTitle().rfind("全部", 0) == 0 || v.displayedText().rfind("全部", 0) == 0;
    });
    ASSERT_TRUE(everybody);
    click(centreInWindow(*everybody));
    pass(1);
    // The card of someone else: the list follows the room's arrivals, so under load I may be
    // any of its rows, and my own card has no gift button. Cells are found again for each
    // click, as a notice reloads the list.
    auto cardGift = [&]() -> ui::View* {
        ui::View* button = findByAccessibilityLabel(window(), "card gift");
        return button && isShown(*button) ? button : nullptr;
    };
    ASSERT_GT(findAll<LMUserListCell>(window()).size(), 1u);
    for (size_t row = 1; row < 4 && !cardGift(); ++row) {
        auto cells = findAll<LMUserListCell>(window());
        if (row >= cells.size()) break;
        click(*cells[row]);
        waitFor([&] { return cardGift() != nullptr; }, 3);
    }
    ASSERT_TRUE(cardGift()) << "no card with a gift button";
    ASSERT_TRUE(click(*cardGift()));
    pass(1);
    ASSERT_TRUE(room->giftView() && isShown(*room->giftView())) << "no gift panel";
    auto balance = [] {
        auto me = LMWebClientManager::defaultWebClient().currentUserItem();
        return me ? me->userBalance() : -1;
    };
    const int64_t before = balance();
    ASSERT_EQ(room->balanceLabel()->text(), "余额:" + std::to_string(before) + " Zu");

    // Its coin button, the first package bought, back.
    ASSERT_TRUE(clickLabelled("recharge"));
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<LMRechargeViewController*>(top()) != nullptr; }, 10));
    pass(1);  // it slides in
    // The package's cell as the list shows it now: each answer with the products reloads
    // the list, which makes new cells.
    auto packageCell = [&]() -> ui::View* {
        for (ui::TableViewCell* cell : findAll<ui::TableViewCell>(window()))
            if (findByText(*cell, "礼包1")) return cell;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return packageCell() != nullptr; }, 10)) << "no packages in the recharge centre";
    // The store asks on its sheet first; its buy button, clicked.
    auto storeBuyButton = [&]() -> ui::View* {
        auto* sheet = dynamic_cast<ui::ActionSheet*>(findByTag(window(), LMStoreSheetPresenter::kSheetTag));
        return sheet && sheet->isVisible() ? sheet->buttonAtIndex(LMStoreSheetPresenter::kBuyButtonIndex) : nullptr;
    };
    // A click that shows no sign of a purchase is given once more, after the list's
    // requests have been answered.
    bool credited = false;
    for (int attempt = 0; attempt < 2 && !credited; ++attempt) {
        waitFor([] { return foundation::HttpClient::shared().pendingCount() == 0; }, 5);
        ui::View* package = packageCell();
        ASSERT_TRUE(package) << "no packages in the recharge centre";
        ASSERT_TRUE(click(*package)) << "a click on the package lands elsewhere";
        // The cover or the sheet: the purchase is under way.
        const bool started = waitFor([&] {
            return storeBuyButton() != nullptr || findByTag(window(), LMBaseViewController::kLoadingTag) != nullptr;
        }, 0.5);
        const bool asked = started && waitFor([&] { return storeBuyButton() != nullptr; }, 10);
        if (asked) {
            pass(0.5);  // it slides in
            writePicture(shownPicture(), "window-room-return", "4-store-sheet");
            ASSERT_TRUE(click(*storeBuyButton())) << "a click on the sheet's buy button lands elsewhere";
        }
        // The credit comes with answers in real time; each wait lets the virtual clock run on
        // again, for what the application times after them.
        for (int wait = 0; asked && wait < 4 && !credited; ++wait)
            credited = waitFor([&] { return balance() > before; }, 10);
        if (!asked) {
            writePicture(shownPicture(), "window-room-return", "4-no-purchase-started");
            std::printf("no purchase started by click %d\n", attempt + 1);
        }
    }
    writePicture(shownPicture(), "window-room-return", "4-bought");
    ASSERT_TRUE(credited) << "the purchase did not credit the balance; the push server's records: "
                          << peers().received("push").dump();
    pass(1);
    ASSERT_TRUE(back());
    ASSERT_TRUE(waitFor([&] { return top() == room; }, 5)) << "not back in the room";
    pass(1);
    const ui::ImagePtr shown = shownPicture();
    writePicture(shown, "window-room-return", "5-gift-panel");
    ASSERT_TRUE(room->giftView() && isShown(*room->giftView())) << "the panel closed";
    EXPECT_EQ(room->balanceLabel()->text(), "余额:" + std::to_string(balance()) + " Zu");
    EXPECT_TRUE(isShown(*room->balanceLabel()) && drawnWhereTheTreeSays(*shown, *room->balanceLabel()))
        << "the balance line is not drawn as it reads";
}

}  // namespace
