// The purse with the real account manager against the simulated pay service and gateway:
// record pages of ten as the user drags past the end, the footer while a page is asked,
// the last page, the 5-point edge, a drag that cannot send, the saved records when nobody
// is logged in, the balance and the recharge button, and a store pack bought with its price.
#include "RechargeTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/purse/LMPurchaseListCell.h"
#include "account/purse/LMRechargeViewController.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gmock/gmock.h>

namespace {

using namespace recharge_test;

// Each test launches, logs in when it needs a member, sets up the service's records and only then
// opens the purse, since opening asks for the first page. The helpers work on the fixture's screen
// and table, so both must be set before a drag or a wait.
class PurseTest : public ScreenServiceTest {
protected:
    // Sets the table but only returns the screen: the local variable hides the member of the same
    // name. A test must assign the result to `screen` before calling waitForPages, which reads the
    // member.
    std::shared_ptr<LMMyPurseViewController> open() {
        auto screen = push(std::make_shared<LMMyPurseViewController>());
        table = screen->tableView().get();
        return screen;
    }
    // Counts requests that reached the service, not pages shown, so a request answered with an
    // error counts as well.
    size_t pages() { return webRequests("pay", "wireRegList.php").size(); }
    bool hasFooter() const { return table->tableFooterView() != nullptr; }

    // A finger drags the list up from its end by `distance` points.
    void dragPastTheEnd(double distance = 120) {
        driver->advance(1);  // the last bounce back is over
        // A list shorter than the table would give a negative end; its end is then the top.
        const double end = std::max(0.0, table->contentSize().height - table->frame().height());
        table->setContentOffset(ui::Point{0, end});
        // The table's own points are content points: the visible part starts at the offset.
        const ui::Point from = table->convertPoint(ui::Point{160, end + table->frame().height() - 20}, nullptr);
        driver->drag(from, ui::Point{from.x, from.y - distance}, 0.3, 10);
    }
    // Waits for the n-th page's answer to be shown.
    bool waitForPages(size_t n, size_t records) {
        // All three are needed. The request is counted before its answer arrives, the record count
        // shows that the answer was taken in, and the missing footer shows that the wait for it is
        // over.
        return waitUntil([&] { return pages() == n && screen->purseList().size() == records && !hasFooter(); });
    }

    std::shared_ptr<LMMyPurseViewController> screen;
    // A plain pointer into the screen's view, so it is usable only while the screen keeps that
    // table.
    ui::TableView* table = nullptr;
};

// The 23 records make pages of 10, 10 and 3. The short third page marks the end, after which a
// further drag must not ask again.
TEST_F(PurseTest, RecordsComeTenAtATimeAsTheUserDragsPastTheEnd) {
    launch();
    logIn();
    // The three point values repeat along the list, so row 0 has 1999 points (19.99 yuan) and row
    // 2 has 5 (0.05 yuan).
    webCommand("purchaseRecords", {{"count", 23}, {"points", {1999, 1000, 5}}});
    screen = open();
    ASSERT_TRUE(waitForPages(1, 10));
    EXPECT_FALSE(screen->isLast());
    // Each record has its own section with its row at 0, so the third record is found at section
    // 2, row 0.
    EXPECT_EQ(table->numberOfSections(), 10);
    ASSERT_TRUE(waitUntil([&] { return screen->balancePointLabel()->text() == "当前余额:1500 Zu"; }));
    EXPECT_EQ(screen->title(), "我的钱包");

    auto cell = std::dynamic_pointer_cast<LMPurchaseListCell>(table->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->orderIDLabel()->text(), "订单号:P00000");
    EXPECT_EQ(cell->detailLabel()->text(), "ID:10086 已于2013-05-01 10:00:00 充值 19.99 元，共 19990 Zu");
    EXPECT_FALSE(cell->sucImageView()->isHidden());
    // The grouped table insets its rows; the record keeps its place across the table.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->orderIDLabel()->convertRect(cell->orderIDLabel()->bounds(), table),
              ui::Rect(25, cell->frame().y() + 15, 240, 20));
    EXPECT_EQ(cell->sucImageView()->convertRect(cell->sucImageView()->bounds(), table).x(), 275);
    EXPECT_EQ(std::dynamic_pointer_cast<LMPurchaseListCell>(table->cellForRowAtIndexPath(ui::IndexPath{2, 0}))
                  ->detailLabel()
                  ->text(),
              "ID:10086 已于2013-05-01 10:02:00 充值 0.05 元，共 50 Zu");
    widget_test::expectSnapshotWithContent(*driver, "purse");

    // Without the delay the answer could arrive during the drag and remove the footer before the
    // next check sees it.
    script({{"route", "pay/wireRegList.php"}, {"delay", 0.3}});
    dragPastTheEnd();
    EXPECT_TRUE(hasFooter()) << "the spinner while the page is asked";
    ASSERT_TRUE(waitForPages(2, 20));
    EXPECT_FALSE(screen->isLast());
    // The next page is asked for by the time of the last record held. The records are a minute
    // apart from 10:00, so the tenth is from 10:09.
    EXPECT_EQ(pairValue(webRequests("pay", "wireRegList.php")[1]["form"], "pay_time"), "2013-05-01 10:09:00");
    dragPastTheEnd();
    ASSERT_TRUE(waitForPages(3, 23)) << pages() << " pages, " << screen->purseList().size() << " records, footer "
                                     << hasFooter() << ", offset " << table->contentOffset().y << " of "
                                     << table->contentSize().height;
    EXPECT_TRUE(screen->isLast());
    EXPECT_EQ(table->numberOfSections(), 23);
    dragPastTheEnd();
    // Leaves time for an unwanted request to reach the service, as the count would otherwise pass
    // too early.
    settle(0.2);
    EXPECT_EQ(pages(), 3u) << "nothing after the last page";
    EXPECT_FALSE(hasFooter());
}

TEST_F(PurseTest, APackBoughtInTheStoreShowsThePricePaidAndTheZuBought) {
    launch();
    logIn();
    auto centre = push(std::make_shared<LMRechargeViewController>());
    ASSERT_TRUE(waitUntil([&] { return centre->productList().size() == 6; }));
    driver->settle();
    ASSERT_EQ(centre->productList()[0]->proName(), "礼包1");
    ASSERT_TRUE(driver->tapRow(*centre->tableView(), ui::IndexPath{0, 0}));
    ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
    ASSERT_TRUE(showsTip("购买成功！"));
    // The purse must not open before the service has the credit, or its first page could lack the
    // new pack.
    ASSERT_TRUE(waitUntil([&] { return !service().post("/web/payCredits", json::object()).body["credits"].empty(); }));

    // The member's three earlier recharges, then the pack on top.
    screen = open();
    ASSERT_TRUE(waitForPages(1, 4));
    auto cell = std::dynamic_pointer_cast<LMPurchaseListCell>(table->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    // The start of the text holds the time of purchase, which is not fixed, so only the end is
    // compared. The Zu are the pack's own 8820, not the ten per point of the scripted records.
    EXPECT_THAT(cell->detailLabel()->text(), ::testing::EndsWith(" 充值 12 元，共 8820 Zu"));
}

// A full page cannot tell whether more follows, so ten records leave isLast false. Only the empty
// second page sets it, with the list still at ten.
TEST_F(PurseTest, ExactlyTenRecordsNeedOneMoreEmptyPage) {
    launch();
    logIn();
    webCommand("purchaseRecords", {{"count", 10}});
    screen = open();
    ASSERT_TRUE(waitForPages(1, 10));
    EXPECT_FALSE(screen->isLast());
    dragPastTheEnd();
    ASSERT_TRUE(waitForPages(2, 10));
    EXPECT_TRUE(screen->isLast());
    dragPastTheEnd();
    settle(0.2);
    EXPECT_EQ(pages(), 2u);
}

TEST_F(PurseTest, OnlyMoreThanFivePointsPastTheEndLoads) {
    launch();
    logIn();
    webCommand("purchaseRecords", {{"count", 23}});
    screen = open();
    ASSERT_TRUE(waitForPages(1, 10));
    const double end = table->contentSize().height - table->frame().height();
    ASSERT_GT(end, 0);
    // The loading case comes last because a new page makes the content longer, and `end` is
    // measured only once.
    const struct {
        double past;
        size_t pagesAfter;
    } cases[] = {{0, 1}, {5, 1}, {5.5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.past);
        table->setContentOffset(ui::Point{0, end + c.past});
        // Calling the handler directly keeps the offset exact, which a simulated finger with its
        // bounce would not. The limit itself does not load: 5 leaves one page, 5.5 asks for the
        // second.
        screen->scrollViewDidEndDragging(*table, false);
        if (c.pagesAfter > 1) {
            ASSERT_TRUE(waitForPages(c.pagesAfter, 10 * c.pagesAfter));
        }
        settle(0.1);
        EXPECT_EQ(pages(), c.pagesAfter);
    }
}

TEST_F(PurseTest, ADragThatCannotSendLeavesNoSpinner) {
    launch();
    logIn();
    webCommand("purchaseRecords", {{"count", 23}});
    screen = open();
    ASSERT_TRUE(waitForPages(1, 10));
    driver->advance(3);
    setOffline(true);
    dragPastTheEnd();
    // No request went out, so no answer would ever come to take the spinner away.
    EXPECT_FALSE(hasFooter());
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_EQ(pages(), 1u);
    setOffline(false);
    driver->advance(3);
    // The refused drag must not use up the paging: the same drag online gets the second page.
    dragPastTheEnd();
    ASSERT_TRUE(waitForPages(2, 20));
}

// Here the second request also ends with ten records, as an empty last page would, but isLast must
// stay false. The third request then brings the ten that failed, making 20.
TEST_F(PurseTest, AFailedPageKeepsTheListAndPagingGoesOn) {
    launch();
    logIn();
    webCommand("purchaseRecords", {{"count", 23}});
    screen = open();
    ASSERT_TRUE(waitForPages(1, 10));
    script({{"route", "pay/wireRegList.php"}, {"fault", "500"}});
    dragPastTheEnd();
    ASSERT_TRUE(waitForPages(2, 10));
    EXPECT_FALSE(screen->isLast());
    dragPastTheEnd();
    ASSERT_TRUE(waitForPages(3, 20));
}

TEST_F(PurseTest, NobodyLoggedInSeesTheSavedRecords) {
    launch();
    // The home screen logged a guest in at launch.
    LMOMGWebClientManager::defaultWebClient().logOut();
    LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
    driver->advance(1);
    foundation::Json saved = foundation::Json::array();
    saved.push_back(foundation::json::parse(R"({"p_order_id": "S1", "user_id": "42", "pay_time": "t", "point": 1000,
                                                "money": 10000})").value());
    // Must be written before the screen opens, because the list is checked right after opening
    // without any wait.
    ASSERT_TRUE(LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue::fromJson(saved),
                                                               LMOMGWebClientManager::kPurchaseListFile));
    screen = open();
    ASSERT_EQ(screen->purseList().size(), 1u);
    auto cell = std::dynamic_pointer_cast<LMPurchaseListCell>(table->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detailLabel()->text(), "ID:42 已于t 充值 10 元，共 10000 Zu");
    EXPECT_EQ(pages(), 0u) << "nobody to ask for";
}

TEST_F(PurseTest, TheRechargeButtonOpensTheRechargeCentre) {
    launch();
    logIn();
    screen = open();
    ASSERT_TRUE(screen->navigationItem().rightBarButtonItem());
    // The bar item wraps a view of its own, and the tap has to land on that view.
    ui::View* button = screen->navigationItem().rightBarButtonItem()->customView().get();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->displayedTitle(), "充值");
    ASSERT_TRUE(driver->tap(*button));
    driver->advance(0.5);
    EXPECT_TRUE(dynamic_cast<LMRechargeViewController*>(top()));
}

}  // namespace
