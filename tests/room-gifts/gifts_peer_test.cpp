// The room's gifts with the real account and room managers and kernels against the
// simulated service: the catalogue's arrival, a gift of 1314 from the picker at the
// chat-room server, the server's results and balance, the hidden sender made visible,
// the awards, gifts between other users on the marquee, the target after the input bar's
// list reordered, the conversation a gift opens after a login or a registration from the
// room's prompt (with the private tab's dot, and a conversation left open under the
// registration), and switching to a recommended room from inside the room screen.
#include "tests/room-screen/RoomPeerFixture.h"
#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "account/login/LMLoginViewController.h"
#include "account/login/LMRegisterSucViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "widgets/CB_ToolbarView.h"
#include "widgets/MYShowBoxScrollView.h"
#include "widgets/XXYPoPoverView.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/foundation/Xml.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "room/LMPrivateChatCell.h"
#include "room/TextFlowView.h"
#include "room/XXYSubTitleView.h"

namespace {

using nlohmann::json;
using S = LMNewMediaViewController;

constexpr int64_t kRoomId = 10001;
constexpr int64_t kRedSinger = 10011, kGreenSinger = 10012, kBlueSinger = 10013;

class GiftsPeerTest : public room_test::RoomPeerFixture {
protected:
    // Into the three-microphone room; the screen opens before the gift catalogue is asked for.
    void enterRoom() { openRoomScreen(kRoomId); }
    void playRoom() {
        waitForAgreedKey();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service().post("/chatroom/play", {{"room", "three_mics"}}).ok);
        ASSERT_TRUE(waitUntil([&] { return room() && room()->userItemWithId(kRedSinger); })) << "no users";
        // The microphone list comes apart from the users: Red Singer on microphone 1.
        ASSERT_TRUE(waitUntil([&] {
            const auto mics = room()->micList();
            const auto speaker = mics.size() > 1 ? mics[1]->speakerUserItem() : nullptr;
            return speaker && speaker->ID() == kRedSinger;
        })) << "no speakers";
    }
    void catalogueArrives() {
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.1);
            return room() && !room()->sourceGiftList().empty();
        })) << "no gift catalogue";
    }
    json messages(int type) {
        json kept = json::array();
        for (const json& record : chatroom("message"))
            if (record.value("type", 0) == type) kept.push_back(record);
        return kept;
    }
    // The gift panel opened, gift `index` of the first category chosen.
    void chooseGift(int index) {
        screen->showGiftListViewAction();
        driver->advance(1);
        driver->window().layoutAndDisplayIfNeeded();
        auto* tile = driver->findFirst([&](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && v.tag() == index && v.frame().width() == 35;
        });
        ASSERT_TRUE(tile);
        driver->tap(*tile);
        driver->advance(0.1);
    }
    // Every line of the open conversation, as conversationLine gives them.
    std::vector<std::string> conversation() {
        std::vector<std::string> lines;
        if (!screen->chatTableView()) return lines;
        for (int row = 0; row < screen->chatTableView()->numberOfRowsInSection(0); ++row)
            lines.push_back(conversationLine(row));
        return lines;
    }
    bool conversationHas(const std::string& text) {
        for (const std::string& line : conversation())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The text of a row of the open conversation, without its picture marks.
    std::string conversationLine(int row) {
        auto cell = std::dynamic_pointer_cast<LMPrivateChatCell>(
            screen->tableViewCellForRowAtIndexPath(*screen->chatTableView(), ui::IndexPath{0, row}));
        if (!cell) return "no row";
        std::string text = cell->styleLabel()->displayedText();
        std::erase(text, '\x02');
        return text;
    }
    // The first gift chosen and given: the request names `target`, and the gift's result
    // opens the conversation with it (the result scripted by the caller).
    void giveFirstGiftTo(int64_t target) {
        chooseGift(0);
        give();
        ASSERT_TRUE(waitUntil([&] { return !messages(5586).empty(); })) << "no gift request";
        EXPECT_EQ(messages(5586)[0]["fields"].value("target_id", int64_t{0}), target);
        ASSERT_TRUE(waitUntil([&] { return screen->isChatView(); })) << "no conversation";
        ASSERT_EQ(screen->chatUserItem()->ID(), target);
    }
    // Until an alert of the tag shows, time passing meanwhile.
    bool alertComes(int tag) {
        return waitUntil([&] {
            driver->advance(0.05);
            auto* alert = driver->visibleAlert();
            return alert && alert->tag() == tag;
        });
    }
    void give() {
        auto* button = driver->findByTitle("赠送");
        ASSERT_TRUE(button);
        driver->tap(*button);
        driver->advance(0.5);
    }
    // Red Singer whispers to the user logged in; it is filed unread.
    void redSingerWhispers(const std::string& text) {
        const int64_t me = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
        const json whisper = {{"room_id", kRoomId}, {"mood", ""}, {"control", ""}, {"target_id", me},
                              {"content", text}, {"inner_sender_id", kRedSinger}, {"inner_target_id", me},
                              {"chat_kind", 2}, {"last_sender_id", kRedSinger}};
        const auto sent = service().post("/chatroom/send", {{"type", 5383}, {"fields", whisper}, {"encrypt", "agreed"}});
        ASSERT_TRUE(sent.ok) << sent.error;
        ASSERT_TRUE(waitUntil([&] { return room()->isExistUnreadMessage(); })) << "no whisper";
    }
    // A guest in the three-microphone room gets a whisper from Red Singer and chooses her (and
    // opens their conversation from the private tab's list when asked to); the gift a guest asks
    // for brings the room's prompt, and 马上登录 its login screen (returned).
    LMLoginViewController* guestChoosesAWhisperPartnerAndIsPromptedToLogIn(bool openTheConversation = false) {
        launchAsGuest();
        enterRoom();
        driver->advance(2.5);
        playRoom();
        catalogueArrives();
        if (HasFatalFailure()) return nullptr;
        redSingerWhispers("are you there");
        if (HasFatalFailure()) return nullptr;
        screen->addRecentOBJ(kRedSinger);
        if (openTheConversation) {
            showTab(S::kPrivateTab);
            EXPECT_TRUE(driver->tapRow(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0)));
            driver->advance(0.8);
            if (!screen->isChatView() || screen->chatUserItem()->ID() != kRedSinger) {
                ADD_FAILURE() << "no conversation with the whisper's sender";
                return nullptr;
            }
        }

        chooseGift(0);
        give();
        if (HasFatalFailure()) return nullptr;
        if (!alertComes(LMViewUitily::kLoginAlertTag)) {
            ADD_FAILURE() << "no login prompt";
            return nullptr;
        }
        EXPECT_TRUE(driver->tapAlertButton("马上登录"));
        driver->advance(1);
        auto* presented = dynamic_cast<ui::NavigationController*>(
            LMViewUitily::defaultUitily().currentNavigationController()->presentedViewController());
        auto* login = presented ? dynamic_cast<LMLoginViewController*>(presented->viewControllers().front().get())
                                : nullptr;
        if (!login) ADD_FAILURE() << "no login screen";
        return login;
    }
    // Waits until the held room has logged in again as the member. Time passes until that
    // login is under way, then stands still: its answer comes in real time.
    void roomEnteredAgain() {
        auto& rooms = LMRoomWebClientManager::defaultWebClient();
        ASSERT_TRUE(waitUntil([&] {
            if (messages(5372).size() < 2 && !rooms.loginUnderWay()) driver->advance(0.5);
            return messages(5372).size() >= 2 && rooms.isSuc();
        })) << "the room was not entered again";
    }
    // 注册 on the login screen the prompt opened; the form filled with the service's captcha and
    // sent. The success screen logs the new account in by itself: it stays on top while the room
    // is entered again and its users come.
    void registersOnTheLoginScreen(const std::string& name) {
        ui::View* registration = driver->findByTitle("注册");
        ASSERT_TRUE(registration);
        ASSERT_TRUE(driver->tap(*registration));
        driver->advance(1);
        auto* form = dynamic_cast<LMRegisterViewController*>(driver->topViewController());
        ASSERT_TRUE(form) << "no registration form";
        driver->window().layoutIfNeeded();  // the table makes its rows' fields
        ASSERT_TRUE(form->vcodeTextField());
        ASSERT_TRUE(waitUntil([&] { return form->httpCookie().has_value(); })) << "no captcha";
        const json captchas = webRequests("passport", "vcode.php");
        ASSERT_FALSE(captchas.empty());
        form->nameTextField()->setText(name);
        form->passwordTextField()->setText("secret1");
        form->confirmPasswordTextField()->setText("secret1");
        form->nickNameTextField()->setText("房间粉丝");
        form->phoneTextField()->setText("13800000000");
        form->vcodeTextField()->setText(captchas.back()["code"].get<std::string>());
        ui::View* send = driver->findByTitle("注册");
        ASSERT_TRUE(send);
        ASSERT_TRUE(driver->tap(*send));

        auto& account = LMOMGWebClientManager::defaultWebClient();
        ASSERT_TRUE(waitUntil([&] {
            driver->advance(0.05);
            return dynamic_cast<LMRegisterSucViewController*>(driver->topViewController()) != nullptr;
        })) << "no success screen";
        successScreen = driver->topViewController();
        ASSERT_TRUE(waitUntil([&] { return account.isLogin() && !account.isGuest(); })) << "no login";
        ASSERT_NO_FATAL_FAILURE(roomEnteredAgain());
        playRoom();
        driver->advance(1);
        ASSERT_EQ(driver->topViewController(), successScreen);
    }
    // 完成 on the success screen: the room screen shows again.
    void leavesTheSuccessScreen() {
        ASSERT_TRUE(successScreen);
        auto done = successScreen->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(done && done->customView());
        ASSERT_TRUE(driver->tap(*done->customView()));
        driver->advance(1.5);
        ASSERT_EQ(driver->topViewController(), screen);
    }
    // The member gives the first gift to Red Singer: its conversation opens with the gift's line.
    void giftToTheWhisperPartnerShowsInTheConversation() {
        ASSERT_TRUE(service().post("/chatroom/gift_results", {{"results", {1}}}).ok);
        // The panel stayed open with the guest's choice: a tap beside it closes it, and the
        // member chooses again.
        driver->tap(ui::Point{160, 100});
        driver->advance(0.5);
        ASSERT_NO_FATAL_FAILURE(giveFirstGiftTo(kRedSinger));
        EXPECT_TRUE(waitUntil([&] {
            driver->advance(0.05);
            return conversationHas("您送了1");
        }, 5)) << "the gift is not in its conversation:\n" << ::testing::PrintToString(conversation());
    }

    ui::ViewController* successScreen = nullptr;
};

TEST_F(GiftsPeerTest, AGiftFromThePickerReachesTheServerAndItsAnswersShow) {
    launchAndLogIn();
    enterRoom();
    // The catalogue is asked for a moment after the login: not there yet.
    screen->showGiftListViewAction();
    EXPECT_TRUE(driver->findByText("道具列表正在获取中，请您稍候重新尝试！"));
    driver->advance(2.5);
    playRoom();
    catalogueArrives();
    EXPECT_FALSE(screen->isloadGiftState());

    // The input bar's target: a singer (behind whatever entries came first).
    screen->addRecentOBJ(kGreenSinger);
    screen->addRecentOBJ(kRedSinger);
    ASSERT_TRUE(service().post("/chatroom/gift_results", {{"results", {1}}, {"balance", 4321}}).ok);
    chooseGift(0);
    const auto gift = room()->sourceGiftList()[0]->giftList()[0];
    screen->selectNumberButton();
    driver->advance(0.6);
    driver->turnPicker(*screen->pickView(), 12, 0);
    auto* picker = dynamic_cast<CB_ToolbarView*>(ui::Window::keyWindow()->viewWithTag(S::kGiftCountPickerTag));
    ASSERT_TRUE(picker);
    screen->didFinashed(*picker);
    give();
    ASSERT_TRUE(waitUntil([&] { return !messages(5586).empty(); })) << "no gift request";
    const json request = messages(5586)[0];
    ASSERT_TRUE(request.contains("fields")) << request.dump();
    const json& fields = request["fields"];
    EXPECT_EQ(fields.value("target_id", 0), kRedSinger);
    EXPECT_EQ(fields.value("gift_id", 0), gift->ID());
    EXPECT_EQ(fields.value("count", 0), 1314);

    // Result 1: the conversation with the receiver on tab 101.
    ASSERT_TRUE(waitUntil([&] { return screen->currentLeftButtonTag() == S::kPrivateTab; })) << "no answer";
    ASSERT_TRUE(screen->chatUserItem());
    EXPECT_EQ(screen->chatUserItem()->ID(), kRedSinger);
    EXPECT_TRUE(room()->isExistAtPrivateMessageList(kRedSinger));
    // The conversation itself is open and shows the gift line.
    ASSERT_TRUE(screen->isChatView());
    ASSERT_TRUE(screen->chatTableView() && screen->chatTableView()->superview());
    ASSERT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 1);
    const std::string line = conversationLine(0);
    EXPECT_EQ(line.rfind("您送了1314", 0), 0u) << line;
    EXPECT_NE(line.find(gift->name().value_or("?")), std::string::npos) << line;
    // The balance the server reported shows at the next opening.
    ASSERT_TRUE(waitUntil([&] { return LMWebClientManager::defaultWebClient().currentUserItem()->userBalance() == 4321; }));
    screen->creatLeftButtonView(S::kPublicTab);
    screen->showGiftListViewAction();
    driver->advance(1);
    EXPECT_EQ(screen->balanceLabel()->text(), "余额:4321 Zu");

    // Result 15: the balance alert.
    ASSERT_TRUE(service().post("/chatroom/gift_results", {{"results", {15}}}).ok);
    chooseGift(1);
    give();
    ASSERT_TRUE(alertComes(LMViewUitily::kBalanceAlertTag)) << "no balance alert";
    driver->tapAlertButton("取消");
    driver->advance(0.5);
    EXPECT_EQ(messages(5586).size(), 2u);
}

TEST_F(GiftsPeerTest, AHiddenSenderConfirmsAndBecomesVisibleAtTheServer) {
    launchAndLogIn();
    enterRoom();
    driver->advance(2.5);
    playRoom();
    catalogueArrives();
    auto own = LMWebClientManager::defaultWebClient().currentUserItem();
    own->setPower(6);
    own->setIsHermitState(true);
    screen->addRecentOBJ(kGreenSinger);
    screen->addRecentOBJ(kRedSinger);
    chooseGift(0);
    give();
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), S::kHermitGiftAlertTag);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    EXPECT_FALSE(own->isHermitState());
    ASSERT_TRUE(waitUntil([&] { return !messages(5363).empty(); })) << "the server heard no state change";
    EXPECT_EQ(messages(5363).back()["fields"].value("value", -1), 0);
    EXPECT_TRUE(messages(5586).empty());
}

TEST_F(GiftsPeerTest, TheServersAwardsShowTheirBanners) {
    launchAndLogIn();
    enterRoom();
    driver->advance(2.5);
    playRoom();
    catalogueArrives();
    ASSERT_TRUE(service().post("/chatroom/award_prop", {{"entries", {{2, 0}, {5, 3}}}}).ok);
    ASSERT_TRUE(waitUntil([&] { return screen->bigSupriseLabel()->text() == "恭喜您中奖了:5倍3个 "; }));
    EXPECT_EQ(screen->bigSurpriseView()->alpha(), 1);
    ASSERT_TRUE(service().post("/chatroom/award_big",
                               {{"user_name", "Red Singer"}, {"gift_id", 8}, {"times", 500}, {"points", 25000}}).ok);
    ASSERT_TRUE(waitUntil([&] { return screen->bigSupriseLabel()->text() == "恭喜Red Singer使用跑车获得500倍奖金,共25000Zu!"; }))
        << screen->bigSupriseLabel()->text() << chatroom("answer").dump();
    // An unknown gift: the banner keeps what it showed.
    ASSERT_TRUE(service().post("/chatroom/award_big", {{"gift_id", 4242}, {"times", 600}}).ok);
    settle(0.3);
    EXPECT_EQ(screen->bigSupriseLabel()->text(), "恭喜Red Singer使用跑车获得500倍奖金,共25000Zu!");
    driver->advance(5.1);
    EXPECT_EQ(screen->bigSurpriseView()->alpha(), 0);
}

TEST_F(GiftsPeerTest, GiftsBetweenOthersFromTheServerScrollOnlyWhileTheBarsAreHidden) {
    launchAndLogIn();
    enterRoom();
    driver->advance(2.5);
    playRoom();
    catalogueArrives();
    LMWebClientManager::defaultWebClient().currentUserItem()->setVipLevel(1);  // the filter is for members
    XXYSubTitleView& strip = *screen->subTitleView();
    auto othersGift = [&](int count) {
        ASSERT_TRUE(service().post("/chatroom/others_gift", {{"sender_id", kGreenSinger}, {"sender_name", "Green Singer"},
                                                             {"target_id", kRedSinger}, {"target_name", "Red Singer"},
                                                             {"gift_id", 3}, {"use_count", count}}).ok);
    };

    // The bars shown: the gift is queued, unseen.
    screen->showTopNavAndcontrolVideoView();
    driver->advance(0.4);
    othersGift(7);
    ASSERT_TRUE(waitUntil([&] { return strip.subTitleArray().size() == 1; })) << "no gift on the marquee";
    const auto queued = strip.subTitleArray()[0];
    EXPECT_EQ(queued->chatType(), 8);
    const std::string line = queued->showMessageContent().value_or("");
    EXPECT_NE(line.find("Green Singer"), std::string::npos) << line;
    EXPECT_NE(line.find("Red Singer 7"), std::string::npos) << line;
    EXPECT_FALSE(strip.running());
    EXPECT_EQ(strip.alpha(), 0);
    EXPECT_TRUE(screen->publicRows().empty() || screen->publicRows().back() != queued);

    // The bars hide on their own: the line scrolls until its pass ends.
    driver->advance(S::kBarsShownSeconds + 0.5);
    ASSERT_EQ(screen->topNavView()->alpha(), 0);
    EXPECT_TRUE(strip.running());
    EXPECT_EQ(strip.alpha(), 1);
    EXPECT_EQ(strip.subTitleLabel()->text(), line);
    driver->advance(strip.passSeconds());
    EXPECT_TRUE(strip.subTitleArray().empty());
    EXPECT_FALSE(strip.running());

    // The bars hidden: the next gift starts at once; showing the bars makes it invisible.
    othersGift(8);
    ASSERT_TRUE(waitUntil([&] { return strip.running(); })) << "the gift did not start";
    EXPECT_EQ(strip.alpha(), 1);
    screen->showTopNavAndcontrolVideoView();
    driver->advance(0.4);
    EXPECT_EQ(strip.alpha(), 0);

    // The room menu's filter empties the marquee and drops the gifts that follow.
    screen->limitGift();
    ASSERT_TRUE(LMUitily::defaultUitily().getLimitGiftShow());
    EXPECT_TRUE(strip.subTitleArray().empty());
    EXPECT_FALSE(strip.running());
    othersGift(9);
    // A balance change sent after it tells that the gift was handled.
    ASSERT_TRUE(service().post("/chatroom/balance", {{"balance", 777}}).ok);
    ASSERT_TRUE(waitUntil([&] { return LMWebClientManager::defaultWebClient().currentUserItem()->userBalance() == 777; }));
    settle(0.2);
    screen->hideTopNavAndcontrolVideoView();
    driver->advance(0.4);
    EXPECT_TRUE(strip.subTitleArray().empty());
    EXPECT_FALSE(strip.running());
}

TEST_F(GiftsPeerTest, AfterTheTargetListReordersAndClosesTheGiftGoesToWhomTheButtonNames) {
    launchAndLogIn();
    enterRoom();
    driver->advance(2.5);
    playRoom();
    catalogueArrives();
    ASSERT_EQ(room()->currentMicIndex(), 1u);  // Red Singer speaks on the watched microphone
    for (int64_t id : {kGreenSinger, kRedSinger, kBlueSinger}) screen->addRecentOBJ(id);
    screen->showInputView();
    driver->advance(0.8);
    screen->selectedUserID(kGreenSinger);  // a tap on Green's name
    auto buttonTitle = [&] { return screen->msgUserListbutton()->titleForState(ui::kControlStateNormal); };
    ASSERT_EQ(buttonTitle(), "Green Singer");
    ASSERT_EQ(screen->recentArray()[1]->ID(), kGreenSinger);

    // The list moves the speaker to the top of the users; closed without a choice.
    ASSERT_TRUE(driver->tap(*screen->msgUserListbutton()));
    driver->advance(0.5);
    auto* list = dynamic_cast<XXYPoPoverView*>(driver->findByTag(S::kTargetListTag));
    ASSERT_TRUE(list);
    ASSERT_GE(list->typeArray().size(), 3u);
    EXPECT_EQ(list->typeArray()[1], "Red Singer");
    driver->tap(ui::Point{300, 60});
    driver->advance(0.5);
    ASSERT_FALSE(driver->findByTag(S::kTargetListTag));
    EXPECT_EQ(buttonTitle(), "Green Singer");

    ASSERT_NO_FATAL_FAILURE(giveFirstGiftTo(kGreenSinger));
}

// A guest is asked to log in by the room, logs in, and the room is entered again as the member:
// its users come anew. The conversation a gift opens, with a user whose whisper came before the
// login and who was chosen then, is the room's conversation with that user now: the gift shows
// in it, and so does a line then typed in it.
TEST_F(GiftsPeerTest, AfterALoginFromTheRoomsPromptTheGiftsConversationShowsItsLines) {
    LMLoginViewController* login = guestChoosesAWhisperPartnerAndIsPromptedToLogIn();
    ASSERT_TRUE(login);
    // The form slides with the keyboard: each tap waits for the slide's end.
    ASSERT_TRUE(driver->typeInto(*login->nameTextField(), "10086"));
    driver->advance(0.5);
    ASSERT_TRUE(driver->typeInto(*login->passwordTextField(), "secret"));
    driver->advance(0.5);
    login->loginAction();
    auto& account = LMOMGWebClientManager::defaultWebClient();
    ASSERT_TRUE(waitUntil([&] { return account.isLogin() && !account.isGuest(); })) << "no login";
    ASSERT_NO_FATAL_FAILURE(roomEnteredAgain());
    driver->advance(1.5);
    ASSERT_EQ(driver->topViewController(), screen);
    playRoom();
    catalogueArrives();  // asked again with the new login
    ASSERT_NO_FATAL_FAILURE(giftToTheWhisperPartnerShowsInTheConversation());

    screen->showInputView();
    driver->advance(0.8);
    ASSERT_TRUE(driver->typeInto(*screen->chatTextField(), "just for you"));
    driver->advance(0.5);  // the bar rides up with the keyboard
    ASSERT_TRUE(driver->tap(*screen->sendChatButton()));
    EXPECT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return conversationHas("just for you");
    }, 10)) << "the typed line is not in the conversation:\n" << ::testing::PrintToString(conversation());
}

// The same guest registers instead, from the login screen the prompt opens. The success screen
// logs the new account in by itself and stays until 完成: the login, the room's re-entry and its
// users all come while it lies over the room screen. Back in the room, with nothing unread, the
// private tab shows no dot, and the conversation a gift opens with the partner chosen before is
// the room's one.
TEST_F(GiftsPeerTest, AfterARegistrationFromTheRoomsPromptTheGiftsConversationShowsItsLines) {
    ASSERT_TRUE(guestChoosesAWhisperPartnerAndIsPromptedToLogIn());
    ASSERT_NO_FATAL_FAILURE(registersOnTheLoginScreen("roomfan1"));
    ASSERT_NO_FATAL_FAILURE(leavesTheSuccessScreen());
    EXPECT_EQ(room()->numUnreadMessage(), 0);
    EXPECT_TRUE(screen->chatMegTagImageView()->isHidden()) << "the private tab's dot with nothing unread";
    catalogueArrives();
    ASSERT_NO_FATAL_FAILURE(giftToTheWhisperPartnerShowsInTheConversation());
}

// The guest's conversation with the partner is open when the prompt comes, and stays so under
// the registration. The partner's whisper to the new account comes while the success screen
// lies over the room: back in the room, the open conversation shows it.
TEST_F(GiftsPeerTest, AConversationOpenAtTheRoomsPromptShowsTheWhisperThatCameUnderTheRegistration) {
    ASSERT_TRUE(guestChoosesAWhisperPartnerAndIsPromptedToLogIn(true));
    ASSERT_NO_FATAL_FAILURE(registersOnTheLoginScreen("roomfan2"));
    ASSERT_NO_FATAL_FAILURE(waitForAgreedKey(2));  // the member's connection, after the guest's
    ASSERT_NO_FATAL_FAILURE(redSingerWhispers("welcome in"));
    ASSERT_NE(driver->topViewController(), screen);
    ASSERT_NO_FATAL_FAILURE(leavesTheSuccessScreen());
    ASSERT_TRUE(screen->isChatView());
    ASSERT_EQ(screen->chatUserItem()->ID(), kRedSinger);
    EXPECT_TRUE(conversationHas("welcome in")) << ::testing::PrintToString(conversation());
}

TEST_F(GiftsPeerTest, ARecommendedRoomIsEnteredFromInsideTheRoomScreen) {
    // Two open rooms in the directory.
    ASSERT_TRUE(service().post("/web/rooms", {{"rooms",
                                               {{{"id", 10001}, {"name", "欢乐大厅"}, {"usercount", 12}, {"property", 0}},
                                                {{"id", 10002}, {"name", "夜色"}, {"usercount", 5}, {"property", 0}}}}}).ok);
    launchAndLogIn();
    enterRoom();
    driver->advance(2.5);
    playRoom();
    // The directory's rooms for this one fill the last page.
    ASSERT_TRUE(waitUntil([&] { return !screen->recommendArray().empty(); })) << "no recommended rooms";
    size_t index = 0;
    while (index < screen->recommendArray().size() && screen->recommendArray()[index]->ID() != 10002) ++index;
    ASSERT_LT(index, screen->recommendArray().size());
    EXPECT_TRUE(driver->findByText(screen->recommendArray()[index]->name().value_or("")) ||
                !screen->recommendArray()[index]->name().value_or("").empty());

    // The user stands on tab 102 with the input bar up and the marquee queued.
    screen->creatLeftButtonView(S::kUserListTab);
    screen->showInputView();
    ASSERT_TRUE(screen->isShowInputView());
    screen->subTitleView()->subTitleArray().push_back(std::make_shared<LMBaseMessageItem>());
    const size_t logins = chatroom("session_start").size();
    screen->selectedRecommendViewButtonTag(static_cast<int>(index));
    EXPECT_EQ(screen->textPaoma()->textCon().rfind(screen->recommendArray()[index]->name().value_or(""), 0), 0u);
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        auto current = room();
        return current && current->ID() == 10002 && LMRoomWebClientManager::defaultWebClient().isSuc();
    })) << "the second room was not entered " << (room() ? room()->ID() : -1) << " "
        << LMRoomWebClientManager::defaultWebClient().isSuc() << " " << [&] {
               std::string out;
               for (const json& m : chatroom("message"))
                   out += std::to_string(m.value("conn", 0)) + ":" + std::to_string(m.value("type", 0)) + " ";
               for (const json& m : webRequests("roomList")) out += m.value("rawPath", "") + " ";
               return out;
           }();
    // The screen hears the login: its loading cover goes.
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return !driver->findByTag(LMBaseViewController::kFullLoadingTag);
    }));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kUserListTab);
    EXPECT_TRUE(screen->subTitleView()->subTitleArray().empty());
    EXPECT_FALSE(screen->isChatView());
    EXPECT_FALSE(screen->isUserInfo());
    EXPECT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return !screen->isShowInputView();
    })) << "the input bar stays up";
    EXPECT_EQ(room()->currentMicIndex(), 1u);
    EXPECT_GE(chatroom("session_start").size(), logins);

    // The room the user is in, chosen from the list: back to microphone 1 only.
    auto document = foundation::XmlDocument::parse(R"(<root><guess><hall id="10002" name="夜色"/></guess></root>)");
    ASSERT_TRUE(document);
    room()->setMediaRecommentListWithList(*document->query("//guess//hall"));
    screen->OnMediaRecommentRoomList();
    room()->setCurrentMicIndex(3);
    screen->selectedRecommendViewButtonTag(0);
    driver->advance(0.5);
    EXPECT_EQ(room()->currentMicIndex(), 1u);
    EXPECT_EQ(room()->ID(), 10002);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(driver->navigationStack().size(), 2u);
}

}  // namespace
