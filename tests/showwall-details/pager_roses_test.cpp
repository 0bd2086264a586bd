// The photo pager and the rose screens against the simulated service: opening on a photo,
// swipes of one and more pages, pinch limits, sharing and saving, the bar; the count cap,
// one giving at a time, refusals; bids and their type.
#include "tests/showwall-details/ShowwallDetailsFixture.h"

#include "LumoraModel/services/LMServicesImpl.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/Application.h"
#include "showwall/LMRankShowBiddingViewController.h"
#include "showwall/LMRankShowGivingViewController.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"

#include <filesystem>

namespace {

using namespace showwall_details_test;

// Shared steps for the pager tests: presenting the pager on an album, swiping without a gesture,
// and telling which served picture a page view holds. Picture numbers join album and index: index
// 2 of a5 is 52.png, index 3 of a12 is 123.png.
class PagerTest : public DetailsTest {
protected:
    // Presents the pager over the visible screen, asking for the album itself.
    std::shared_ptr<LMRankShowScrollPhotoViewController> open(const std::string& album, const std::string& photo) {
        // The pager gets ids and an owner but no photo list, which comes with the answer to its
        // album request. A test therefore waits for the title or an image before it reads the page
        // views.
        auto pager = std::make_shared<LMRankShowScrollPhotoViewController>();
        pager->photoAlbumID = album;
        pager->photoID = photo;
        pager->photoUserItem = std::make_shared<LMPhotoUserItem>(kOwner, "小雪", "", true);
        stack()->topViewController()->presentViewController(pager, false);
        driver->advance(0.5);
        return pager;
    }
    static std::string picture(int n) { return "/pictures/" + std::to_string(n) + ".png"; }
    static bool shows(const LMRankShowScrollPhotoViewController& pager, const ui::ImageView& view, int n) {
        // Compares the end of the path, so whatever stands before /pictures/ does not matter. The
        // slash before the number keeps 150.png from passing for 50.png.
        return pager.pathOf(view).ends_with(picture(n));
    }
    void swipeTo(LMRankShowScrollPhotoViewController& pager, int page) {
        // The offset must be set before the callback is delivered by hand, because the pager works
        // out its page from the offset. Pages are 320 points wide, so page 3 lies at 960.
        pager.scrollView()->setContentOffset(ui::Point{320.0 * page, 0});
        pager.scrollViewDidEndDecelerating(*pager.scrollView());
    }
};

TEST_F(PagerTest, OpensOnThePhotoAndSwipesShowTheServedPhotos) {
    launchAsMember();
    struct Case {
        std::string photo;
        int index;
    };
    // The index counts from zero and the title from one: p5-2 must give index 2 and "3/5". An id
    // the album does not hold falls back to the first photo.
    for (const Case& c : std::vector<Case>{{"p5-0", 0}, {"p5-2", 2}, {"p5-4", 4}, {"unknown", 0}}) {
        SCOPED_TRACE(c.photo);
        auto pager = open("a5", c.photo);
        ASSERT_TRUE(waitUntil([&] { return pager->titleLabel()->text() == std::to_string(c.index + 1) + "/5"; }));
        EXPECT_EQ(pager->currentPageIndex(), c.index);
        EXPECT_TRUE(shows(*pager, *pager->currentPageView(), 50 + c.index));
        // Each comparison checks both directions: the previous view has no path exactly at index
        // 0, the next view exactly at index 4, and in between both must hold one.
        EXPECT_EQ(pager->pathOf(*pager->prevPageView()).empty(), c.index == 0);
        EXPECT_EQ(pager->pathOf(*pager->nextPageView()).empty(), c.index == 4);
        pager->backButtonAction();
        driver->advance(0.5);
    }
    EXPECT_EQ(arg(space("photo/photosofalbum.php").at(0), "num"), "1000");

    auto pager = open("a12", "p12-0");
    ASSERT_TRUE(waitUntil([&] { return pager->currentImage() != nullptr; }));
    int at = 0;
    // The steps are relative, so the pages visited are 1, 3, 6, 4 and 1, each with a neighbour on
    // both sides. The jump from 3 to 6 needs photos 5, 6 and 7 where the views held 2, 3 and 4, so
    // shifting the views by one place would not be enough.
    for (int step : {1, 2, 3, -2, -3}) {
        at += step;
        SCOPED_TRACE(at);
        swipeTo(*pager, at);
        EXPECT_EQ(pager->currentPageIndex(), at);
        EXPECT_EQ(pager->titleLabel()->text(), std::to_string(at + 1) + "/12");
        EXPECT_TRUE(shows(*pager, *pager->currentPageView(), 120 + at));
        if (at > 0) {
            EXPECT_TRUE(shows(*pager, *pager->prevPageView(), 120 + at - 1));
        }
        EXPECT_TRUE(shows(*pager, *pager->nextPageView(), 120 + at + 1));
        // The views must also lie side by side in the scroll view: on page 3 at x 640, 960 and
        // 1280.
        EXPECT_EQ(pager->currentPageView()->frame().x(), 320.0 * at);
        EXPECT_EQ(pager->prevPageView()->frame().x(), 320.0 * (at - 1));
        EXPECT_EQ(pager->nextPageView()->frame().x(), 320.0 * (at + 1));
        // A page change defers the full picture: the load is pending right after the swipe and no
        // longer 0.3 seconds later. Letting it run out in each round keeps it from being mistaken
        // for the next page's load.
        EXPECT_TRUE(pager->hasPendingFullLoad());
        driver->advance(0.3);
        EXPECT_FALSE(pager->hasPendingFullLoad());
    }
}

TEST_F(PagerTest, PinchBarShareAndSave) {
    launchAsMember();
    // The photo is held until a save without it has been tried.
    webCommand("script", {{"route", "pictures/51.png"}, {"delay", 60}});
    auto pager = open("a5", "p5-1");
    ASSERT_TRUE(waitUntil([&] { return pager->titleLabel()->text() == "2/5"; }));

    // Before any photo arrived there is nothing to save.
    pager->savePhoto();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "当前麦没有视频，请稍后尝试！");
    // The release has to come after the service has received the picture request; released
    // earlier, the delay would still hold the picture back.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("pictures", "51.png").empty(); }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return pager->currentImage() != nullptr; }));

    // The scale is kept between 1 and 3: 2 passes unchanged, 5 is cut to 3 and 0.2 is raised to 1.
    for (const auto& [scale, shown] : std::vector<std::pair<double, double>>{{2, 2}, {5, 3}, {0.2, 1}}) {
        pager->pinch(scale);
        EXPECT_EQ(pager->currentPageView()->transform().a, shown) << scale;
    }
    pager->pinch(2.5);
    // Kept by pointer because the views change roles with each swipe. After pages 2, 3 and 4 this
    // same view must have lost its scale of 2.5, or the next photo would appear enlarged.
    auto scaled = pager->currentPageView();
    swipeTo(*pager, 2);
    swipeTo(*pager, 3);
    swipeTo(*pager, 4);  // the scaled view comes back round with another photo
    EXPECT_EQ(scaled->transform().a, 1);

    pager->toggleBar();
    // The bar is checked after its animation has had time to end. Once shown again it must also be
    // back at y 0, not merely unhidden.
    driver->advance(0.6);
    EXPECT_TRUE(pager->headBackView()->isHidden());
    pager->toggleBar();
    driver->advance(0.6);
    EXPECT_FALSE(pager->headBackView()->isHidden());
    EXPECT_EQ(pager->headBackView()->frame().y(), 0);
    expectSnapshot("showwall_pager", {"5/5"});

    pager->shareButtonAction();
    driver->advance(0.5);
    auto& kit = kits::ShareKit::shared();
    ASSERT_TRUE(kit.sheet().has_value());
    // Saving is the sheet's last entry. A find result of 0 means that the shared text begins with
    // the owner's nick given in open().
    EXPECT_EQ(kit.sheet()->entries.back(), "savephoto");
    EXPECT_EQ(kit.sheet()->record.text.find("小雪靓照"), 0u);
    EXPECT_FALSE(kit.sheet()->record.picture.empty());
    ASSERT_TRUE(driver->tapActionSheetButton("保存相册"));
    driver->advance(0.5);
    const auto album = LMServicesImpl::albumFolder();
    ASSERT_TRUE(std::filesystem::exists(album / "IMG_0001.png"));
}

TEST_F(PagerTest, FailedAlbumRequestClosesTheOverlay) {
    launchAsMember();
    webCommand("script", {{"route", "space/m/Controller/photo/photosofalbum.php"}, {"fault", "500"}});
    auto pager = open("a5", "p5-0");
    ASSERT_TRUE(waitUntil([&] { return !driver->textInViewWithTag(LMBaseViewController::kTipTag).empty(); }));
    driver->advance(1);
    EXPECT_EQ(pager->view().viewWithTag(LMBaseViewController::kLoadingTag), nullptr);
    pager->backButtonAction();
    driver->advance(0.5);
    // The default web client is shared and outlives the screen, so a closed pager must no longer
    // be its delegate, also after a failed request.
    EXPECT_NE(LMOtherWebClientManager::defaultWebClient().delegate(), pager.get());
}

class RosesTest : public DetailsTest {};

TEST_F(RosesTest, GivingCapsTheCountAndGivesOnce) {
    launchAsMember();
    webCommand("roses", {{"amount", 30}});
    auto giving = std::make_shared<LMRankShowGivingViewController>();
    giving->spaceId = kOwner;
    push(giving);
    ASSERT_TRUE(waitUntil([&] { return giving->flowerCountLabel()->text() == "30"; }));
    EXPECT_EQ(giving->flowerOneLabel()->text(), "第一名刷玫瑰:999朵");
    auto& field = *giving->flowerNumTextField();
    struct Edit {
        std::string before;
        size_t location;
        std::string typed, after;
    };
    // Each edit inserts at a location and is capped at the 30 roses held: "5" with "0" at 1 would
    // be 50 and becomes 30, "19" with "0" at 1 would be 109 and becomes 30, while 29 fits and
    // stays.
    for (const Edit& e : std::vector<Edit>{{"5", 1, "0", "30"}, {"3", 0, "5", "30"}, {"2", 1, "9", "29"},
                                           {"19", 1, "0", "30"}, {"12", 1, "", "12"}}) {
        field.setText(e.before);
        // Plays the text field's part: the edit is applied here when the handler allows it. When
        // the handler refuses, it has already written the capped count itself, so the field must
        // be left alone.
        if (giving->textFieldShouldChangeCharactersInRange(field, {e.location, 0}, e.typed))
            field.setText(LMRankShowGivingViewController::textAfterEdit(e.before, {e.location, 0}, e.typed));
        EXPECT_EQ(field.text(), e.after) << e.before << "+" << e.typed << "@" << e.location;
    }
    // A paste is capped as a whole.
    field.setText("");
    EXPECT_FALSE(giving->textFieldShouldChangeCharactersInRange(field, {0, 0}, "120"));
    EXPECT_EQ(field.text(), "30");

    field.setText("5");
    // The second tap comes while the first giving is unanswered and must be dropped: one request,
    // and 30 less 5 leaves 25.
    giving->submitbutton();
    giving->submitbutton();
    ASSERT_TRUE(waitUntil([&] { return giving->flowerCountLabel()->text() == "25"; }));
    EXPECT_EQ(rose("GiveRose.fcgi").size(), 1u);
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "赠送成功");

    // Refusals send nothing.
    field.setText("");
    giving->submitbutton();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "赠送和玫瑰不能为空");
    giving->userIdTextField()->setText(kMe);
    field.setText("1");
    giving->submitbutton();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "不能送给自己");
    EXPECT_EQ(rose("GiveRose.fcgi").size(), 1u);

    // A failed answer lets the next giving go (the service took the first one's roses).
    giving->userIdTextField()->setText(kOwner);
    webCommand("script", {{"route", "rose/fcgi-bin/GiveRose.fcgi"}, {"fault", "500"}});
    giving->submitbutton();
    // The next giving is accepted once isGiving() has cleared. The failed one still cost a rose,
    // so the count goes from 25 over 24 to 23, with three requests in all.
    ASSERT_TRUE(waitUntil([&] { return !giving->isGiving(); }));
    giving->submitbutton();
    ASSERT_TRUE(waitUntil([&] { return giving->flowerCountLabel()->text() == "23"; }));
    EXPECT_EQ(rose("GiveRose.fcgi").size(), 3u);
    expectSnapshot("showwall_giving", {"赠送"});
}

TEST_F(RosesTest, AGuestIsAskedToLogInAndNeitherGivesNorRecharges) {
    launch();  // the guest
    auto giving = std::make_shared<LMRankShowGivingViewController>();
    giving->spaceId = kOwner;
    push(giving);
    giving->userIdTextField()->setText(kOwner);
    giving->flowerNumTextField()->setText("1");
    // Both actions go through the same login check, so they are called through member pointers and
    // must give the same alert, screen and lack of requests.
    const struct {
        const char* what;
        void (LMRankShowGivingViewController::*tap)();
    } cases[] = {{"giving", &LMRankShowGivingViewController::submitbutton},
                 {"the recharge item", &LMRankShowGivingViewController::moreFunctionList}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ((*giving).*c.tap)();
        driver->advance(0.3);
        ui::AlertView* alert = driver->visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), LMViewUitily::kLoginAlertTag);
        EXPECT_EQ(alert->message(), "登录后体验更多精彩,还等什么?");
        driver->tapAlertButton("稍等一下");
        driver->advance(1);
        EXPECT_EQ(stack()->topViewController(), giving.get()) << "no recharge screen";
    }
    settle(0.3);
    EXPECT_TRUE(rose("GiveRose.fcgi").empty());
}

TEST_F(RosesTest, BidsTakeTheirTypeFromTheCurrentBid) {
    ui::Screen::mainScreen().configure(480, 1);
    launchAsMember();
    webCommand("roses", {{"cur", 0}});
    // The delayed ranking answer leaves a moment in which the current bid is unknown. A tap then
    // must not open the confirmation, since the bid's type depends on that figure.
    webCommand("script", {{"route", "rose/fcgi-bin/QueryRoseRankingList.fcgi"}, {"delay", 1}});
    auto bidding = std::make_shared<LMRankShowBiddingViewController>();
    push(bidding);
    EXPECT_TRUE(bidding->isTimerRunning());
    bidding->submitbutton();
    EXPECT_EQ(driver->visibleAlert(), nullptr) << "no bid before the figures arrived";
    ASSERT_TRUE(waitUntil([&] { return bidding->useFlowerLabel()->text() == "0"; }));

    bidding->submitbutton();
    driver->advance(0.5);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message(), "是否出价1");
    driver->tapAlertButton("取消");
    driver->advance(0.5);
    EXPECT_TRUE(rose("GrabTopRoseRank.fcgi").empty());

    bidding->submitbutton();
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    // Waiting for the new current bid matters for the second bid: the type is 0 while the current
    // bid is 0, and 1 once a bid stands.
    ASSERT_TRUE(waitUntil([&] { return bidding->useFlowerLabel()->text() == "1"; }));
    ASSERT_EQ(rose("GrabTopRoseRank.fcgi").size(), 1u);
    EXPECT_EQ(rose("GrabTopRoseRank.fcgi")[0]["roseMessage"]["type"], 0);
    EXPECT_EQ(rose("GrabTopRoseRank.fcgi")[0]["roseMessage"]["amount"], 1);

    // Row 98 of the left wheel is 99 and row 4 of the right one adds four zeros, giving 990000.
    bidding->pickerViewDidSelectRow(*bidding->picker(), 98, 0);
    bidding->pickerViewDidSelectRow(*bidding->picker(), 4, 1);
    EXPECT_EQ(bidding->countString(), "990000");
    driver->advance(0.5);
    bidding->submitbutton();
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    ASSERT_TRUE(waitUntil([&] { return rose("GrabTopRoseRank.fcgi").size() == 2; }));
    EXPECT_EQ(rose("GrabTopRoseRank.fcgi")[1]["roseMessage"]["type"], 1);
    EXPECT_EQ(rose("GrabTopRoseRank.fcgi")[1]["roseMessage"]["amount"], 990000);

    // The rules creep on this 480-point screen until their end, then the timer stops.
    driver->advance(0.9);
    EXPECT_GT(bidding->count(), 0);
    driver->advance(600);
    EXPECT_FALSE(bidding->isTimerRunning());
    expectSnapshot("showwall_bidding", {"抢位"});
}

TEST_F(RosesTest, NoRulesTimerOnTallerScreensAndDialWheelsBeforeSeven) {
    ui::Screen::mainScreen().configure(568, 1);
    ui::Device::currentDevice().setSystemVersion("6.1");
    launchAsMember();
    auto bidding = std::make_shared<LMRankShowBiddingViewController>();
    push(bidding);
    // Set back as soon as the screen has been built and before the first assertion: a failing
    // ASSERT leaves the test at once, and the device object is shared.
    ui::Device::currentDevice().setSystemVersion("7.0");
    EXPECT_FALSE(bidding->isTimerRunning());
    EXPECT_EQ(bidding->picker(), nullptr);
    ASSERT_NE(bidding->dialPicker(), nullptr);
    ASSERT_NE(bidding->dialPicker()->delegate(), nullptr);
    // The dial picker reports its choice as finished text through its delegate, so the count is
    // taken over as it is, without wheel rows.
    bidding->dialPicker()->delegate()->DialTimePickerViewSelect("5000");
    EXPECT_EQ(bidding->countString(), "5000");
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
}

}  // namespace
