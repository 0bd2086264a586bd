// The pull-to-refresh control over a table: a pull past the trigger starts refreshing once
// and holds the header open; a short pull does nothing; ending closes it.
#include "WidgetTestSupport.h"

#include "widgets/PullRefreshControl.h"
#include "platform/ui/TableView.h"

namespace {

using widget_test::WidgetTest;

struct Rows : ui::TableViewDataSource {
    int count = 3;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return count; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>();
    }
};

class PullRefreshTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 400));
        table->setDataSource(&rows);
        window->addSubview(table);
        table->reloadData();
        control = PullRefreshControl::attach(*table);
        control->addTarget(this, [this](ui::Control&, const ui::Event*) { ++changes; }, ui::kControlEventValueChanged);
    }
    void TearDown() override {
        table->setDataSource(nullptr);
        WidgetTest::TearDown();
    }
    void pull(double distance) {
        driver->drag(ui::Point{160, 100}, ui::Point{160, 100 + distance}, 0.3, 10);
        driver->advance(1);
    }

    Rows rows;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<PullRefreshControl> control;
    int changes = 0;
};

TEST_F(PullRefreshTest, APullPastTheTriggerRefreshesOnce) {
    EXPECT_EQ(control->superview(), table.get());
    EXPECT_TRUE(table->alwaysBounceVertical());
    struct Case {
        double distance;
        int changes;
        bool refreshing;
    };
    // The content follows the finger at half speed past the top: 60 points pull it 30.
    const Case cases[] = {{60, 0, false}, {120, 1, true}, {160, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        pull(c.distance);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(control->isRefreshing(), c.refreshing);
    }
    EXPECT_TRUE(control->spinner().isAnimating());
    EXPECT_EQ(table->contentInset().top, PullRefreshControl::kHeight);
    EXPECT_EQ(table->contentOffset().y, -PullRefreshControl::kHeight) << "held open";

    // It closes in an animation, not at once.
    control->endRefreshing();
    driver->advance(0.1);
    EXPECT_GT(table->contentOffset().y, -PullRefreshControl::kHeight);
    EXPECT_LT(table->contentOffset().y, 0);
    driver->advance(1);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(control->spinner().isAnimating());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    control->endRefreshing();  // nothing to end
    // Let go past the trigger, the list springs to the open header, not jumps.
    driver->drag(ui::Point{160, 100}, ui::Point{160, 260}, 0.3, 10);
    EXPECT_EQ(changes, 2);
    const double letGo = table->contentOffset().y;
    ASSERT_LT(letGo, -PullRefreshControl::kHeight);
    driver->advance(0.1);
    EXPECT_GT(table->contentOffset().y, letGo);
    EXPECT_LT(table->contentOffset().y, -PullRefreshControl::kHeight);
}

// A finger that only stops a list gliding past its top, beyond the trigger, pulls nothing.
TEST_F(PullRefreshTest, AFingerThatStopsAGlidePastTheTriggerRefreshesNothing) {
    rows.count = 40;
    table->reloadData();
    table->setContentOffset(ui::Point{0, 400}, false);
    driver->drag(ui::Point{160, 100}, ui::Point{160, 250}, 0.1, 5);
    for (int i = 0; i < 120 && table->contentOffset().y > -PullRefreshControl::kTriggerOffset - 5; ++i)
        driver->advance(1.0 / 60);
    ASSERT_LT(table->contentOffset().y, -PullRefreshControl::kTriggerOffset - 5);
    ASSERT_TRUE(table->isDecelerating());
    driver->host().touchDown(ui::Point{160, 200});
    driver->advance(0.05);
    driver->host().touchUp(ui::Point{160, 200});
    driver->settle();
    driver->advance(1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(table->contentOffset().y, 0) << "back at its top";
}

TEST_F(PullRefreshTest, BeginRefreshingInCodeSendsNothing) {
    control->beginRefreshing();
    driver->advance(1);
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(table->contentOffset().y, -PullRefreshControl::kHeight);
}

}  // namespace
