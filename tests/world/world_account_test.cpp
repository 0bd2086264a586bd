// One account across the simulated service: the member's balance, raised by a store
// purchase, a card payment and a web payment and lowered by a gift and a rose in a room on
// air, is the figure the purse, the recharge centre, the menu's header and the room's gift
// panel show; a profile edit comes back at the next login; a registration's id is the
// account the next login reaches; a photo comment carries its author and time.
#include "tests/account-recharge/RechargeTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "account/purse/LMEpayChargeViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/LMRechargeWebViewController.h"
#include "app/LMLeftViewController.h"
#include "screenbase/SlideFrameController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "room/LMNewMediaViewController.h"
#include "showwall/LMRankShowCommentText.h"

#include <regex>

namespace {

using namespace recharge_test;

constexpr int64_t kRoom = 10001;  // a room of the directory, on air
constexpr int64_t kMember = 10086;

std::shared_ptr<LMInAppPurchaseProductItem> channelProduct(size_t index, int payType) {
    auto product = LMInAppPurchaseManager::channelCatalogue().at(index);
    product->setCurrentPayType(payType);
    return product;
}

class WorldAccountTest : public ScreenServiceTest {
protected:
    void TearDown() override {
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        ScreenServiceTest::TearDown();
    }

    void back() {
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(0.5);
    }
    // The room screen of the room on air (the hall's room entry).
    LMNewMediaViewController* enterRoom() {
        auto* hall = dynamic_cast<LMBaseViewController*>(top());
        EXPECT_TRUE(hall);
        if (!hall) return nullptr;
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoom, std::string("欢乐大厅")),
                                                            hall, 1);
        EXPECT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(top()) != nullptr; }))
            << "no room screen";
        return dynamic_cast<LMNewMediaViewController*>(top());
    }
    void leaveRoom() {
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        back();
    }

    // Every screen that shows the balance shows `balance`: the menu's header, the purse, the
    // recharge centre and the room's gift panel.
    void expectShownEverywhere(long long balance) {
        const std::string figure = std::to_string(balance);
        SCOPED_TRACE(figure);
        SlideFrameController& container = *app->menuController();
        container.showLeftController(false);
        driver->advance(0.5);
        EXPECT_TRUE(waitUntil([&] { return driver->findByText("Zu：" + figure) != nullptr; })) << "menu header";
        container.showRootController(false);
        driver->advance(0.5);

        auto purse = push(std::make_shared<LMMyPurseViewController>());
        EXPECT_TRUE(waitUntil([&] { return purse->balancePointLabel()->text() == "当前余额:" + figure + " Zu"; }))
            << "purse: " << purse->balancePointLabel()->text();
        back();
        auto centre = push(std::make_shared<LMRechargeViewController>());
        EXPECT_TRUE(waitUntil([&] { return centre->balancePointLabel()->text() == figure + "Zu"; }))
            << "recharge centre: " << centre->balancePointLabel()->text();
        back();

        LMNewMediaViewController* room = enterRoom();
        if (!room) return;
        EXPECT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            auto current = user()->currentRoomItem();
            return current && !current->sourceGiftList().empty();
        })) << "no gift catalogue";
        // The panel opens for somebody to give to.
        EXPECT_TRUE(waitUntil([&] { return firstOther() != 0; })) << "nobody in the room";
        room->addRecentOBJ(firstOther());
        room->showGiftListViewAction();
        driver->advance(1);
        EXPECT_TRUE(waitUntil([&] { return room->balanceLabel() && room->balanceLabel()->text() == "余额:" + figure + " Zu"; }))
            << "gift panel: " << (room->balanceLabel() ? room->balanceLabel()->text() : "none");
        leaveRoom();
    }

    // Every balance asked of the gateway so far is answered and taken in: an answer still on
    // its way when a credit or a gift is told carries the old balance and takes it back.
    void waitForAskedBalances() {
        ASSERT_TRUE(waitUntil([&] {
            const BalanceQuestions counts = gatewayBalanceQuestions();
            return counts.answered >= counts.asked;
        })) << gatewayBalanceQuestions().asked << " balances asked, " << gatewayBalanceQuestions().answered << " answered";
        settle(0.3);
    }

    // A credit reaches the client by the push server's notice once the service's book holds it;
    // the store's "购买成功！" comes before that (the receipt is checked after it). A balance
    // answer worked out before the credit and taken in after the notice takes the credit back,
    // so the screens are looked at once the client holds the credited figure and no balance
    // question is left unanswered.
    void waitForCredit(long long balance) {
        ASSERT_TRUE(waitUntil([&] { return user()->userBalance() == balance; }))
            << "the credit's notice: the client holds " << user()->userBalance();
        ASSERT_NO_FATAL_FAILURE(waitForAskedBalances());
    }

    // Somebody else in the room (0 when nobody is there yet).
    static int64_t firstOther() {
        auto current = user()->currentRoomItem();
        for (const auto& someone : current ? current->userList() : std::vector<std::shared_ptr<LMUserItem>>{})
            if (someone && someone->ID() != kMember && !LMUitily::defaultUitily().isNotUserItem(someone->ID()))
                return someone->ID();
        return 0;
    }
    // Gift `index` of the first category given to a user of the room.
    void giveGift(LMNewMediaViewController& room, int index) {
        ASSERT_NE(firstOther(), 0);
        room.addRecentOBJ(firstOther());
        room.showGiftListViewAction();
        driver->advance(1);
        driver->window().layoutAndDisplayIfNeeded();
        auto* tile = driver->findFirst([&](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && v.tag() == index && v.frame().width() == 35;
        });
        ASSERT_TRUE(tile);
        // A tap that reaches something else gives nothing: each waits until a touch reaches its
        // button, and a failure says which tap missed.
        ASSERT_TRUE(driver->waitUntilTouchReaches(driver->centerInWindow(*tile), *tile));
        ASSERT_TRUE(driver->tap(*tile));
        driver->advance(0.1);
        auto* give = driver->findByTitle("赠送");
        ASSERT_TRUE(give);
        ASSERT_NO_FATAL_FAILURE(waitForAskedBalances());
        ASSERT_TRUE(driver->waitUntilTouchReaches(driver->centerInWindow(*give), *give));
        ASSERT_TRUE(driver->tap(*give));
        driver->advance(0.5);
        giveTip_ = tip();
    }
    std::string giveTip_;  // the tip the Give tap left, if any (a refusal says why)
};

TEST_F(WorldAccountTest, RechargesGiftsAndRosesMoveTheOneBalanceEveryScreenShows) {
    launch();
    logIn();
    long long balance = 1500;
    expectShownEverywhere(balance);

    // A store purchase: the first product of the recharge centre, 8820 Zu.
    {
        auto centre = push(std::make_shared<LMRechargeViewController>());
        ASSERT_TRUE(waitUntil([&] { return centre->productList().size() == 6; }));
        driver->settle();
        ASSERT_NO_FATAL_FAILURE(waitForAskedBalances());
        // The world's notices show a strip tip over the top rows for a few seconds; the row is
        // asked for afresh at each step, as an answer may reload the list.
        auto firstRowTakesTouches = [&] {
            auto cell = centre->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
            ui::View* hit = cell ? driver->window().hitTest(driver->centerInWindow(*cell), nullptr) : nullptr;
            return hit && hit->isDescendantOf(cell.get());
        };
        for (int step = 0; step < 100 && !firstRowTakesTouches(); ++step) driver->advance(0.05);
        ASSERT_TRUE(driver->tapRow(*centre->tableView(), ui::IndexPath{0, 0}));
        ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
        ASSERT_TRUE(showsTip("购买成功！"));
        back();
        balance += 8820;
        ASSERT_NO_FATAL_FAILURE(waitForCredit(balance));
        expectShownEverywhere(balance);
    }

    // A card payment of 10 yuan: 10000 Zu.
    {
        auto payment = std::make_shared<LMEpayChargeViewController>();
        payment->setInAppPurchaseProductItem(channelProduct(0, 1));
        push(payment);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMCardPaymentScreen*>(top()) != nullptr; }));
        driver->advance(0.5);
        auto* field = dynamic_cast<ui::TextField*>(driver->findByTag(LMCardPaymentScreen::kCardFieldTag));
        ASSERT_TRUE(field);
        ASSERT_TRUE(driver->typeInto(*field, "6222020200112233"));
        ASSERT_TRUE(driver->tap(*driver->findByTag(LMCardPaymentScreen::kPayButtonTag)));
        ASSERT_TRUE(showsTip("支付成功"));
        driver->advance(2.5);
        back();
        balance += 10000;
        ASSERT_NO_FATAL_FAILURE(waitForCredit(balance));
        expectShownEverywhere(balance);
    }

    // A web payment of 30 yuan (30000 Zu): the order page, its payment, its result page.
    {
        auto screen = push(std::make_shared<LMRechargeWebViewController>(channelProduct(1, 2)));
        ui::RecordingWebEngine* page = ui::RecordingWebEngine::newest();
        ASSERT_TRUE(page);
        foundation::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(page->requests().empty());
        const ui::WebRequest& order = page->requests()[0];
        foundation::HttpRequest orderRequest{.url = order.url, .method = order.method};
        orderRequest.body = order.body;
        const foundation::HttpResponse html = foundation::HttpClient::shared().sendSynchronously(orderRequest);
        ASSERT_EQ(html.status, 200);
        std::smatch pay, succeeded;
        ASSERT_TRUE(std::regex_search(html.body, pay, std::regex("data-pay=\"([^\"]+)\"")));
        ASSERT_TRUE(std::regex_search(html.body, succeeded, std::regex("id=\"link0\"[^>]* href=\"([^\"]+)\"")));
        ASSERT_TRUE(page->finishLoad());
        // What the page does on the tap: the payment, then the result page.
        const foundation::HttpResponse paid =
            foundation::HttpClient::shared().sendSynchronously({.url = pay[1].str(), .method = "POST"});
        ASSERT_EQ(paid.status, 200) << paid.body;
        EXPECT_FALSE(page->navigate({.url = succeeded[1].str()})) << "the result page is the screen's";
        EXPECT_EQ(tip(), "购买成功！");
        back();
        balance += 30000;
        ASSERT_NO_FATAL_FAILURE(waitForCredit(balance));
        expectShownEverywhere(balance);
    }

    // A car (500 Zu) and a rose (1.5 Zu, paid as 2) to somebody in the room.
    {
        LMNewMediaViewController* room = enterRoom();
        ASSERT_TRUE(room);
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            return !user()->currentRoomItem()->sourceGiftList().empty() && user()->currentRoomItem()->userList().size() > 2;
        }));
        const struct {
            int tile;
            const char* gift;
        } gifts[] = {{1, "a car"}, {0, "a rose"}};
        for (const auto& gift : gifts) {
            SCOPED_TRACE(gift.gift);
            const long long before = user()->userBalance();
            ASSERT_NO_FATAL_FAILURE(giveGift(*room, gift.tile));
            ASSERT_TRUE(waitUntil([&] { return user()->userBalance() != before; }))
                << "no new balance; the Give tap's tip: \"" << giveTip_ << "\"";
            // The room's thread posts the gift's result to the main loop before it sets the
            // balance, so the result may still wait there; it closes the gift panel, so it runs
            // before the next gift opens the panel.
            foundation::RunLoop::main().runUntilIdle();
            room->creatLeftButtonView(LMNewMediaViewController::kPublicTab);
        }
        leaveRoom();
        balance -= 500 + 2;
        expectShownEverywhere(balance);
    }
}

// The account manager's answers the test waits for.
struct AccountAnswers : LMOMGWebClientDelegate, LMOtherWebClientDelegate {
    bool implements(LMOMGWebClientDelegate::Selector selector) const override {
        return selector == LMOMGWebClientDelegate::Selector::OnRegisterResult;
    }
    void OnRegisterResult(int64_t code, const std::optional<std::string>&) override { registered = code; }
    void OnChgUserInfo(bool success, const std::string&, int) override { changed = success ? 1 : 0; }
    void OnGetSpacePhotoComments(const LMSpaceComments& comments) override { thread = comments.dataArray; }
    void OnGetSpacePhotoCommentsGreate(const foundation::Json&) override { commented = true; }
    std::optional<int64_t> registered;
    std::optional<int> changed;
    bool commented = false;
    std::vector<std::shared_ptr<LMPhotoMessagesItem>> thread;
};

TEST_F(WorldAccountTest, ProfilesRegistrationsAndCommentsStayWithTheirAccount) {
    launch();
    logIn();
    auto& account = LMOMGWebClientManager::defaultWebClient();
    AccountAnswers answers;

    // A new nickname, served back at the next login.
    account.setDelegate(&answers);
    ASSERT_EQ(account.changeUserInfoWithType(2, "新名字"), 1);
    ASSERT_TRUE(waitUntil([&] { return answers.changed.has_value(); }));
    EXPECT_EQ(*answers.changed, 1);
    account.logOut();
    driver->advance(1);
    logIn();
    ASSERT_TRUE(waitUntil([] { return user()->name().value_or("") == "新名字"; })) << user()->name().value_or("");

    // A photo comment of the member: its author and its time.
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.setDelegate(&answers);
    other.getSpacePhotoCommentsGreate(std::to_string(kMember), "501", "好看");
    ASSERT_TRUE(waitUntil([&] { return answers.commented; }));
    other.getSpacePhotoComments("501", 0, 10);
    ASSERT_TRUE(waitUntil([&] { return !answers.thread.empty(); }));
    const LMRankShowRow row = LMRankShowRowFor(*answers.thread[0], LMRankShowRowScreen::Detail);
    EXPECT_EQ(row.name, "新名字");
    EXPECT_EQ(row.text, "对(小雪)说:好看");
    EXPECT_EQ(LMUitily::defaultUitily().timeStringWithTimeStamp(answers.thread[0]->publish_dt), "刚刚");
    other.setDelegate(nullptr);

    // A registration: the next login with its name is its account.
    service().post("/web/captcha", {{"session", "s1"}, {"code", "1234"}});
    account.setDelegate(&answers);  // the screens took it meanwhile
    ASSERT_EQ(account.userRegisterWithName("newcomer", "pw123456", "Newbie", "1234", {"vcode_session", "s1"}, ""), 1);
    ASSERT_TRUE(waitUntil([&] { return answers.registered.has_value(); }));
    ASSERT_GE(*answers.registered, 10001) << "an account id";
    account.setDelegate(nullptr);
    account.logOut();
    driver->advance(1);
    ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("newcomer", "pw123456", true, 0));
    ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin() && user(); }));
    EXPECT_EQ(user()->ID(), *answers.registered);
    driver->advance(LMOMGWebClientManager::kAfterLoginDelay);
    EXPECT_TRUE(waitUntil([] { return user()->name().value_or("") == "Newbie"; })) << user()->name().value_or("");
}

}  // namespace
