// The pull-to-refresh control over a table: a pull past the trigger starts refreshing once
// and holds the header open; a short pull does nothing; ending closes it.
#include "WidgetTestSupport.h"

#include "widgets/PullRefreshControl.h"
#include "platform/ui/TableView.h"

namespace {

using widget_test::WidgetTest;

struct Rows : ui::TableViewDataSource {
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 3; }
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

    control->endRefreshing();
    driver->advance(1);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(control->spinner().isAnimating());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    control->endRefreshing();  // nothing to end
    pull(120);
    EXPECT_EQ(changes, 2);
}

TEST_F(PullRefreshTest, BeginRefreshingInCodeSendsNothing) {
    control->beginRefreshing();
    driver->advance(1);
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(table->contentOffset().y, -PullRefreshControl::kHeight);
}

}  // namespace
