// The show wall's pull-down refresh header and pull-up load-more footer driven by real drags
// of a table: the trigger distance, one trigger per pull, none while the delegate is
// loading, the open inset until loading finishes, and the texts of each state.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "platform/ui/TableView.h"
#include "showwall/LMLoadMoreTableFooterView.h"
#include "showwall/LMRefreshTableHeaderView.h"

namespace {

using widget_test::WidgetTest;

// The fixture is the table's data source and delegate and also the delegate of both pull views.
// Each scroll callback of a drag passes through it to the header and the footer, and their
// triggers come back into it as counts. Both views ask the same loadingNow flag, so a load started
// by one holds off the other too. A test ends a load in two steps: it clears the flag, then calls
// the view's own finished method.
class RefreshViewsTest : public WidgetTest,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public LMRefreshTableHeaderDelegate,
                         public LMLoadMoreTableFooterDelegate {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 400));
        table->setDataSource(this);
        table->setDelegate(this);
        window->addSubview(table);
        // The rows have to be loaded first, because the footer's frame below starts at the content
        // height read from the table.
        table->reloadData();
        // The frame runs from -400 to 0, so the header ends where the rows begin and shows only
        // when the table is pulled past its top.
        header = std::make_shared<LMRefreshTableHeaderView>(ui::Rect(0, -400, 320, 400));
        header->setDelegate(this);
        table->addSubview(header);
        footer = std::make_shared<LMLoadMoreTableFooterView>(ui::Rect(0, table->contentSize().height, 320, 400));
        footer->setDelegate(this);
        table->addSubview(footer);
    }
    void TearDown() override {
        // The table was given plain pointers to the fixture, so they are taken back before the
        // base teardown can cause another callback.
        table->setDelegate(nullptr);
        table->setDataSource(nullptr);
        WidgetTest::TearDown();
    }

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 20; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>();
    }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override {
        header->refreshScrollViewDidScroll(scrollView);
        footer->loadMoreScrollViewDidScroll(scrollView);
        // The release texts exist only while the finger is down, so they are recorded during the
        // drag; once pullDown or pullUp returns they have been replaced. The entry is taken after
        // both views have handled the scroll.
        if (scrollView.isDragging()) statesSeen.push_back(header->statusLabel().text() + "|" + footer->statusLabel().text());
    }
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) override {
        header->refreshScrollViewDidEndDragging(scrollView);
        footer->loadMoreScrollViewDidEndDragging(scrollView);
    }
    void refreshTableHeaderDidTriggerRefresh(LMRefreshTableHeaderView&) override {
        ++refreshes;
        // The flag stays true until a test clears it, which is how the third drag of each case
        // table meets a load still running.
        loadingNow = true;
    }
    bool refreshTableHeaderDataSourceIsLoading(LMRefreshTableHeaderView&) override { return loadingNow; }
    void loadMoreTableFooterDidTriggerLoad(LMLoadMoreTableFooterView&) override {
        ++loads;
        loadingNow = true;
    }
    bool loadMoreTableFooterDataSourceIsLoading(LMLoadMoreTableFooterView&) override { return loadingNow; }

    // The content follows the finger at half speed past its edges.
    void pullDown(double finger) {
        // The longest pull used, 200, ends at y 250, still inside the 400-point table. The second
        // of driver time afterwards lets the list come to rest, so the caller reads final offsets
        // and insets.
        driver->drag(ui::Point{160, 50}, ui::Point{160, 50 + finger}, 0.3, 10);
        driver->advance(1);
    }
    void pullUp(double finger) {
        // Starting at the bottom edge makes the whole drag count as overpull; from higher up, part
        // of it would only scroll rows.
        table->setContentOffset(table->maximumContentOffset());
        driver->drag(ui::Point{160, 350}, ui::Point{160, 350 - finger}, 0.3, 10);
        driver->advance(1);
    }
    // This looks for a part of an entry, since each entry joins the header's and the footer's
    // text.
    bool sawState(const std::string& text) const {
        for (const auto& s : statesSeen)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<LMRefreshTableHeaderView> header;
    std::shared_ptr<LMLoadMoreTableFooterView> footer;
    std::vector<std::string> statesSeen;
    int refreshes = 0;
    int loads = 0;
    bool loadingNow = false;
};

TEST_F(RefreshViewsTest, HeaderTriggersOnceAPullPastTheDistanceAndStaysOpenUntilFinished) {
    EXPECT_EQ(header->statusLabel().text(), "向下拉动刷新");
    struct Case {
        double finger;
        int refreshes;
        LMRefreshTableHeaderView::State state;
        double topInset;
    };
    // 120 points of finger move the content 60 (short of 65); 160 move it 80.
    const Case cases[] = {{120, 0, LMRefreshTableHeaderView::State::Normal, 0},
                          {160, 1, LMRefreshTableHeaderView::State::Loading, 60},
                          // Loading: a second pull asks nothing more.
                          {200, 1, LMRefreshTableHeaderView::State::Loading, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finger);
        pullDown(c.finger);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(header->state(), c.state);
        EXPECT_DOUBLE_EQ(table->contentInset().top, c.topInset);
    }
    EXPECT_TRUE(sawState("释放立即刷新"));
    EXPECT_EQ(header->statusLabel().text(), "正在加载...");
    EXPECT_TRUE(header->activityView().isAnimating());
    EXPECT_EQ(loads, 0) << "a pull down never loads more";

    // The flag alone changes nothing on screen: the list still rests at -60, matching the inset of
    // 60, until the finished call below.
    loadingNow = false;
    ASSERT_EQ(table->contentOffset().y, -60) << "held open";
    header->refreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(header->state(), LMRefreshTableHeaderView::State::Normal);
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(header->activityView().isAnimating());
    EXPECT_EQ(header->statusLabel().text(), "向下拉动刷新");
    // The inset is already 0 here, while the offset has to be strictly between -60 and 0 after 0.1
    // s and exactly 0 a second later. A jump would fail the middle check.
    driver->advance(0.1);
    EXPECT_GT(table->contentOffset().y, -60) << "the header closes with the loading";
    EXPECT_LT(table->contentOffset().y, 0) << "in an animation";
    driver->advance(1);
    EXPECT_EQ(table->contentOffset().y, 0);

    // Let go past the trigger, the list springs to the open header, not jumps.
    driver->drag(ui::Point{160, 50}, ui::Point{160, 210}, 0.3, 10);
    EXPECT_EQ(refreshes, 2) << "a pull after the end refreshes again";
    // The drag is made without pullDown, so no time has passed since the release. 160 points of
    // finger leave the list near -80, and it must be beyond -60 for the spring back to be visible.
    const double letGo = table->contentOffset().y;
    ASSERT_LT(letGo, -60);
    driver->advance(0.1);
    EXPECT_GT(table->contentOffset().y, letGo);
    EXPECT_LT(table->contentOffset().y, -60);
    driver->advance(1);
    EXPECT_EQ(table->contentOffset().y, -60);
}

TEST_F(RefreshViewsTest, HeaderAsksNothingWhileTheDelegateIsLoadingAndShowsTheLastUpdate) {
    loadingNow = true;  // e.g. the first page is still on its way
    // 200 points of finger move the content 100, well past 65, so the loading flag is the only
    // thing that holds the refresh back.
    pullDown(200);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(header->state(), LMRefreshTableHeaderView::State::Normal);
    header->refreshLastUpdatedDate();
    // rfind with position 0 compared to 0 is a starts-with test; what follows the prefix is not
    // compared.
    EXPECT_EQ(header->lastUpdatedLabel().text().rfind("最后更新: ", 0), 0u) << header->lastUpdatedLabel().text();
    header->setDelegate(nullptr);
    header->refreshLastUpdatedDate();  // nothing to ask
}

TEST_F(RefreshViewsTest, FooterLoadsOnceAPullUpPastTheDistanceAndKeepsItsBottomInset) {
    EXPECT_EQ(footer->statusLabel().text(), "上拉加载更多");
    struct Case {
        double finger;
        int loads;
        LMLoadMoreTableFooterView::State state;
        double bottomInset;
    };
    // These are the header's distances mirrored at the bottom edge, again with counts that add up
    // from row to row.
    const Case cases[] = {{120, 0, LMLoadMoreTableFooterView::State::Normal, 0},
                          {160, 1, LMLoadMoreTableFooterView::State::Loading, 60},
                          {200, 1, LMLoadMoreTableFooterView::State::Loading, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finger);
        pullUp(c.finger);
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(footer->state(), c.state);
        EXPECT_DOUBLE_EQ(table->contentInset().bottom, c.bottomInset);
    }
    EXPECT_TRUE(sawState("释放立即加载"));
    EXPECT_EQ(refreshes, 0) << "a pull up never refreshes";
    loadingNow = false;
    footer->loadMoreScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(footer->state(), LMLoadMoreTableFooterView::State::Normal);
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, 0);
    // The second load shows that the finished call made the footer ready again, not only that its
    // inset went away.
    pullUp(160);
    EXPECT_EQ(loads, 2);
}

TEST_F(RefreshViewsTest, FooterMeasuresFromTheViewsEndWhenTheContentIsShort) {
    // With content of 100 in a view of 400, measuring from the content's end would give 70 + 400 -
    // 100 = 370. The expected 70 is the offset alone, and an offset of -20 gives 0 rather than a
    // negative distance.
    table->setContentSize(ui::Size{320, 100});
    table->setContentOffset(ui::Point{0, 70});
    EXPECT_DOUBLE_EQ(LMLoadMoreTableFooterView::pulledDistance(*table), 70);
    table->setContentOffset(ui::Point{0, -20});
    EXPECT_DOUBLE_EQ(LMLoadMoreTableFooterView::pulledDistance(*table), 0);
}

}  // namespace
