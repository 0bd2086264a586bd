// The gift marquee on the stepped clock: lines of a pass, pass durations, the queue between
// passes, a stop during a pass; the room screen's feeding and showing of it; award banners.
#include "GiftTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <algorithm>

namespace {

using namespace gift_test;

class Marquee : public GiftScreenTest {
protected:
    // The screen's marquee.
    XXYSubTitleView& strip() { return *screen->subTitleView(); }
    // A marquee of its own over the room screen, which the screen does not drive.
    XXYSubTitleView& alone() {
        if (!alone_) {
            alone_ = std::make_shared<XXYSubTitleView>(ui::Rect(0, 221, 320, 40));
            alone_->setSpeed(100);
            screen->view().addSubview(alone_);
        }
        return *alone_;
    }
    std::shared_ptr<XXYSubTitleView> alone_;
    double widthOf(const std::string& text) {
        return strip().subTitleFont().sizeOf(text, ui::Size{9999, 40}).width;
    }
    void hideBars() {
        screen->hideTopNavAndcontrolVideoView();
        driver->advance(0.4);
    }
};

TEST_F(Marquee, PassesOfOneAndTwoLinesLastTheirWidthOverTheSpeed) {
    ASSERT_TRUE(openGiftRoom());
    EXPECT_EQ(strip().speed(), 100);
    auto& m = alone();
    auto one = othersGift("Ann", "Bob", 1);
    m.subTitleArray().push_back(one);
    m.start();
    // One line: the lower half of the strip, its background 20 points high.
    EXPECT_EQ(m.subTitleLabel()->text(), one->showMessageContent().value_or(""));
    EXPECT_EQ(m.subTitleLabel1()->text(), "");
    EXPECT_EQ(m.subTitleImageView()->frame(), ui::Rect(0, 20, 320, 20));
    EXPECT_EQ(m.bgView()->frame().height(), 20);
    const double w1 = widthOf(one->showMessageContent().value_or(""));
    EXPECT_DOUBLE_EQ(m.passSeconds(), (w1 + 320) / 100);
    EXPECT_DOUBLE_EQ(m.bgView()->frame().x(), -20 - w1);

    // Two more while it runs: they wait for the next pass, which shows both.
    auto two = othersGift("Carol", "Dan", 2), three = othersGift("Eve with a longer name", "Frank", 3);
    m.subTitleArray().push_back(two);
    m.subTitleArray().push_back(three);
    driver->advance(m.passSeconds() - 0.05);
    EXPECT_EQ(m.subTitleArray().size(), 3u);
    driver->advance(0.1);
    ASSERT_EQ(m.subTitleArray().size(), 2u);
    EXPECT_EQ(m.subTitleLabel1()->text(), three->showMessageContent().value_or(""));
    EXPECT_EQ(m.subTitleImageView()->frame(), ui::Rect(0, 0, 320, 40));
    EXPECT_EQ(m.giftImageView1()->alpha(), 1);
    const double wider = std::max(widthOf(*two->showMessageContent()), widthOf(*three->showMessageContent()));
    EXPECT_DOUBLE_EQ(m.passSeconds(), (wider + 320) / 100);
    driver->advance(1.5);
    widget_test::expectSnapshotWithContent(*driver, "marquee-two-lines", 2);

    // Both leave together at its end; the empty queue stops the marquee.
    driver->advance(m.passSeconds() + 0.05);
    EXPECT_TRUE(m.subTitleArray().empty());
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.alpha(), 0);
}

TEST_F(Marquee, AGiftQueuedAfterAStopDuringAPassStillRuns) {
    ASSERT_TRUE(openGiftRoom());
    auto& m = alone();
    m.subTitleArray().push_back(othersGift("Ann", "Bob", 1));
    m.start();
    const double first = m.passSeconds();
    driver->advance(first / 2);
    m.stop();
    EXPECT_TRUE(m.subTitleArray().empty());
    EXPECT_FALSE(m.running());
    auto later = othersGift("Gail", "Hank", 5);
    m.subTitleArray().push_back(later);
    // The stopped pass ends: it takes nothing from the queue and starts nothing.
    driver->advance(first);
    ASSERT_EQ(m.subTitleArray().size(), 1u);
    EXPECT_FALSE(m.running());
    m.start();
    EXPECT_EQ(m.subTitleLabel()->text(), later->showMessageContent().value_or(""));
    driver->advance(m.passSeconds() + 0.05);
    EXPECT_TRUE(m.subTitleArray().empty());
}

TEST_F(Marquee, PauseAndResumeOnlyFlipTheRunningFlag) {
    ASSERT_TRUE(openGiftRoom());
    auto& m = alone();
    m.pause();
    EXPECT_FALSE(m.isPauseBefor());
    m.subTitleArray().push_back(othersGift("Ann", "Bob", 1));
    m.start();
    m.pause();
    EXPECT_FALSE(m.running());
    EXPECT_TRUE(m.isPauseBefor());
    m.resume();
    EXPECT_TRUE(m.running());
    EXPECT_EQ(XXYSubTitleView::documentsPath("gift.png"), (foundation::paths::documents() / "gift.png").string());
}

// A paused layer's clock stands still for it and the layers inside it, and goes on from
// where it stood when resumed; the layers around it keep the media time.
TEST_F(Marquee, PausingALayerStopsItsClockAndResumingGoesOnFromThere) {
    foundation::RunLoop& loop = foundation::RunLoop::main();
    XXYSubTitleView m(ui::Rect(0, 221, 320, 40));
    ui::Layer& moving = m.bgView()->layer();
    ui::Layer& inside = m.subTitleLabel()->layer();
    const auto times = [&] {
        const double now = ui::currentMediaTime();
        return std::vector<double>{m.layer().convertTime(now), moving.convertTime(now), inside.convertTime(now)};
    };
    loop.advance(2);
    const double start = ui::currentMediaTime();
    EXPECT_EQ(times(), (std::vector<double>{start, start, start}));
    XXYSubTitleView::pauseLayer(moving);
    EXPECT_EQ(moving.speed(), 0);
    EXPECT_EQ(moving.timeOffset(), start);
    loop.advance(5);
    EXPECT_EQ(times(), (std::vector<double>{start + 5, start, start}));
    XXYSubTitleView::resumeLayer(moving);
    EXPECT_EQ(moving.speed(), 1);
    EXPECT_EQ(moving.timeOffset(), 0);
    EXPECT_DOUBLE_EQ(moving.beginTime(), 5);
    EXPECT_EQ(times(), (std::vector<double>{start + 5, start, start}));
    loop.advance(3);
    EXPECT_EQ(times(), (std::vector<double>{start + 8, start + 3, start + 3}));
}

TEST_F(Marquee, TheScreenScrollsGiftsOnlyWhileTheBarsAreHiddenAndTheFilterIsOff) {
    ASSERT_TRUE(openGiftRoom());
    user->setVipLevel(1);  // the filter is for members
    auto& m = strip();
    // The bars show after the first appearance: queued, unseen.
    screen->addGiftToMarquee(othersGift("Ann", "Bob", 1));
    EXPECT_EQ(m.subTitleArray().size(), 1u);
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.alpha(), 0);
    hideBars();
    EXPECT_TRUE(m.running());
    EXPECT_EQ(m.alpha(), 1);
    driver->advance(1.5);
    widget_test::expectSnapshotWithContent(*driver, "marquee-one-line", 2);
    // Showing the bars makes it invisible; the pass goes on.
    screen->showTopNavAndcontrolVideoView();
    driver->advance(0.4);
    EXPECT_EQ(m.alpha(), 0);
    EXPECT_TRUE(m.running());
    // The room menu's filter empties the queue; gifts while it is on are dropped.
    screen->limitGift();
    EXPECT_TRUE(m.subTitleArray().empty());
    EXPECT_TRUE(LMUitily::defaultUitily().getLimitGiftShow());
    screen->addGiftToMarquee(othersGift("Carol", "Dan", 2));
    EXPECT_TRUE(m.subTitleArray().empty());
    screen->limitGift();
    // Another room: the queue goes.
    screen->addGiftToMarquee(othersGift("Eve", "Fay", 3));
    screen->OnLoginRoomSucc();
    EXPECT_TRUE(m.subTitleArray().empty());
    EXPECT_FALSE(m.running());
}

TEST_F(Marquee, AGiftArrivingWhileTheBarsAreHiddenStartsAtOnce) {
    ASSERT_TRUE(openGiftRoom());
    hideBars();
    EXPECT_FALSE(strip().running());
    screen->addGiftToMarquee(othersGift("Ann", "Bob", 1));
    EXPECT_TRUE(strip().running());
    // Not while the user search is active.
    strip().stop();
    screen->setIsSearchState(true);
    screen->addGiftToMarquee(othersGift("Carol", "Dan", 2));
    EXPECT_FALSE(strip().running());
}

// --- Award banners ---------------------------------------------------------------------------------

TEST_F(Marquee, PropAwardsNameTheEntriesWithCountsAndStayFiveSeconds) {
    ASSERT_TRUE(openGiftRoom());
    struct Case {
        foundation::Json entries;
        std::string text;
    };
    const std::vector<Case> cases = {
        {foundation::Json::array({{{"AwardPropTimes", 0}, {"AwardPropMultiple", 10}}}), "恭喜您中奖了:"},
        {foundation::Json::array({{{"AwardPropTimes", 2}, {"AwardPropMultiple", 5}},
                                  {{"AwardPropTimes", "0"}, {"AwardPropMultiple", 50}},
                                  {{"AwardPropTimes", "1"}, {"AwardPropMultiple", "500"}}}),
         "恭喜您中奖了:5倍2个 500倍1个 "},
    };
    for (const auto& c : cases) {
        screen->OnAwardPropInfo(c.entries);
        EXPECT_EQ(screen->bigSupriseLabel()->text(), c.text);
        EXPECT_EQ(screen->bigSurpriseView()->alpha(), 1);
        driver->advance(5.1);
        EXPECT_EQ(screen->bigSurpriseView()->alpha(), 0);
    }
    // Before the gift panel was ever opened there is no balance line to touch.
    EXPECT_EQ(screen->balanceLabel(), nullptr);
}

TEST_F(Marquee, ALaterAwardKeepsItsFullFiveSeconds) {
    ASSERT_TRUE(openGiftRoom());
    screen->OnAwardPropInfo(foundation::Json::array({{{"AwardPropTimes", 1}, {"AwardPropMultiple", 5}}}));
    driver->advance(3);
    screen->OnAwardBIGsurpriseInfo({{"userName", "小明"}, {"aiGiftID", 8}, {"AwardTimes", 50}, {"uPoint", 25000}});
    EXPECT_EQ(screen->bigSupriseLabel()->text(), "恭喜小明使用跑车获得50倍奖金,共25000Zu!");
    widget_test::expectSnapshotWithContent(*driver, "award-banner", 2);
    driver->advance(2.5);  // the first award's hide was due here
    EXPECT_EQ(screen->bigSurpriseView()->alpha(), 1);
    driver->advance(2.6);
    EXPECT_EQ(screen->bigSurpriseView()->alpha(), 0);
}

TEST_F(Marquee, ABigSurpriseForAGiftOutsideTheCatalogueShowsNoBanner) {
    ASSERT_TRUE(openGiftRoom());
    screen->OnAwardBIGsurpriseInfo({{"userName", "小明"}, {"aiGiftID", 424242}, {"AwardTimes", 5}, {"uPoint", 1}});
    EXPECT_EQ(screen->bigSurpriseView()->alpha(), 0);
    EXPECT_EQ(screen->bigSupriseLabel()->text(), "");
}

}  // namespace
