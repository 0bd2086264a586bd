// The room screen's parts read as a person sees them, in the launched application on the
// virtual clock: the chat bar with a target, typed text and the whisper switch, the gift
// panel, the user list and its search, the user card, the room applications, the report
// screen and its answer.
#include "tests/readability/ReadabilitySupport.h"
#include "tests/room-gifts/GiftTestSupport.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "room/LMReportUserViewController.h"
#include "room/LMUserListCell.h"

#include <algorithm>

namespace {

using namespace gift_test;
using readability_test::expectReadable;

constexpr int64_t kSinger = 10011;

class RoomReadability : public GiftScreenTest {
protected:
    void SetUp() override {
        GiftScreenTest::SetUp();
        LMOMGWebClientManager::defaultWebClient().setIsGuest(false);
    }
    void TearDown() override {
        if (LMOMGWebClientManager::defaultWebClient().delegate() == screen)
            LMOMGWebClientManager::defaultWebClient().setDelegate(nullptr);
        GiftScreenTest::TearDown();
    }
    // The gift room with listeners of every name colour: a red VIP, a purple star, a
    // levelled one, a plain one; the singer on the watched microphone.
    void openRoom() {
        ASSERT_TRUE(openGiftRoom());
        auto singer = roomUser(kSinger, "Red Singer");
        singer->setVipLevel(3);
        room->addUserItem(singer);
        auto star = roomUser(30003, "Star Girl");
        star->setVipLevel(130);
        room->addUserItem(star);
        auto fan = roomUser(30004, "Fan Three");
        fan->setPeerLevel(2);
        fan->setPower(3);
        room->addUserItem(fan);
        room->addUserItem(roomUser(30005, "小明"));
        room->setMicOrderList({fan});
    }
    void showTab(int tag) {
        screen->updatLeftButtonImageWithTag(tag);
        screen->creatLeftButtonView(tag);
        driver->advance(0.6);
    }
    // Nothing is drawn under the text but a plain backdrop (no letters, no edges).
    static void expectPlainBehind(ui::View& text, const char* what) {
        const auto behind = lumora::checks::backdropOf(text);
        ASSERT_TRUE(behind) << what;
        EXPECT_LT(behind->lightest - behind->darkest, 0.05) << what;
    }
    void chatLine(int64_t from, const std::string& text) {
        auto line = std::make_shared<LMMessageItem>();
        line->setMessageWithChatType(0, from, 0, std::string(), std::string(), text);
        room->addMessageItem(line);
        screen->OnPublicChatNotify(line);
        driver->advance(0.1);
    }
};

TEST_F(RoomReadability, ChatBarTargetTypedTextAndWhisper) {
    openRoom();
    chatLine(kSinger, "Welcome everyone");
    chatLine(30004, "Show starts at eight");
    screen->showInputView();
    driver->advance(1);
    chooseTarget(kSinger);
    screen->chatTextField()->setText("hello everyone");
    expectReadable(*driver, "room-chat-bar");
    expectPlainBehind(*screen->stateLabel(), "public");
    screen->selectedisChatButton();
    expectReadable(*driver, "room-chat-bar-whisper");
    expectPlainBehind(*screen->stateLabel(), "whisper");
    ASSERT_TRUE(driver->tap(*screen->chatTextField()));
    expectReadable(*driver, "room-chat-bar-keyboard");
}

TEST_F(RoomReadability, GiftPanel) {
    openRoom();
    chooseTarget(kReceiver);
    screen->showGiftListViewAction();
    expectReadable(*driver, "room-gift-panel");
}

TEST_F(RoomReadability, UserListSearchAndCard) {
    openRoom();
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kEverybodyButtonTag));
    expectReadable(*driver, "room-users");
    // One backdrop behind all rows: the first ones are not on a strip of their own.
    std::vector<double> behindNames;
    for (int row = 0; row < 4; ++row) {
        auto cell = screen->userListTableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        auto* users = dynamic_cast<LMUserListCell*>(cell.get());
        ASSERT_TRUE(users) << row;
        const auto behind = lumora::checks::backdropOf(*users->nameLabel());
        ASSERT_TRUE(behind) << row;
        behindNames.push_back(lumora::checks::relativeLuminance(behind->mean));
    }
    const auto [darkest, lightest] = std::minmax_element(behindNames.begin(), behindNames.end());
    EXPECT_LT(*lightest - *darkest, 0.02) << "the rows stand on different backdrops";

    driver->tap(*screen->userListView()->viewWithTag(S::kSearchButtonTag));
    driver->advance(0.5);
    screen->searchBar()->setText("Singer");
    expectReadable(*driver, "room-users-search");
    screen->searchBar()->setText("zzz");
    expectReadable(*driver, "room-users-search-miss");
    screen->searchDC()->setActive(false, false);
    driver->advance(0.5);

    auto* singer = room->userItemWithId(kSinger).get();
    ASSERT_TRUE(singer);
    const auto shown = room->userList();
    int row = 0;
    while (row < static_cast<int>(shown.size()) && shown[static_cast<size_t>(row)].get() != singer) ++row;
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(row, 0));
    expectReadable(*driver, "room-user-card");
}

// A conversation opened from a user's card, with the chat bar over it: its target, which
// names the partner, is disabled there.
TEST_F(RoomReadability, PrivateConversationWithItsChatBar) {
    openRoom();
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kEverybodyButtonTag));
    const auto shown = room->userList();
    int row = 0;
    while (row < static_cast<int>(shown.size()) && shown[static_cast<size_t>(row)]->ID() != kSinger) ++row;
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(row, 0));
    driver->advance(0.5);
    screen->showMessageViewAction();
    driver->advance(0.6);
    ASSERT_TRUE(screen->isChatView());
    driver->window().endEditing(true);  // the keyboard down: the bar at the foot of the conversation
    driver->advance(1);
    screen->showInputView();
    driver->advance(1);
    screen->chatTextField()->setText("hello");
    expectReadable(*driver, "room-private-chat");
}

TEST_F(RoomReadability, RoomApplications) {
    openRoom();
    showTab(S::kAppsTab);
    expectReadable(*driver, "room-apps");
}

TEST_F(RoomReadability, ReportScreen) {
    openRoom();
    auto report = std::make_shared<LMReportUserViewController>();
    report->setReportUserId("30004");
    screen->navigationController()->pushViewController(report, false);
    driver->advance(1);
    expectReadable(*driver, "room-report");
    report->inputTextView()->setText("刷屏骚扰");
    report->textViewDidChange(*report->inputTextView());
    expectReadable(*driver, "room-report-typed");
}

// The answer to a report stays as a tip on the room screen the report returns to, over
// the bars the screen raises while it shows.
TEST_F(RoomReadability, ReportAnswerStaysOverTheRoomsBars) {
    openRoom();
    const std::string answer = "举报成功，如经核实，该用户将被禁言或禁播";
    screen->addTipView(answer);
    screen->showTopNavAndcontrolVideoView();
    driver->advance(0.5);
    auto* text = driver->findByText(answer);
    ASSERT_TRUE(text);
    const auto over = lumora::checks::drawnOver(*text);
    EXPECT_TRUE(over.empty()) << lumora::checks::describe(over);
    // Without letting time pass: tips go after 2 s.
    readability_test::expectReadableNow(*driver, "room-report-answer");
}

}  // namespace
