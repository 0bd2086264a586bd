// Personal spaces in the launched application against the simulated service: the header
// reply, follow and unfollow with the service's numbers, like, the guards for guests and
// one's own space, failures, the more-functions popover, the avatar zoom, and a visitor's
// space replacing the shown one while late replies for the old one arrive.
#include "ShowWallServiceTest.h"

#include "screenbase/LMNavigationController.h"
#include "widgets/XXYPhotoAnimation.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItem.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <cmath>
#include <numbers>

namespace {

using namespace showwall_test;

// Records what the space would open in the show wall's later screens.
class RecordingSpace : public LMRankShowPhotoInfoViewController {
public:
    // Entries pile up in call order and are not cleared between steps, so expectations list
    // everything opened so far.
    std::vector<std::string> opened;
    std::vector<LMRankShowCommentsRequest> details;
    ui::ImagePtr background;

protected:
    // The factories note the request and return null, so the tests can check what would open
    // without building that screen.
    std::shared_ptr<LMBaseViewController> makeGivingViewController(const std::string& spaceId) override {
        opened.push_back("giving " + spaceId);
        return nullptr;
    }
    std::shared_ptr<LMBaseViewController> makeFollowerViewController(const std::string& spaceId,
                                                                     const ui::ImagePtr& bgImage) override {
        opened.push_back("followers " + spaceId);
        background = bgImage;
        return nullptr;
    }
    std::shared_ptr<LMBaseViewController> makeReviewViewController(const std::string& spaceId,
                                                                   const ui::ImagePtr& bgImage) override {
        opened.push_back("board " + spaceId);
        background = bgImage;
        return nullptr;
    }
    std::shared_ptr<LMBaseViewController> makeCommentsViewController(const LMRankShowCommentsRequest& request) override {
        details.push_back(request);
        return nullptr;
    }
};

// Turns the view's rotation from radians into degrees. A half turn can come out as 180 or -180, so
// callers compare absolute values.
double degreesOf(const ui::View& view) { return widget_test::rotationOf(view.transform()) * 180 / std::numbers::pi; }

// The helpers keep two kinds of waiting apart: waitUntil watches for a condition that a service
// reply brings about, and driver->advance moves the animations on. A check made without the right
// one reads a state that is still changing.
class SpaceTest : public ShowWallServiceTest {
protected:
    std::shared_ptr<RecordingSpace> openSpace(const std::string& uid) {
        auto screen = std::make_shared<RecordingSpace>();
        auto item = std::make_shared<LMPhotoUserItem>();
        // Only the uid is filled in, so the name, numbers and signature the tests read have to
        // come from the service's replies.
        item->space_uid = uid;
        screen->setPhotoUserItem(item);
        screen->setShouldShowTabBar(false);
        screen->setShouldShowBaseImageView(false);
        push(screen);
        return screen;
    }
    bool headerShown(RecordingSpace& screen) {
        // The fan count starts empty in the item made by openSpace, so a non-empty one means the
        // header reply has been taken in.
        const bool done = waitUntil([&] { return !screen.photoUserItem()->space_fans.empty() && !overlayShown(); });
        driver->advance(0.5);
        return done;
    }
    ui::Button& followButton(RecordingSpace& s) { return s.showInfoView()->buttonClick(); }
    ui::Button& likeButton(RecordingSpace& s) { return s.showInfoView1()->buttonClick(); }
    size_t sent(const std::string& path) { return spaceRequests(path).size(); }
    // The count has to match exactly: if one tap sends two requests at once, the wait for one more
    // does not succeed.
    bool waitSent(const std::string& path, size_t count) { return waitUntil([&] { return sent(path) == count; }); }
    void answered() {
        // A failed ASSERT here leaves only this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(waitUntil([&] { return !overlayShown(); }));
        driver->advance(0.4);
    }
    void selectTab(RecordingSpace& screen, int tab) {
        driver->tap(*screen.segmentedView()->viewWithTag(100 + tab));
        driver->settle();
    }
};

TEST_F(SpaceTest, HeaderThenFollowUnfollowAndLikeShowTheServicesNumbers) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));
    // The uid sent is 950050, not the 950001 of the space on show; the space itself travels as
    // sid, which the follow steps below check.
    EXPECT_EQ(arg(spaceRequests("user/show.php").back(), "uid"), "950050");
    EXPECT_EQ(screen->showInfoView()->numLabel().text(), "12");
    EXPECT_EQ(screen->showInfoView1()->numLabel().text(), "3");
    EXPECT_EQ(screen->showInfoView()->infoLabel().text(), "关注TA");
    EXPECT_EQ(screen->showInfoView1()->infoLabel().text(), "喜欢");
    EXPECT_EQ(screen->photoUserIDLabel()->text(), "用户ID:950001");
    EXPECT_EQ(screen->photoRoomIDLabel()->text(), "房间ID:10001");
    EXPECT_EQ(screen->photoContentLabel()->text(), "秀星1的签名");
    EXPECT_TRUE(driver->findByText("秀星1")) << "the title";
    EXPECT_TRUE(likeButton(*screen).isEnabled());
    EXPECT_NEAR(std::fabs(degreesOf(followButton(*screen))), 180, 1e-6);
    EXPECT_TRUE(waitUntil([&] { return screen->photoArray().size() == 24; })) << "the photos' first page";

    // The icon, and the number and caption beside it, are one button.
    struct Step {
        const char* route;
        ui::View* tapped;
        const char* num;
        const char* caption;
        double degrees;
    };
    // The order matters: the second step cancels the follow made by the first, taking the number
    // from 12 to 13 and back. One step taps the icon and the other the caption, so both parts of
    // the button are covered.
    const Step steps[] = {{"user/create.php", &followButton(*screen), "13", "已关注", -45},
                          {"user/cancel.php", &screen->showInfoView()->infoLabel(), "12", "关注TA", 180}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.route);
        // Counting before the tap ties the wait to this step's own request.
        const size_t before = sent(step.route);
        driver->tap(*step.tapped);
        ASSERT_TRUE(waitSent(step.route, before + 1));
        EXPECT_EQ(arg(spaceRequests(step.route).back(), "sid"), kAnchor);
        // The button is off while its request is under way, so its coming back marks the answer as
        // handled. The 0.4 s after it lets the turn of the icon finish.
        ASSERT_TRUE(waitUntil([&] { return followButton(*screen).isEnabled(); }));
        driver->advance(0.4);
        EXPECT_EQ(screen->showInfoView()->numLabel().text(), step.num);
        EXPECT_EQ(screen->showInfoView()->infoLabel().text(), step.caption);
        EXPECT_NEAR(std::fabs(degreesOf(followButton(*screen))), std::fabs(step.degrees), 1e-6);
        // The absolute comparison above would accept 45 as well as -45, so the direction is
        // checked separately. It is left out for 180, where either sign is the same position.
        if (step.degrees < 0) {
            EXPECT_LT(degreesOf(followButton(*screen)), 0);
        }
    }

    tapOn(likeButton(*screen));
    // Checked straight after the tap, with no wait, so the button has to go off before the answer
    // arrives.
    EXPECT_FALSE(likeButton(*screen).isEnabled());
    ASSERT_TRUE(waitSent("user/praise.php", 1));
    answered();
    EXPECT_EQ(screen->showInfoView1()->numLabel().text(), "4");
    EXPECT_EQ(screen->showInfoView1()->infoLabel().text(), "已喜欢");
    EXPECT_FALSE(likeButton(*screen).isEnabled()) << "liked once";
    // The animation runs 2.5 s and only a fraction of that has been played, so it is still on the
    // layer. Its forwards fill and removedOnCompletion being false would keep it there after its
    // end as well.
    const auto* scale = dynamic_cast<const ui::KeyframeAnimation*>(likeButton(*screen).layer().animationForKey("likeScale"));
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->keyPath, "transform.scale");
    EXPECT_DOUBLE_EQ(scale->duration, 2.5);
    EXPECT_EQ(scale->values, (std::vector<ui::AnimationValue>{1.0, 1.5, 1.0}));
    EXPECT_EQ(scale->fillMode, ui::FillMode::Forwards);
    EXPECT_FALSE(scale->removedOnCompletion);
    snapshotWithTexts("showwall-space-photos", {"秀星1", "已喜欢", "TA的照片"});
}

TEST_F(SpaceTest, GuestsAndOwnersActionsSendNothing) {
    launchToHome();  // a guest
    auto screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));
    for (ui::Button* button : {&followButton(*screen), &likeButton(*screen), screen->roseButton()}) {
        tapOn(*button);
        driver->settle();
        auto* alert = driver->visibleAlert();
        ASSERT_TRUE(alert) << "the login prompt";
        EXPECT_EQ(alert->tag(), LMViewUitily::kLoginAlertTag);
        // More than one login prompt may be standing, so they are dismissed until none is left;
        // otherwise one could be taken for the next button's prompt.
        while (driver->visibleAlert() && driver->visibleAlert()->tag() == LMViewUitily::kLoginAlertTag) {
            driver->tapAlertButton("稍等一下");
            driver->advance(0.5);
        }
    }
    EXPECT_TRUE(screen->opened.empty());
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);

    // Logging in as 950001, the uid of the space opened next, makes the member its owner.
    logInMember(950001, "秀星1");
    screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));
    for (ui::Button* button : {&followButton(*screen), &likeButton(*screen)}) {
        tapOn(*button);
        driver->settle();
        EXPECT_TRUE(tipShows("不能对自己进行操作"));
        // The button stays on because the tap is refused before a request starts; a sent follow or
        // like would have switched it off.
        EXPECT_TRUE(button->isEnabled());
        // Gives the tip time to go, so the next button has to bring up its own.
        driver->advance(2.1);
    }
    tapOn(*screen->roseButton());
    EXPECT_EQ(screen->opened, (std::vector<std::string>{"giving 950001"})) << "the giving screen refuses it itself";
    settle(0.3);
    // The sum covers the whole test, the guest's taps as well as the owner's. The short settle
    // before it gives a request sent by mistake time to reach the service.
    EXPECT_EQ(sent("user/create.php") + sent("user/cancel.php") + sent("user/praise.php"), 0u);
}

// One screen goes through the failures in sequence, and each step builds on the last: the stalled
// follow must succeed before there is anything to cancel. Follow and like differ on refusal: the
// follow button comes back, the like button stays off.
TEST_F(SpaceTest, FailedFollowAndLikeRequests) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));

    // No second request while one is under way.
    script({{"route", "space/m/Controller/user/create.php"}, {"fault", "stall"}, {"count", 1}});
    tapOn(followButton(*screen));
    ASSERT_TRUE(waitSent("user/create.php", 1));
    // The reply is held by the service, so the button can be seen in its waiting state for as long
    // as needed.
    EXPECT_FALSE(followButton(*screen).isEnabled());
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return followButton(*screen).isEnabled(); }));
    driver->advance(2.1);
    // Now followed. Lost in transport: the button works again and the tip tells.
    script({{"route", "space/m/Controller/user/cancel.php"}, {"fault", "drop"}});
    tapOn(followButton(*screen));
    ASSERT_TRUE(waitUntil([&] { return followButton(*screen).isEnabled(); }));
    driver->settle();
    EXPECT_TRUE(tipShows("无法连接网络，请配置您的网络重新尝试！"));
    // 13 is the number the follow brought; a cancel that did not get through must not lower it.
    EXPECT_EQ(screen->showInfoView()->numLabel().text(), "13");
    driver->advance(2.1);
    // Refused: the service's text, the button back.
    script({{"route", "space/m/Controller/user/cancel.php"},
            {"body", R"({"code": "A00009", "msg": "取消失败"})"}, {"type", "json"}});
    tapOn(followButton(*screen));
    // Waits for the button and the tip together, since either alone could be true before the
    // refusal has been fully shown.
    ASSERT_TRUE(waitUntil([&] { return followButton(*screen).isEnabled() && driver->findByTag(LMBaseViewController::kTipTag); }));
    EXPECT_TRUE(tipShows("取消失败"));
    EXPECT_EQ(screen->showInfoView()->infoLabel().text(), "已关注");
    driver->advance(2.1);

    script({{"route", "space/m/Controller/user/praise.php"}, {"fault", "drop"}});
    tapOn(likeButton(*screen));
    ASSERT_TRUE(waitUntil([&] { return likeButton(*screen).isEnabled(); })) << "a like lost in transport may be sent again";
    driver->advance(2.1);
    script({{"route", "space/m/Controller/user/praise.php"},
            {"body", R"({"code": "A00009", "msg": "今天已喜欢过"})"}, {"type", "json"}});
    tapOn(likeButton(*screen));
    ASSERT_TRUE(waitUntil([&] { return driver->findByTag(LMBaseViewController::kTipTag) != nullptr; }));
    EXPECT_TRUE(tipShows("今天已喜欢过"));
    // The tip can appear before the button's final state is set, so some time passes before the
    // button is checked as still off.
    settle(0.3);
    EXPECT_FALSE(likeButton(*screen).isEnabled()) << "a refusal keeps it off";
    EXPECT_FALSE(overlayShown());
}

TEST_F(SpaceTest, LateRepliesForTheOldSpaceChangeNothingAfterAVisitorSwitch) {
    launchToHome();
    logInMember();
    foundation::UserDefaults::standard().setBool("customView2", true);
    ranking(4);
    auto ranked = openRanking(4);
    // The header and the photos of the first space are held back.
    script({{"route", "space/m/Controller/user/show.php"}, {"fault", "stall"}, {"count", 1}});
    script({{"route", "space/m/Controller/photo/photos.php"}, {"fault", "stall"}, {"count", 1}});
    ranked->photoCellbuttonSelect(0);
    driver->advance(0.5);
    auto* screen = top<LMRankShowPhotoInfoViewController>();
    ASSERT_TRUE(screen);
    // The photo request must have reached the service before the switch, or the stall would catch
    // the visitor's request instead.
    ASSERT_TRUE(waitSent("photo/photos.php", 1));
    screen->selectedSegmentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return screen->lastUserArray().size() == 30; }));
    driver->settle();
    snapshotWithTexts("showwall-space-visitors", {"最近访客"});

    // A visitor without a space, then one with a space.
    screen->photoInfo3CellbuttonSelect(1);
    driver->settle();
    EXPECT_TRUE(tipShows("个人空间未开通"));
    screen->photoInfo3CellbuttonSelect(0);
    // There is no wait between the tap and these two checks: the tab and the visitor list have to
    // be reset at once, before a reply for the new space comes.
    EXPECT_EQ(screen->currentSegmentIndex(), 0);
    EXPECT_TRUE(screen->lastUserArray().empty());
    // Both of the visitor's replies are in while the old ones are still held, so what the release
    // brings next can only be late.
    ASSERT_TRUE(waitUntil([&] { return screen->photoUserItem()->space_nick == "秀星3" && screen->photoArray().size() == 23; }));
    EXPECT_EQ(arg(spaceRequests("user/show.php").back(), "sid"), kVisitor);

    webCommand("release");
    settle(0.5);
    driver->settle();
    EXPECT_EQ(screen->photoUserItem()->space_uid, kVisitor);
    EXPECT_EQ(screen->photoUserItem()->space_nick, "秀星3") << "the old header's sid is not the space shown";
    EXPECT_EQ(screen->photoArray().size(), 23u) << "the old space's photos are dropped";
    // The first space's first page brought 24 photos and the footer goes by the page being full;
    // 23 falls one short.
    EXPECT_TRUE(screen->refreshFootView()->isHidden()) << "23 photos: no further page";

    // 7 visitors: two rows, the second with one avatar.
    screen->selectedSegmentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return screen->lastUserArray().size() == 7; }));
    driver->settle();
    // Six avatars fit a row, so 7 visitors make rows of 6 and 1. The second row's tag of 6 is the
    // zero-based index of its first visitor, and its unused second button has to be hidden.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(2), 2);
    auto* second = dynamic_cast<LMRankShowPhotoInfo3Cell*>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 2)).get());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->dataList().size(), 1u);
    EXPECT_EQ(second->currentTag(), 6);
    EXPECT_FALSE(second->avatarButton(0).isHidden());
    EXPECT_TRUE(second->avatarButton(1).isHidden());

    // The ranking's item was handed over, not shared.
    const auto& first = *ranked->arrayList()[0];
    // The screen filled in its own item from the replies. Had it kept the ranking's object, the
    // signature and fan count would show up here.
    EXPECT_EQ(first.space_uid, kAnchor);
    EXPECT_TRUE(first.space_signature.empty());
    EXPECT_TRUE(first.space_fans.empty());
}

// The follow is sent for 950001 and answered only once 950003 is on show. The button must come
// back, but the number and the follow state belong to the old space and must not be applied.
TEST_F(SpaceTest, AFollowAnsweredAfterAVisitorSwitchLeavesTheNewSpacesCounters) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));
    script({{"route", "space/m/Controller/user/create.php"}, {"fault", "stall"}, {"count", 1}});
    tapOn(followButton(*screen));
    ASSERT_TRUE(waitSent("user/create.php", 1));
    screen->selectedSegmentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return screen->lastUserArray().size() == 30; }));
    screen->photoInfo3CellbuttonSelect(0);
    // A fan count of 2 identifies the new space's header: the first space has 12, or 13 after the
    // follow.
    ASSERT_TRUE(waitUntil([&] { return screen->photoUserItem()->space_fans == "2" && !overlayShown(); }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return followButton(*screen).isEnabled(); }));
    // The button can return before a number has been shown, so extra time passes in which a wrong
    // 13 would appear.
    settle(0.3);
    driver->advance(0.5);
    EXPECT_EQ(screen->showInfoView()->numLabel().text(), "2") << "950001's new number is not shown for 950003";
    EXPECT_FALSE(screen->photoUserItem()->isfollow);
    EXPECT_EQ(screen->showInfoView()->infoLabel().text(), "关注TA");
}

TEST_F(SpaceTest, PopoverAvatarZoomParallaxAndTeardown) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    ASSERT_TRUE(headerShown(*screen));

    auto* nav = dynamic_cast<LMNavigationController*>(stack());
    ASSERT_TRUE(nav);
    auto right = screen->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(right && right->customView());
    auto* rightButton = dynamic_cast<ui::Button*>(right->customView().get());
    ASSERT_TRUE(rightButton);
    tapOn(*rightButton);
    driver->advance(0.5);
    // Either a missing view or one of another type gives null here, and the next line stops the
    // test before it is used.
    auto* popover = dynamic_cast<XXYPoPoverView*>(driver->findByTag(LMRankShowPhotoInfoViewController::kPopoverTag));
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->typeArray(), (std::vector<std::string>{"关注的人", "空间留言"}));
    // The button stays off as long as the popover is open, which prevents a second one on top;
    // closing it by a choice or by a touch outside turns it on again.
    EXPECT_FALSE(rightButton->isEnabled());
    snapshotWithTexts("showwall-space-popover", {"关注的人", "空间留言"});
    struct Case {
        int row;
        std::vector<std::string> opened;
    };
    // The second row repeats the first entry because opened keeps growing: 1 entry after the first
    // choice, 2 after the second.
    const Case cases[] = {{0, {"followers 950001"}}, {1, {"followers 950001", "board 950001"}}};
    for (const Case& c : cases) {
        // The first round uses the popover opened above; choosing a row closes it, so the second
        // round has to open another.
        if (!driver->findByTag(LMRankShowPhotoInfoViewController::kPopoverTag)) {
            tapOn(*rightButton);
            driver->advance(0.5);  // the list takes touches once it has faded in
        }
        auto* shown = dynamic_cast<XXYPoPoverView*>(driver->findByTag(LMRankShowPhotoInfoViewController::kPopoverTag));
        ASSERT_TRUE(shown && shown->tableView());
        auto cell = shown->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(c.row, 0));
        ASSERT_TRUE(cell);
        tapOn(*cell);
        driver->settle();
        EXPECT_EQ(screen->opened, c.opened);
        EXPECT_TRUE(rightButton->isEnabled());
        ASSERT_TRUE(screen->background);
        // The image handed to the next screen must match the whole view in size, as it is meant to
        // serve as that screen's background.
        EXPECT_EQ(screen->background->size(), screen->view().bounds().size);
    }
    // A touch outside the list only closes it.
    tapOn(*rightButton);
    driver->advance(0.5);
    driver->tap(ui::Point{20, 400});
    driver->settle();
    EXPECT_FALSE(driver->findByTag(LMRankShowPhotoInfoViewController::kPopoverTag));
    EXPECT_TRUE(rightButton->isEnabled());
    // Still the two entries from the cases, so the touch outside chose nothing.
    EXPECT_EQ(screen->opened.size(), 2u);

    driver->tap(*screen->headPhotoImageView());
    driver->settle();
    auto* zoom = driver->find<XXYPhotoAnimation>();
    ASSERT_TRUE(zoom);
    // The zoom lies on the window rather than in the space's view, which is why its starting
    // rectangle is checked separately below.
    EXPECT_EQ(zoom->superview(), app->window().get());
    EXPECT_EQ(zoom->photoRect(), ui::Rect(210, 45, 85, 85)) << "the avatar's frame in the screen's view";
    driver->tap(ui::Point{160, 240});
    driver->advance(1);

    // The offsets cover two pulls past the top and one ordinary scroll. The expected value comes
    // from the screen's own parallaxOffset, so this checks that the scroller follows it, not the
    // formula.
    for (double y : {-100.0, -200.0, 50.0}) {
        screen->tableView()->setContentOffset(ui::Point{0, y});
        EXPECT_DOUBLE_EQ(screen->imageScroller()->contentOffset().y, LMRankShowPhotoInfoViewController::parallaxOffset(y));
    }
    screen->tableView()->setContentOffset(ui::Point{0, 0});

    // Leaving with a follow under way: the late answer reaches nobody.
    script({{"route", "space/m/Controller/user/create.php"}, {"fault", "stall"}, {"count", 1}});
    tapOn(followButton(*screen));
    ASSERT_TRUE(waitSent("user/create.php", 1));
    // The address is kept only to be compared after the screen is gone; it must not be
    // dereferenced.
    const LMOtherWebClientDelegate* released = screen.get();
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    // The pop takes the screen off the stack and this drops the test's own hold on it, so both are
    // needed before the delegate is checked.
    screen.reset();
    EXPECT_NE(LMOtherWebClientManager::defaultWebClient().delegate(), released);
    // The held reply goes out only now, with its screen gone. No expectation follows: the test
    // passes if the reply and the 3 s of remaining animation time run through without touching the
    // old screen.
    webCommand("release");
    settle(0.5);
    driver->advance(3);
}

}  // namespace
