// The activity banner on its own: the strip's pages and dots for one and three activities,
// the 5 s steps with their wrap, swipes onto the copies, the tap's index for a delegate and
// an outside address, and the timer ending with the banner.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "hall/XXYBannerView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using widget_test::WidgetTest;

constexpr double kW = 310;

struct Picked : XXYBannerViewDelegate {
    void xxyBannerViewdidSelectImageView(int index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

class BannerTest : public WidgetTest {
protected:
    XXYBannerView& build(int n) {
        banner = std::make_shared<XXYBannerView>(ui::Rect(0, 0, kW, 90));
        window->addSubview(banner);
        for (int i = 0; i < n; ++i)
            banner->slideImages().push_back(
                {{"pic", ""}, {"url", "http://elsewhere.example/" + std::to_string(i)}, {"name", "a" + std::to_string(i)}});
        banner->CreatUI();
        driver->settle();
        return *banner;
    }
    double offset() const { return banner->scrollView()->contentOffset().x; }
    int dot() const { return banner->pageControl()->currentPage(); }
    // A paging swipe ends on `page`.
    void endSwipeOn(int page) {
        banner->scrollView()->setContentOffset(ui::Point{page * kW, 0});
        banner->scrollViewDidEndDecelerating(*banner->scrollView());
    }
    std::shared_ptr<XXYBannerView> banner;
};

TEST_F(BannerTest, PagesDotsAndStepsForOneAndThreeActivities) {
    struct Case {
        int n;
        std::vector<std::pair<double, int>> steps;  // (offset, dot) after each further 5 s
    };
    const Case cases[] = {
        {1, {{kW, 0}, {kW, 0}, {kW, 0}}},  // resets to the copy and moves on to the same one
        {3, {{2 * kW, 1}, {3 * kW, 2}, {kW, 0}, {2 * kW, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        build(c.n);
        EXPECT_EQ(banner->scrollView()->contentSize().width, (c.n + 2) * kW);
        EXPECT_EQ(offset(), kW) << "the first activity is shown";
        EXPECT_EQ(banner->pageControl()->numberOfPages(), c.n);
        EXPECT_EQ(banner->pageControl()->frame(), ui::Rect((kW - 15.0 * c.n) / 2, 75, 15.0 * c.n, 15));
        EXPECT_EQ(dot(), 0);
        EXPECT_TRUE(banner->timerRunning());
        driver->advance(4.9);
        EXPECT_EQ(offset(), kW) << "not before 5 s";
        driver->advance(0.6);  // the step's animated scroll ends
        EXPECT_EQ(offset(), c.steps[0].first);
        EXPECT_EQ(dot(), c.steps[0].second);
        for (size_t i = 1; i < c.steps.size(); ++i) {
            driver->advance(5);
            EXPECT_EQ(offset(), c.steps[i].first) << i;
            EXPECT_EQ(dot(), c.steps[i].second) << i;
        }
        banner->removeFromSuperview();
    }
}

TEST_F(BannerTest, SwipesOntoTheCopiesLandOnTheRealPages) {
    build(3);
    struct Case {
        int page;
        double landed;
        int dot;
    };
    const Case cases[] = {{0, 3 * kW, 2}, {4, kW, 0}, {2, 2 * kW, 1}, {3, 3 * kW, 2}, {1, kW, 0}};
    for (const Case& c : cases) {
        endSwipeOn(c.page);
        EXPECT_EQ(offset(), c.landed) << c.page;
        EXPECT_EQ(dot(), c.dot) << c.page;
    }
    // A swipe keeps the timer's rhythm: the step still comes 5 s after the build.
    driver->advance(2);
    endSwipeOn(2);
    driver->advance(2.9);
    EXPECT_EQ(offset(), 2 * kW);
    driver->advance(0.7);
    EXPECT_EQ(offset(), 3 * kW);
}

// A swipe whose settle the 5 s step meets: the step is left out, the strip rests on a
// picture's own page with its dot, and the next step turns it.
TEST_F(BannerTest, AStepThatMeetsASwipesSettleIsLeftOut) {
    build(3);
    auto now = [] { return foundation::RunLoop::main().now(); };
    double step = now() + XXYBannerView::kStepSeconds;
    struct Case {
        const char* name;
        int from;
        double landed;
        int dot;
        double next;
        int nextDot;
    };
    const Case cases[] = {
        {"from a middle picture", 2, 3 * kW, 2, kW, 0},
        {"from the last picture onto the first's copy", 3, kW, 0, 2 * kW, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endSwipeOn(c.from);
        // A swipe to the left lifted 0.15 s before the step.
        driver->advance(step - 0.25 - now());
        driver->drag(ui::Point{250, 45}, ui::Point{150, 45}, 0.1, 5);
        ASSERT_TRUE(banner->scrollView()->isDecelerating()) << "settling";
        driver->advance(0.65);
        EXPECT_FALSE(banner->scrollView()->isDecelerating());
        EXPECT_EQ(offset(), c.landed);
        EXPECT_EQ(dot(), c.dot);
        driver->advance(XXYBannerView::kStepSeconds);
        EXPECT_EQ(offset(), c.next) << "turned by the next step";
        EXPECT_EQ(dot(), c.nextDot);
        step += 2 * XXYBannerView::kStepSeconds;
    }
    // A finger resting on the strip as the step comes: left out too.
    const double before = offset();
    driver->advance(step - 0.1 - now());
    driver->host().touchDown(ui::Point{150, 45});
    driver->advance(0.5);
    driver->host().touchUp(ui::Point{150, 45});
    driver->advance(0.5);
    EXPECT_EQ(offset(), before);
    driver->advance(XXYBannerView::kStepSeconds);
    EXPECT_EQ(offset(), before + kW) << "turned by the next step";
}

TEST_F(BannerTest, ATapReportsTheShownActivityAndOpensItsAddress) {
    build(3);
    Picked picked;
    banner->setDelegate(&picked);
    endSwipeOn(2);
    ASSERT_TRUE(driver->tap(*banner->scrollView()));
    EXPECT_EQ(picked.indexes, std::vector<int>{1});
    const auto calls = services->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "openURL:http://elsewhere.example/1"), calls.end());
    banner->setDelegate(nullptr);
}

TEST_F(BannerTest, NoActivityNoStripAndTheTimerEndsWithTheBanner) {
    build(0);
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 0);
    build(2);
    EXPECT_TRUE(banner->timerRunning());
    banner->removeFromSuperview();
    banner.reset();
    driver->advance(12);  // a timer that outlived its banner would step a freed strip
}

}  // namespace
