// Cheers, the room applications, the recommended-rooms page, sharing from the room and
// the gift tile, on the virtual clock.
#include "GiftTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/tools/LMShareViewController.h"
#include "account/purse/MYWebViewController.h"
#include "widgets/LMButton.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/webview/RecordingWebEngine.h"
#include "room/LMGiftCellView.h"
#include "room/LMRecommendView.h"
#include "room/LMRoomSalaryViewController.h"
#include "room/web/LMBreakEggViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <fstream>

namespace {

using namespace gift_test;

// Drives the room screen on the virtual clock through cheers, the room applications, the
// recommended-rooms page, sharing and the gift tile. Every test starts with openGiftRoom, which
// gives it the screen, the room and the user that it then changes directly. From there a test
// calls the screen's actions, advances the clock so that animations and tips take their course,
// and reads the result from views, the navigation stack or the shared managers. The cheer
// cool-down and the network override live in shared objects, not in the fixture, so the order of
// steps matters wherever they are touched.
class Extras : public GiftScreenTest {
protected:
    // The recording engine has to be in place before a test opens a web page, because the backpack
    // test reads the requests it kept. The file written here supplies the "backpack" root from
    // which that test's expected address is built.
    void SetUp() override {
        GiftScreenTest::SetUp();
        ui::RecordingWebEngine::install();
        const auto config = home.root() / "gift-services.json";
        lumora::testing::writeFile(config, R"({"roots": {"backpack": "http://bag.lumora.example/"}})");
        LMServiceConfig::useFile(config);
    }
    // The engine factory is emptied only after the base has torn down, so the recording engine
    // stays installed while that runs.
    void TearDown() override {
        GiftScreenTest::TearDown();
        ui::WebView::setEngineFactory({});
    }
    XXYPoPoverView* cheers() const { return dynamic_cast<XXYPoPoverView*>(driver->findByTag(S::kCheerPopoverTag)); }
    // Opens the applications tab anew on every call, since a caller may have pushed another screen
    // in between, and finds the button by its tag. It returns a reference and so has no null to
    // give: a missing button is recorded with ADD_FAILURE (an ASSERT needs a void function) and
    // the test goes on with stray_.
    ui::Button& app(int tag) {
        screen->creatLeftButtonView(S::kAppsTab);
        driver->advance(0.6);
        appButton_ = screen->otherAPPView() ? dynamic_cast<ui::Button*>(screen->otherAPPView()->viewWithTag(tag)) : nullptr;
        if (!appButton_) {
            ADD_FAILURE() << "no room application " << tag;
            appButton_ = &stray_;
        }
        return *appButton_;
    }
    // Rooms for the recommended page, as the directory's answer fills them.
    void recommend(const std::string& halls) {
        // Empty `halls` still makes a well-formed document with a <guess> that holds nothing,
        // which is how a test plays an empty answer. The room takes the list first and the screen
        // is told afterwards. A failing ASSERT leaves only this helper, not the calling test.
        auto document = foundation::XmlDocument::parse("<root><guess>" + halls + "</guess></root>");
        ASSERT_TRUE(document);
        auto nodes = document->query("//guess//hall");
        ASSERT_TRUE(nodes);
        room->setMediaRecommentListWithList(*nodes);
        screen->OnMediaRecommentRoomList();
    }
    ui::Button* appButton_ = nullptr;
    // Stands in for a button that app() did not find; being a member, it outlives the reference
    // returned.
    ui::Button stray_;
};

TEST_F(Extras, CheersGoToTheTargetAndTheManagersCodeDecidesTheTip) {
    ASSERT_TRUE(openGiftRoom());
    screen->selectedcheerButton();
    driver->advance(0.5);
    auto* list = cheers();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->typeArray(), S::cheerTexts());
    EXPECT_EQ(list->typeArray().front(), "宝贝你真棒");
    EXPECT_EQ(list->popverArrow(), 2);
    widget_test::expectSnapshotWithContent(*driver, "cheer-popover");

    // An empty `arrange` changes nothing, an empty `tip` is not looked for, and `alertTag` 0 means
    // that no alert may show.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string tip;
        int alertTag;
        bool sent;
    };
    auto& manager = LMRoomWebClientManager::defaultWebClient();
    // The order counts. The first case sends and so starts the cool-down that the second one
    // needs; the second arranges nothing itself. The no-network case has to stay last, because the
    // loop does not put the network override back.
    const std::vector<Case> cases = {
        {"1 sent", {}, "", 0, true},
        {"4 cool-down", {}, "发送太频繁，请稍后尝试！", 0, false},
        {"2 closed room", [&] { room->setAllowFlowers(false); }, "本房间已暂时关闭喝彩功能！", 0, false},
        {"3 forbidden", [&] { user->setAllowSendFlower(false); }, "您已被禁止喝彩！", 0, false},
        {"1004 hidden", [&] { user->setIsHermitState(true); }, "隐身状态不能喝彩，请取消隐身后重试！", 0, false},
        {"1003 guest", [&] { user->setIsGuest(true); }, "", LMViewUitily::kLoginAlertTag, false},
        {"1001 no network",
         [] { foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable); },
         "无法连接网络，请配置您的网络重新尝试！", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        // The return value tells whether the cheer went out. In the second round 0.5 + 2.5 = 3
        // seconds of virtual time have passed since the first cheer, and it is still refused.
        EXPECT_EQ(screen->sendFlower(kEverybody, 2), c.sent);
        driver->advance(0.5);
        if (!c.tip.empty()) {
            EXPECT_TRUE(driver->findByText(c.tip));
        }
        auto* alert = driver->visibleAlert();
        EXPECT_EQ(alert ? alert->tag() : 0, c.alertTag);
        if (alert) driver->tapAlertButton(alert->cancelButtonIndex());
        driver->advance(2.5);
        // All four switches are put back whichever one the case changed, so that the next refusal
        // has one cause only.
        room->setAllowFlowers(true);
        user->setAllowSendFlower(true);
        user->setIsHermitState(false);
        user->setIsGuest(false);
        // Ends the cool-down left by the first case; otherwise the cases that follow could be
        // refused for it instead of for their own reason. It hangs on the case's name, so renaming
        // the case means changing this line too.
        if (c.name == "4 cool-down") manager.openSendFlower();
    }
}

TEST_F(Extras, ACheerRowSendsToTheChosenTarget) {
    ASSERT_TRUE(openGiftRoom());
    chooseTarget(kReceiver);
    screen->selectedcheerButton();
    driver->advance(0.5);
    ASSERT_TRUE(cheers());
    screen->selectCellTypeid(3, cheers());
    // The flower went out (and its cool-down began): a second one is refused.
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().canSendFlower());
    auto lines = room->publicMessageList();
    ASSERT_FALSE(lines.empty());
    // chooseTarget adds everybody first and the receiver after, so this tells the chosen user from
    // the everybody entry.
    EXPECT_EQ(lines.back()->toID(), kReceiver);
    // Another popover's rows send nothing.
    LMRoomWebClientManager::defaultWebClient().openSendFlower();
    // Sending was opened again just before, so if this popover's row sent a cheer, canSendFlower
    // would turn false below. The popover differs from the cheer list by its tag.
    XXYPoPoverView other(ui::Rect(0, 0, 320, 480));
    other.setTag(402);
    screen->selectCellTypeid(0, &other);
    EXPECT_TRUE(LMRoomWebClientManager::defaultWebClient().canSendFlower());
}

TEST_F(Extras, RoomAppsOpenTheirScreensAndGuestsGetThePrompt) {
    ASSERT_TRUE(openGiftRoom());
    struct Case {
        int tag;
        bool guest;
        std::function<bool(ui::ViewController*)> opened;  // null: the login prompt instead
    };
    auto is = [](auto* typed) { return typed != nullptr; };
    // Tag 30 comes twice, to show that the same button prompts a guest and opens its screen for a
    // member. Tag 32 is tried here only as a guest; the backpack test opens it as a member.
    const std::vector<Case> cases = {
        {30, true, nullptr},
        {30, false, [&](ui::ViewController* v) { return is(dynamic_cast<LMBreakEggViewController*>(v)); }},
        {32, true, nullptr},
        {33, false, [&](ui::ViewController* v) { return is(dynamic_cast<LMRechargeViewController*>(v)); }},
        {34, false,
         [&](ui::ViewController* v) {
             auto* stage = dynamic_cast<LMRankShowPhotoViewController*>(v);
             return stage && stage->hidesBottomBarWhenPushed();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        user->setIsGuest(c.guest);
        // The guest flag is already set when app() opens the tab and when the action runs, so both
        // see the case's user.
        screen->showBreakEggViewController(app(c.tag));
        driver->advance(1);
        if (!c.opened) {
            auto* alert = driver->visibleAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->tag(), LMViewUitily::kLoginAlertTag);
            EXPECT_EQ(top(), screen);
            driver->tapAlertButton(alert->cancelButtonIndex());
        } else {
            // The screen is judged by its type while it is on top, then taken away without
            // animation, so that the next round starts from the room screen again.
            EXPECT_TRUE(c.opened(top()));
            // The recharge centre comes presented, the others pushed.
            if (stack()->presentedViewController())
                stack()->dismissViewControllerAnimated(false);
            else
                stack()->popViewControllerAnimated(false);
        }
        driver->advance(1);
    }
}

TEST_F(Extras, TheSalaryAndBackpackPagesGetTheRoomTheUserAndTheAddress) {
    ASSERT_TRUE(openGiftRoom(true));
    // Set before app(31) opens the tab; the grid test below does the same before it looks for the
    // salary entry.
    user->setPower(6);
    screen->showBreakEggViewController(app(31));
    driver->advance(1);
    auto* salary = dynamic_cast<LMRoomSalaryViewController*>(top());
    ASSERT_TRUE(salary);
    EXPECT_EQ(salary->roomId(), "52001");
    EXPECT_EQ(salary->userId(), std::to_string(user->ID()));
    stack()->popViewControllerAnimated(false);
    driver->advance(1);

    chooseTarget(kReceiver);
    screen->showBreakEggViewController(app(32));
    driver->advance(1);
    auto* bag = dynamic_cast<MYWebViewController*>(top());
    ASSERT_TRUE(bag);
    // The web page adds the language to the address it is given.
    EXPECT_EQ(bag->urlString(), "http://bag.lumora.example/mobile.php?LANG=zh_cn");
    EXPECT_EQ(bag->titleString(), "背包");
    auto* page = ui::RecordingWebEngine::newest();
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->requests().empty());
    // The address is checked twice: above as the controller holds it, here as the web engine was
    // asked to load it. The check for emptiness before it guards front().
    EXPECT_EQ(page->requests().front().url, "http://bag.lumora.example/mobile.php?LANG=zh_cn");
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    // Any other tag opens nothing.
    ui::Button stray;
    // One past 34, the highest tag the tests here open.
    stray.setTag(35);
    screen->showBreakEggViewController(stray);
    driver->advance(1);
    EXPECT_EQ(top(), screen);
}

TEST_F(Extras, RoomAppsGridForAMemberWithTheSalaryPage) {
    ASSERT_TRUE(openGiftRoom());
    user->setPower(6);
    app(30);
    EXPECT_TRUE(driver->findByText("领工资"));
    widget_test::expectSnapshotWithContent(*driver, "room-apps-grid");
}

TEST_F(Extras, TheRecommendedPageShowsTheGridOrNoDataAndKeepsTheLastList) {
    ASSERT_TRUE(openGiftRoom());
    auto* page = screen->recomendView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->delegate(), screen);
    // Counts the labels instead of looking for one, so a second "no data" label left by a refresh
    // would show as 2.
    auto noData = [page] {
        int n = 0;
        for (const auto& sub : page->subviews()) n += sub->displayedText() == "无相关数据" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(noData(), 1);
    showPage(3);
    widget_test::expectSnapshotWithContent(*driver, "recommended-empty", 2);

    recommend(R"(<hall id="10002" name="夜色" pic=""/><hall id="10003" name="Music Lounge"/><hall id="10004" name="知音小屋"/>)");
    ASSERT_EQ(screen->recommendArray().size(), 3u);
    // Only direct subviews are gathered, in their order in the page, so the comparison below also
    // fixes the order in which the rooms are laid out.
    std::vector<ui::Rect> buttons, labels;
    for (const auto& sub : page->subviews()) {
        if (dynamic_cast<LMButton*>(sub.get())) buttons.push_back(sub->frame());
        else if (auto* label = dynamic_cast<ui::Label*>(sub.get())) labels.push_back(label->frame());
    }
    // Two columns, 128 apart (60 and 188), with rows 92 apart (60 and 152), so the third room
    // starts the second row. A label begins 15 to the left of its button, is 30 wider (72 + 30 =
    // 102) and sits at its lower edge: 60 + 54 = 114, and 152 + 54 = 206.
    const std::vector<ui::Rect> expectedButtons = {ui::Rect(60, 60, 72, 54), ui::Rect(188, 60, 72, 54), ui::Rect(60, 152, 72, 54)};
    const std::vector<ui::Rect> expectedLabels = {ui::Rect(45, 114, 102, 20), ui::Rect(173, 114, 102, 20), ui::Rect(45, 206, 102, 20)};
    EXPECT_EQ(buttons, expectedButtons);
    EXPECT_EQ(labels, expectedLabels);
    EXPECT_EQ(noData(), 0);
    EXPECT_TRUE(driver->findByText("Music Lounge"));
    widget_test::expectSnapshotWithContent(*driver, "recommended-grid");

    // An empty answer leaves the last list.
    recommend("");
    EXPECT_EQ(screen->recommendArray().size(), 3u);
}

TEST_F(Extras, ChoosingARecommendedRoom) {
    ASSERT_TRUE(openGiftRoom());
    screen->selectedRecommendViewButtonTag(0);  // nothing listed yet
    EXPECT_EQ(top(), screen);
    // Index 0 is the room the user is in, index 1 another one; the choice below takes index 1, so
    // it needs a login.
    recommend(R"(<hall id="52001" name="Music Hall"/><hall id="10002" name="夜色"/>)");
    room->setCurrentMicIndex(3);
    // Not logged in at the room manager: the login request goes out to no network.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    screen->selectedRecommendViewButtonTag(1);
    driver->advance(0.2);
    EXPECT_TRUE(driver->findByText("无法连接网络，请配置您的网络重新尝试！"));
    // A change of room that fails for want of a network leaves the watched microphone as it was.
    EXPECT_EQ(room->currentMicIndex(), 3u);
    driver->advance(3);
    // Index 7 lies beyond the two rooms listed and brings a tip. The 3 seconds before it keep the
    // network tip apart from this one, as tipText finds a tip by its tag alone.
    screen->selectedRecommendViewButtonTag(7);
    EXPECT_EQ(tipText(), "手机端目前不存在此房间，请您尝试其它房间！");
}

TEST_F(Extras, SharingNeedsAnAccountAndSharesTheTextAndTheWatchedPicture) {
    ASSERT_TRUE(openGiftRoom());
    user->setIsGuest(true);
    screen->showShareView();
    driver->advance(0.5);
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), LMViewUitily::kLoginAlertTag);
    // This has to be asked before the member shares, since that fills the same shared ShareKit.
    EXPECT_FALSE(kits::ShareKit::shared().sheet());
    driver->tapAlertButton(alert->cancelButtonIndex());
    user->setIsGuest(false);

    // Gives microphone 1 a plain colour, which the centre pixel of the shared picture must show
    // below, within the tolerance of `near`.
    sendFrame(1, room_test::Rgb{30, 210, 40});
    driver->advance(0.2);
    screen->showShareView();
    driver->advance(0.5);
    const auto& sheet = kits::ShareKit::shared().sheet();
    ASSERT_TRUE(sheet);
    const std::vector<std::string> targets = {"qzone", "chirplet", "tencent", "renren", "wxsession", "wxtimeline", "faceb", "twitte"};
    EXPECT_EQ(sheet->entries, targets);
    EXPECT_EQ(sheet->record.text, "#Lumora主播#之我推荐--Singer 1(20001),房间:Music Hall(52001)。视频邂逅地址:" +
                                      LMUitily::defaultUitily().appLicationURL());
    EXPECT_EQ(sheet->record.wxMessageType, 2);
    auto picture = ui::Image::fromData(sheet->record.picture.data(), sheet->record.picture.size());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(room_test::near(picture->pixel(picture->pixelWidth() / 2, picture->pixelHeight() / 2), {30, 210, 40}));
    EXPECT_TRUE(driver->findByTitle("facebook"));
    // A copy, so that the comparison at the end does not depend on what becomes of the sheet once
    // its button is tapped.
    const std::string shared = sheet->record.text;
    widget_test::expectSnapshotWithContent(*driver, "room-share-sheet");

    // The program's own Facebook target: its share screen in a form sheet, type 1.
    ASSERT_TRUE(driver->tapActionSheetButton("facebook"));
    driver->advance(1);
    auto* presented = dynamic_cast<LMNavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto* share = dynamic_cast<LMShareViewController*>(presented->topViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->shareType(), 1);
    EXPECT_EQ(share->shareText(), shared);
}

TEST_F(Extras, TheShareTextNamesOnlyARealPerformer) {
    ASSERT_TRUE(openGiftRoom());
    // The text without the "--name(id)" part that a performer adds; the cases below are judged by
    // whether the screen's text equals it.
    const std::string roomOnly =
        "#Lumora主播#之我推荐,房间:Music Hall(52001)。视频邂逅地址:" + LMUitily::defaultUitily().appLicationURL();
    struct Case {
        std::string name;
        uint32_t mic;
        std::function<void()> arrange;
        bool named;
    };
    // "a singer" must come before the placeholder case, which replaces the speaker on the same
    // microphone 2 for the rest of the test. The placeholder is a user object with ID 0, so a
    // speaker being present is not enough to be named. Microphone 9 does not exist in this room of
    // 4.
    const std::vector<Case> cases = {
        {"a singer", 2, {}, true},
        {"nobody", 0, {}, false},
        {"the placeholder speaker", 2,
         [&] {
             auto placeholder = roomUser(0, "此麦当前无人");
             room->micList()[2]->setSpeakerUserItem(placeholder);
         },
         false},
        {"out of range", 9, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        room->setCurrentMicIndex(c.mic);
        const std::string text = screen->shareText();
        EXPECT_EQ(text == roomOnly, !c.named) << text;
    }
    // No video view for the watched microphone: no picture.
    room->setCurrentMicIndex(0);
    EXPECT_EQ(screen->shareImage(), nullptr);
    EXPECT_TRUE(screen->shareMessage().picture.empty());

    screen->savePhotosAlbumSuc(true);
    EXPECT_EQ(tipText(), "保存成功！");
    driver->advance(2.5);
    screen->savePhotosAlbumSuc(false);
    EXPECT_EQ(tipText(), "保存失败，请您重新尝试！");
}

TEST_F(Extras, TheGiftTileShowsTheDefaultPictureUntilTheGiftsPictureIsThere) {
    ASSERT_TRUE(openGiftRoom());
    auto gift = std::make_shared<LMGiftItem>();
    gift->setId(77, "星星", 12);
    // Names under .invalid never resolve, so the picture cannot come from the network and the tile
    // has to fall back on the default one.
    gift->setImageString("http://gifts.invalid/");
    LMGiftCellView tile;
    EXPECT_EQ(tile.frame(), ui::Rect(0, 0, 75, 85));
    tile.setGiftItem(gift);
    EXPECT_EQ(tile.nameLabel()->text(), "星星");
    EXPECT_EQ(tile.priceLabel()->text(), "12Zu");
    // Centred across the tile: (75 - 50) / 2 = 12.5.
    EXPECT_EQ(tile.imageView()->frame(), ui::Rect(12.5, 5, 50, 50));
    EXPECT_EQ(tile.button()->frame(), ui::Rect(0, 0, 75, 85));
    ASSERT_TRUE(tile.imageView()->image());
    EXPECT_EQ(tile.imageView()->image()->size().width, 35);  // the default gift

    // With the picture in the Documents folder it shows at once.
    const auto file = foundation::paths::documents() / gift->giftImageDocPath();
    // An ofstream does not create missing folders; without this the write would fail silently.
    std::filesystem::create_directories(file.parent_path());
    // 16 x 16 pixels of 3 bytes make 768 bytes. The width of 16 tells this picture from the
    // default one, which is 35 wide.
    const auto png = ui::Image::fromRGB24(std::vector<uint8_t>(16 * 16 * 3, 200).data(), 16, 16, false)->pngData();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the next tile looks for it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A new tile with the same gift: the picture is there before setGiftItem is called, and no
    // time is advanced before the check.
    LMGiftCellView found;
    found.setGiftItem(gift);
    ASSERT_TRUE(found.imageView()->image());
    EXPECT_EQ(found.imageView()->image()->size().width, 16);
}

}  // namespace
