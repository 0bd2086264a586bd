// The gift panel on the virtual clock: its opening gates, categories, tiles and mark, the
// count picker, the receiver rules and the room manager's codes when giving, the server's
// answers, the hidden-state alert and closing by a tap outside.
#include "GiftTestSupport.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "widgets/CB_ToolbarView.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/MYShowBoxScrollView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "tests/app-widgets/WidgetTestSupport.h"

namespace {

using namespace gift_test;

// Drives the gift panel through the screen's own actions and reads back its tags, labels, tips and
// alerts. The usual path is to open the room, choose a target, open the panel, choose a tile and
// send. Server answers are fed in by calling the screen's result handlers. Between steps the
// virtual clock is moved on so that slides, tips and alerts have run before the next check. Panel,
// marks and count picker are looked up again by tag at each use, because they come and go during a
// test.
class GiftPanel : public GiftScreenTest {
protected:
    ui::View* panel() const { return screen->giftView() ? screen->giftView()->viewWithTag(S::kGiftPanelTag) : nullptr; }
    // A gift view that exists is not enough: the screen keeps it after closing, so being shown
    // means having a superview.
    bool panelShows() const { return screen->giftView() && screen->giftView()->superview(); }
    // The tiles' picture buttons that carry the choice mark.
    size_t marks() const {
        // Searches the whole window, so a mark left behind on the previous tile would be counted
        // as a second one.
        return driver->findAll([](const ui::View& v) { return v.tag() == S::kGiftMarkTag; }).size();
    }
    CB_ToolbarView* countPicker() const {
        // The picker hangs on the key window, not inside the gift view, so it has to be searched
        // for there. The result is null once the picker has been taken down.
        auto* key = ui::Window::keyWindow();
        return key ? dynamic_cast<CB_ToolbarView*>(key->viewWithTag(S::kGiftCountPickerTag)) : nullptr;
    }
};

// The two gates are tried one at a time: first a good receiver without a catalogue, then a
// catalogue without a receiver. Each refusal has its own tip and must leave the panel unshown.
TEST_F(GiftPanel, OpensOnlyWithACatalogueAndAReceiver) {
    ASSERT_TRUE(openGiftRoom(false));
    chooseTarget(kReceiver);
    screen->showGiftListViewAction();
    EXPECT_EQ(tipText(), "道具列表正在获取中，请您稍候重新尝试！");
    EXPECT_FALSE(panelShows());
    // Gives the first tip time to go, so that the next tipText reads the second refusal.
    driver->advance(2.5);

    room->setSourceGiftListWithXMLData(catalogue());
    screen->addRecentOBJ(kEverybody);  // everybody as the target, no card user
    screen->showGiftListViewAction();
    EXPECT_EQ(tipText(), "送礼用户无效 无法送礼");
    EXPECT_FALSE(panelShows());
}

TEST_F(GiftPanel, ShowsCategoriesTilesBalanceAndMovesTheMark) {
    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    screen->showGiftListViewAction();
    driver->advance(1);
    ASSERT_TRUE(panelShows());
    // After the slide the panel's top edge meets the main view's. The closing test relies on this
    // edge to tell a tap inside from one above.
    EXPECT_EQ(panel()->frame().y(), screen->mainView()->frame().y());
    // Category buttons are tagged 300 plus the category's index, so 301 is category 1, the value
    // currentGiftTopTag reports after it is chosen below.
    auto* hot = dynamic_cast<ui::Button*>(panel()->viewWithTag(300));
    auto* job = dynamic_cast<ui::Button*>(panel()->viewWithTag(301));
    ASSERT_TRUE(hot && job);
    EXPECT_EQ(hot->titleForState(ui::kControlStateNormal), "热门");
    EXPECT_TRUE(hot->isSelected());
    EXPECT_FALSE(job->isSelected());
    EXPECT_EQ(screen->giftScrollView()->totalCount(), 3);
    EXPECT_EQ(screen->balanceLabel()->text(), "余额:5000 Zu");
    driver->window().layoutAndDisplayIfNeeded();  // the grid builds its tiles when drawn
    EXPECT_TRUE(driver->findByText("500Zu"));
    EXPECT_TRUE(driver->findByText("跑车"));

    EXPECT_EQ(marks(), 0u);
    // The number of marks goes 0, 1, 1, 1 through these choices: choosing another tile must take
    // the mark off the old one as well as put it on the new one.
    chooseGift(1);
    EXPECT_EQ(screen->currentSelectGiftTag(), 1);
    EXPECT_EQ(marks(), 1u);
    chooseGift(1);  // the chosen tile again: nothing changes
    EXPECT_EQ(marks(), 1u);
    chooseGift(2);
    EXPECT_EQ(screen->currentSelectGiftTag(), 2);
    EXPECT_EQ(marks(), 1u);

    widget_test::expectSnapshotWithContent(*driver, "gift-panel-mark");
    // The count picker on the key window.
    screen->selectNumberButton();
    driver->advance(0.6);
    ASSERT_TRUE(countPicker());
    // Row 12 reads "1314(一生一世)" and the button takes the leading number. The title already follows
    // the turn here, before anything is confirmed.
    driver->turnPicker(*screen->pickView(), 12, 0);
    EXPECT_EQ(screen->numberButon()->titleForState(ui::kControlStateNormal), "1314");
    widget_test::expectSnapshotWithContent(*driver, "gift-panel-picker");

    // Another category: the choice is forgotten, the grid shows its gifts.
    screen->didCanceled(*countPicker());
    // Tile numbers count within a category, so tile 2 of the old category would mean nothing in
    // the new one, which has a single gift. That is why the choice has to go back to kNoGift.
    screen->selectedGiftTopButton(*job);
    EXPECT_EQ(screen->currentGiftTopTag(), 1);
    EXPECT_EQ(screen->currentSelectGiftTag(), S::kNoGift);
    EXPECT_EQ(screen->giftScrollView()->totalCount(), 1);
    EXPECT_TRUE(job->isSelected());
    EXPECT_FALSE(hot->isSelected());

    // An award now refreshes the panel's balance line.
    user->setUserBalance(4200);
    screen->OnAwardPropInfo(foundation::Json::array({{{"AwardPropTimes", 1}, {"AwardPropMultiple", 5}}}));
    EXPECT_EQ(screen->balanceLabel()->text(), "余额:4200 Zu");
    // So do the room's balance notice and the account's balance answer.
    const struct {
        const char* what;
        // A pointer to the handler lets both notices run through the same check. Each has its own
        // balance, so a handler that did nothing would leave the previous figure and fail.
        void (S::*notice)();
        int64_t balance;
    } notices[] = {{"room", &S::OnBalanceNotify, 4100}, {"account", &S::OnOMGUserBalance, 4000}};
    for (const auto& n : notices) {
        SCOPED_TRACE(n.what);
        user->setUserBalance(n.balance);
        (screen->*n.notice)();
        EXPECT_EQ(screen->balanceLabel()->text(), "余额:" + std::to_string(n.balance) + " Zu");
    }
}

TEST_F(GiftPanel, PickerRowsGiveTheCountAtTheStartOfTheirText) {
    struct Row {
        int row;
        std::string text;
    };
    // The valid rows are 0 to 12. One past the end and -1 must give an empty text instead of
    // reading outside the list.
    const std::vector<Row> rows = {{0, "1"},  {1, "9（长长久久）"}, {5, "66(一切顺利)"}, {12, "1314(一生一世)"},
                                   {13, ""}, {-1, ""}};
    for (const auto& r : rows) EXPECT_EQ(S::pickerVIewWithIndex(r.row), r.text) << r.row;

    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    screen->showGiftListViewAction();
    driver->advance(1);
    struct Turn {
        int row;
        bool confirm;
        std::string count;
    };
    // Turned and confirmed, turned back to row 0 and confirmed, turned and cancelled.
    for (const auto& t : std::vector<Turn>{{12, true, "1314"}, {3, true, "14"}, {0, true, "1"}, {8, false, "1"}}) {
        // The count carries over from one turn to the next: 1314, 14, 1, and then row 8 is turned
        // to and cancelled. Since turning alone already changes the title, cancelling has to put
        // back the 1 from before this opening.
        screen->selectNumberButton();
        driver->advance(0.6);
        ASSERT_TRUE(countPicker());
        EXPECT_EQ(screen->numberOfComponentsInPickerView(*screen->pickView()), 1);
        // Thirteen rows match the valid indexes 0 to 12 checked above.
        EXPECT_EQ(screen->pickerViewNumberOfRowsInComponent(*screen->pickView(), 0), 13);
        driver->turnPicker(*screen->pickView(), t.row, 0);
        if (t.confirm)
            screen->didFinashed(*countPicker());
        else
            screen->didCanceled(*countPicker());
        EXPECT_EQ(screen->numberButon()->titleForState(ui::kControlStateNormal), t.count) << t.row;
        // Both ways out must remove the picker, otherwise the next round's countPicker would find
        // the old one.
        EXPECT_FALSE(countPicker());
    }
}

// Case names start with the manager's code where there is one. The code itself is not read: each
// case checks what the user sees, namely the tip, the alert and whether the panel stays.
TEST_F(GiftPanel, GivingChecksTheReceiverAndShowsTheManagersCode) {
    ASSERT_TRUE(openGiftRoom());
    // The system user and the user himself are put in the room, so their refusals cannot come from
    // being absent.
    room->addUserItem(roomUser(8001, "系统"));
    room->addUserItem(roomUser(user->ID(), "tester"));
    struct Case {
        std::string name;
        int64_t target;
        // A value of -2 opens the panel and chooses nothing, which is how the "no gift" case
        // reaches sendGift without a choice.
        int gift;                           // index in category 0, or -1 for the job category's
        std::function<void()> arrange;      // the state that makes the manager answer so
        std::string tip;                    // the tip shown, or "" for none
        int alertTag;                       // the alert shown, or 0
        bool accepted;
    };
    // kOther has to be present when chosen and gone when the gift is sent, so this runs as an
    // arrange step. He is not put back, so a later case could not use him as its target.
    auto gone = [&] { room->removeUserItem(room->userItemWithId(kOther)); };
    const std::vector<Case> cases = {
        {"no gift", kReceiver, -2, {}, "请先选择礼物", 0, false},
        {"to oneself", user->ID(), 0, {}, "您不能给自己发送礼物！", 0, false},
        {"to the system", 8001, 0, {}, "您选择用户已不在房间", 0, false},
        {"2 hidden sender", kReceiver, 0, [&] { user->setIsHermitState(true); }, "", S::kHermitGiftAlertTag, false},
        {"3 hidden receiver", kReceiver, 0, [&] { room->userItemWithId(kReceiver)->setIsHermitState(true); },
         "对方为隐身状态，不能发送礼物！", 0, false},
        {"4 receiver left", kOther, 0, gone, "用户已经离开了房间！", 0, false},
        {"5 profession gift", kReceiver, -1, {}, "该礼物只能送给特定职业人", 0, false},
        {"1003 guest", kReceiver, 0, [&] { user->setIsGuest(true); }, "", LMViewUitily::kLoginAlertTag, false},
        {"1 sent", kReceiver, 0, {}, "", 0, true},
        // Last: the settings utility keeps the network state it saw.
        {"1001 no network",
         kReceiver, 0, [] { foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable); },
         "无法连接网络，请配置您的网络重新尝试！", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooseTarget(c.target);
        if (c.gift == -1) {
            screen->showGiftListViewAction();
            driver->advance(1);
            // chooseGift counts within the category on show, so the job category must be selected
            // before its gift 0 can be chosen.
            screen->selectedGiftTopButton(*dynamic_cast<ui::Button*>(panel()->viewWithTag(301)));
            driver->advance(0.5);
            chooseGift(0);
        } else if (c.gift >= 0) {
            screen->showGiftListViewAction();
            driver->advance(1);
            // Category 0 is selected explicitly, so the case does not depend on the category an
            // earlier case left behind.
            screen->selectedGiftTopButton(*dynamic_cast<ui::Button*>(panel()->viewWithTag(300)));
            chooseGift(c.gift);
        } else {
            screen->showGiftListViewAction();
            driver->advance(1);
        }
        // The state changes after the panel is open and the gift chosen, so it is sendGift that
        // has to notice it.
        if (c.arrange) c.arrange();
        screen->sendGift();
        driver->advance(0.5);
        if (!c.tip.empty()) {
            EXPECT_TRUE(driver->findByText(c.tip)) << c.tip;
        }
        auto* alert = driver->visibleAlert();
        EXPECT_EQ(alert ? alert->tag() : 0, c.alertTag);
        // Just an accepted gift closes the panel. After a refusal it stays up, so the user can
        // change the receiver or the gift and try again.
        EXPECT_EQ(!panelShows(), c.accepted);
        if (c.accepted) {
            // An accepted gift also resets the choice and the count, so the next gift does not
            // start with the last one's values.
            EXPECT_EQ(screen->currentSelectGiftTag(), S::kNoGift);
            EXPECT_EQ(screen->numberButon()->titleForState(ui::kControlStateNormal), "1");
        }
        if (alert) {
            // The alert is left by its cancel button, which starts neither of the actions it
            // offers and clears the window for the next case.
            EXPECT_TRUE(driver->tapAlertButton(alert->cancelButtonIndex()));
            driver->advance(0.5);
        }
        // Back to a state that gives.
        user->setIsHermitState(false);
        user->setIsGuest(false);
        room->userItemWithId(kReceiver)->setIsHermitState(false);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        driver->advance(4.5);
        // A point at y 10 lies above the panel, so this closes it and drops the choice after a
        // refused case. The next case then opens it afresh.
        screen->tapGiftBg(ui::Point{160, 10});
    }
}

TEST_F(GiftPanel, OnThePublicTabTheEverybodyEntryIsNoReceiver) {
    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    chooseGift(0);
    // Everybody chosen again while the panel shows: no real user to give to.
    screen->addRecentOBJ(kEverybody);
    // Entry 0 of the recent list is everybody. The receiver check made on opening was passed
    // earlier with a real user, so sendGift has to check the target again by itself.
    EXPECT_EQ(screen->currentRecentTag(), 0);
    screen->sendGift();
    EXPECT_EQ(tipText(), "您选择用户已不在房间");
    EXPECT_TRUE(panelShows());
}

TEST_F(GiftPanel, OnlyTheHiddenStateAlertMakesTheUserVisible) {
    ASSERT_TRUE(openGiftRoom());
    user->setPower(6);  // may go hidden
    chooseTarget(kReceiver);
    chooseGift(0);
    // Hidden only after the gift is chosen, so the alert comes from sending and not from opening
    // the panel.
    user->setIsHermitState(true);
    screen->sendGift();
    driver->advance(0.5);
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), S::kHermitGiftAlertTag);
    EXPECT_TRUE(driver->findByText("您当前为隐身状态，请取消隐身后再进行此操作！"));
    ASSERT_TRUE(driver->tapAlertButton("取消"));
    driver->advance(0.5);
    EXPECT_TRUE(user->isHermitState());
    // Another alert of the screen, confirmed: the state stays.
    ui::AlertView other("提示", "其它", screen, "取消", {"确定"});
    other.setTag(S::kGiftCountPickerTag);
    screen->alertViewClickedButtonAtIndex(other, 1);
    EXPECT_TRUE(user->isHermitState());
    // The user is still hidden, so sending raises the alert a second time, and this time it is
    // confirmed.
    screen->sendGift();
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    EXPECT_FALSE(user->isHermitState());
}

// A gift given with the bar up opens the conversation, which the bar leaves as it slides away:
// the newest line then stands at the pane's foot, not above an empty band.
TEST_F(GiftPanel, AGiftGivenWithTheBarUpShowsTheConversationsNewestLineAtItsFoot) {
    ASSERT_TRUE(openGiftRoom());
    const int64_t me = user->ID();
    for (int i = 0; i < 16; ++i) {
        auto line = std::make_shared<LMMessageItem>();
        const bool mine = i % 2 == 1;
        line->setFromID(mine ? me : kReceiver);
        line->setToID(mine ? kReceiver : me);
        line->setIsMine(mine);
        line->setChatType(2);
        line->setIsPublic(false);
        line->setIsRead(true);
        line->setContent("line " + std::to_string(i));
        room->addPrivateMessageItem(line);
    }
    screen->showInputView();
    driver->advance(0.8);
    ASSERT_TRUE(screen->isShowInputView());
    chooseTarget(kReceiver);
    chooseGift(0);
    screen->sendGift();
    // The server's success is fed in by hand while the bar is still up, so the conversation opens
    // and the bar slides away at the same time.
    screen->OnSendGiftResult(1);
    driver->advance(1.5);  // the bar's slide is over
    ASSERT_TRUE(screen->isChatView());
    ASSERT_FALSE(screen->isShowInputView());
    ui::TableView& chat = *screen->chatTableView();
    const int rows = chat.numberOfRowsInSection(0);
    ASSERT_EQ(rows, 16);
    // If the lines did not fill the pane, the newest could not reach the foot and the last check
    // would say nothing about scrolling.
    ASSERT_GT(chat.contentSize().height, chat.bounds().height()) << "the lines fill the pane";
    // Row and pane are both converted out of the table's own coordinates, so the comparison takes
    // in how far the table is scrolled.
    const ui::Rect newest = chat.convertRect(chat.rectForRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0)), nullptr);
    EXPECT_NEAR(newest.maxY(), chat.convertRect(chat.bounds(), nullptr).maxY(), 0.5);
}

TEST_F(GiftPanel, TheServersAnswersOpenTheConversationTheBalanceAlertOrATip) {
    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    chooseGift(0);
    screen->sendGift();
    screen->OnSendGiftResult(1);
    driver->advance(0.6);
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kPrivateTab);
    ASSERT_TRUE(screen->chatUserItem());
    EXPECT_EQ(screen->chatUserItem()->ID(), kReceiver);
    // The private tab, the chat partner and the selected entry of the recent list must all point
    // to the receiver. A mismatch would send the next message to somebody else.
    EXPECT_EQ(screen->recentArray()[screen->currentRecentTag()]->ID(), kReceiver);
    EXPECT_FALSE(panelShows());

    // Code 15 has an alert of its own and must not show the general failure tip as well.
    screen->OnSendGiftResult(15);
    driver->advance(0.5);
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), LMViewUitily::kBalanceAlertTag);
    EXPECT_FALSE(driver->findByText("发送礼物失败,请您重新尝试！"));
    driver->tapAlertButton("取消");
    driver->advance(0.5);
    // Other codes, 0 included, fall through to the general tip with no alert.
    for (int other : {0, 2, 7}) {
        screen->OnSendGiftResult(other);
        EXPECT_TRUE(driver->findByText("发送礼物失败,请您重新尝试！")) << other;
        EXPECT_FALSE(driver->visibleAlert());
        // The three codes share one text, so the tip has to disappear before the next code, or a
        // leftover would pass for a new one.
        driver->advance(2.5);
    }
    screen->OnGetGiftListSuc();
    EXPECT_FALSE(screen->isloadGiftState());
}

TEST_F(GiftPanel, ATapInsideThePanelKeepsItATapAboveClosesItAndForgetsTheChoice) {
    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    chooseGift(1);
    // Calls the handler with a point 10 below the panel's top edge. The tap at y 100 further down
    // goes through the window instead, so the recogniser's wiring is covered too.
    screen->tapGiftBg(ui::Point{160, screen->mainView()->frame().y() + 10});
    EXPECT_TRUE(panelShows());
    EXPECT_EQ(screen->currentSelectGiftTag(), 1);
    driver->tap(ui::Point{160, 100});
    driver->advance(0.1);
    EXPECT_FALSE(panelShows());
    EXPECT_EQ(screen->currentSelectGiftTag(), S::kNoGift);
    // The next opening slides the same panel in again.
    auto* kept = screen->giftView();
    screen->showGiftListViewAction();
    driver->advance(1);
    EXPECT_EQ(screen->giftView(), kept);
    EXPECT_TRUE(panelShows());
}

}  // namespace
