// The waterfall view: columns and tile frames, the content height, tiles only for the
// visible part (dropped and made again while scrolling), the reuse store, and the pull of
// 50 points that offers a refresh.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "showwall/PhotoFlowView.h"

#include <set>

namespace {

using widget_test::WidgetTest;

// Builds one entry as the view reads it, by position: the height first, the title third and the
// badge fourth. The badge is passed as text and comes back from the view as a number.
foundation::Json photo(double height, const std::string& title = "图", int badge = 0) {
    return foundation::Json::array({height, "", title, std::to_string(badge)});
}

// Titles count from 1 and badges from 0, so the third photo is "图3" with badge 2.
std::vector<foundation::Json> photos(const std::vector<double>& heights) {
    std::vector<foundation::Json> out;
    for (size_t i = 0; i < heights.size(); ++i) out.push_back(photo(heights[i], "图" + std::to_string(i + 1), static_cast<int>(i)));
    return out;
}

struct Refreshes : PhotoFlowViewDelegate {
    void refreshShouldStart() override { ++count; }
    int count = 0;
};

// Puts a 320 by 400 point view in the window, empty until a test sets its images. The tap callback
// checks that it gets the fixture's controller and notes the tag of the tapped tile, or -1 when
// the gesture has no view.
class FlowViewTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        screen = std::make_shared<ui::ViewController>();
        flow = std::make_shared<PhotoFlowView>(ui::Rect(0, 0, 320, 400), screen.get(),
                                               [this](ui::ViewController& target, ui::GestureRecognizer& tap) {
                                                   EXPECT_EQ(&target, screen.get());
                                                   tapped.push_back(tap.view() ? tap.view()->tag() : -1);
                                               });
        window->addSubview(flow);
    }
    // A set folds equal tags into one, so comparing its size with the number of tiles reveals a
    // tile made twice.
    std::set<int> tagsOnScreen() const {
        std::set<int> tags;
        for (const auto& cell : flow->onScreenCells()) tags.insert(cell->tag());
        return tags;
    }

    // The view is given only the raw pointer, so the fixture has to hold the controller while the
    // view is in use.
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<PhotoFlowView> flow;
    std::vector<int> tapped;
};

// Tiles are 100 wide at x 5, 110 and 215, start at y 4, are 30 points taller than their photo and
// leave a gap of 4 below.
TEST_F(FlowViewTest, EachPhotoGoesUnderTheShortestColumnTiesToTheLeft) {
    struct Case {
        const char* name;
        std::vector<double> heights;
        ui::Point last;  // the last photo's tile origin
        double lastHeight;
    };
    // Heights 100, 50 and 80 give tiles of 130, 80 and 110, so the next free positions are y 138,
    // 88 and 118. The fourth photo goes to the middle column at (110, 88) and is 10 + 30 = 40
    // high.
    const Case cases[] = {{"three then a short one", {100, 50, 80, 10}, {110, 88}, 40},
                          {"equal bottoms", {50, 50, 50, 10}, {5, 88}, 40},
                          {"first of all", {70}, {5, 4}, 100},
                          {"third column lowest", {100, 100, 20, 5}, {215, 58}, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow->setImages(photos(c.heights));
        ASSERT_EQ(flow->imageArray().size(), c.heights.size());
        const auto& last = flow->imageArray().back();
        EXPECT_EQ((ui::Point{last.x, last.y}), c.last);
        EXPECT_DOUBLE_EQ(last.height, c.lastHeight);
        const auto& cell = flow->onScreenCells().back();
        EXPECT_EQ(cell->frame(), ui::Rect(last.x, last.y, 100, last.height));
        // The tag is 100 plus the photo's index in the input, so the fourth photo has tag 103.
        EXPECT_EQ(cell->tag(), 100 + static_cast<int>(c.heights.size()) - 1);
        EXPECT_EQ(cell->strReuseIndentifier(), "LLWaterFlowCell_Identifier");
        EXPECT_FALSE(cell->indexPath());
    }
    const auto& first = flow->imageArray().front();
    EXPECT_EQ(first.title, "图1");
    // The first three of the last case at y 4 in columns 0, 1, 2.
    EXPECT_DOUBLE_EQ(flow->imageArray()[2].x, 215);
    EXPECT_DOUBLE_EQ(flow->imageArray()[2].y, 4);
}

TEST_F(FlowViewTest, ContentHeightEmptyEntriesNilAndAScrolledView) {
    flow->setImages(std::vector<foundation::Json>{foundation::Json::array(), photo(20, "a", 7)});
    // The empty entry gets no record, yet it uses up index 0, so the only photo is tagged 101.
    ASSERT_EQ(flow->imageArray().size(), 1u);
    EXPECT_EQ(flow->onScreenCells().front()->tag(), 101) << "tags count the input, empty entries too";
    EXPECT_EQ(flow->imageArray().front().badge, 7);
    // One point more than the view's height of 400.
    EXPECT_DOUBLE_EQ(flow->contentSize().height, 401) << "short lists can still be pulled";

    flow->setImages(photos(std::vector<double>(30, 100)));
    // Thirty equal photos make ten rows, each a tile of 130 plus the gap of 4, below the top
    // margin of 4: 1344 in all.
    EXPECT_DOUBLE_EQ(flow->contentSize().height, 4 + 10 * 134);
    EXPECT_EQ(flow->imageArray().size(), 30u);
    EXPECT_LT(flow->onScreenCells().size(), 30u) << "tiles only for the first screenful";

    // 20 is the first offset at which new images are refused; at 19, below, they are taken again.
    flow->setContentOffset(ui::Point{0, 20});
    const auto before = flow->imageArray().size();
    flow->setImages(photos({10}));
    EXPECT_EQ(flow->imageArray().size(), before) << "scrolled down: nothing changes";
    flow->setContentOffset(ui::Point{0, 19});
    flow->setImages(std::nullopt);
    EXPECT_TRUE(flow->imageArray().empty());
    EXPECT_TRUE(flow->onScreenCells().empty());
}

TEST_F(FlowViewTest, TilesFollowTheVisibleSpan) {
    flow->setImages(photos(std::vector<double>(30, 100)));  // rows of 134 points
    EXPECT_TRUE(tagsOnScreen().count(100));
    // The visible span is now 700 to 1100. Row 5 runs from 674 to 804 and row 8 starts at 1076, so
    // only rows 5 to 8 meet the limits checked below.
    flow->setContentOffset(ui::Point{0, 700});
    std::set<int> tags = tagsOnScreen();
    EXPECT_FALSE(tags.count(100)) << "the first row scrolled out";
    for (int tag : tags) {
        // Works because this input has no empty entries; with one, tags and records would no
        // longer share an index.
        const auto& record = flow->imageArray()[static_cast<size_t>(tag - 100)];
        EXPECT_LE(record.y, 1100);
        EXPECT_GE(record.y + record.height, 700);
    }
    EXPECT_EQ(tags.size(), flow->onScreenCells().size()) << "no tile twice";
    // The address is compared, so a new tile with the same tag and frame would fail.
    auto* kept = flow->onScreenCells().front().get();
    flow->reloadImageViews();
    EXPECT_EQ(flow->onScreenCells().front().get(), kept) << "a tile on screen is kept";

    flow->setContentOffset(ui::Point{0, 0});
    tags = tagsOnScreen();
    EXPECT_TRUE(tags.count(100)) << "scrolling back makes it again";
    EXPECT_EQ(tags.size(), flow->onScreenCells().size());
    for (const auto& cell : flow->onScreenCells()) EXPECT_EQ(cell->superview(), flow.get());

    driver->tap(*flow->viewWithTag(101));
    EXPECT_EQ(tapped, (std::vector<int>{101}));
}

// Each identifier has its own last-in, first-out store, and taking a tile removes it. A tile with
// an empty identifier cannot be taken out again, and adding null must do no harm.
TEST_F(FlowViewTest, ReuseStoreGivesTheLastTileOfAnIdentifier) {
    auto a = std::make_shared<LLWaterFlowCell>("x");
    auto b = std::make_shared<LLWaterFlowCell>("x");
    auto none = std::make_shared<LLWaterFlowCell>("");
    EXPECT_FALSE(flow->dequeueReusableCellWithIdentifier("x")) << "nothing stored yet";
    flow->addCellToReuseQueue(a);
    flow->addCellToReuseQueue(b);
    flow->addCellToReuseQueue(none);
    flow->addCellToReuseQueue(nullptr);
    EXPECT_FALSE(flow->dequeueReusableCellWithIdentifier(""));
    EXPECT_FALSE(flow->dequeueReusableCellWithIdentifier("y"));
    EXPECT_EQ(flow->dequeueReusableCellWithIdentifier("x"), b);
    EXPECT_EQ(flow->dequeueReusableCellWithIdentifier("x"), a);
    EXPECT_FALSE(flow->dequeueReusableCellWithIdentifier("x"));
}

TEST_F(FlowViewTest, APullOfFiftyPointsOffersTheRefresh) {
    flow->setImages(photos({100, 50, 80}));
    EXPECT_EQ(flow->refreshLabel().text(), "向下拉动刷新");
    // The label is 30 high and sits at y -30, directly above the content, so it shows only while
    // the content is pulled down.
    EXPECT_EQ(flow->refreshLabel().frame(), ui::Rect(10, -30, 310, 30));
    Refreshes refreshes;
    flow->setFlowDelegate(&refreshes);

    // Without the header nothing refreshes and the text goes.
    flow->setContentOffset(ui::Point{0, -60});
    // The end of the drag is reported by hand. At -60 the pull is long enough, so it is the
    // missing header alone that prevents the refresh.
    flow->scrollViewDidEndDragging(*flow, true);
    EXPECT_EQ(flow->refreshLabel().text(), "");
    EXPECT_EQ(refreshes.count, 0);

    flow->setShouldShowRefreshView(true);
    struct Case {
        double offset;
        const char* whilePulled;
        const char* afterRelease;
        int refreshes;
        double topInset;
    };
    // One point short of the limit, then exactly on it. The refresh count runs on over both cases,
    // and the 30 points of top inset keep the label in view during loading.
    const Case cases[] = {{-49, "向下拉动刷新", "向下拉动刷新", 0, 0}, {-50, "释放立即刷新", "正在加载...", 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A finger that pulls the content down to the offset (10 points before it moves, then at
        // half speed) and rests there before it lets go.
        flow->setContentOffset(ui::Point{0, 0}, false);
        // For -49 the finger travels 108 points: 10 before the content moves, then 98 at half
        // speed, which is 49. For -50 it travels 110.
        const double travel = 10 - 2 * c.offset;
        driver->host().touchDown(ui::Point{160, 100});
        for (int i = 0; i <= 9; ++i) {
            driver->advance(0.03);
            driver->host().touchMove(ui::Point{160, 110 + (travel - 10) * i / 9});
        }
        driver->advance(0.2);
        EXPECT_DOUBLE_EQ(flow->contentOffset().y, c.offset);
        EXPECT_EQ(flow->refreshLabel().text(), c.whilePulled);
        driver->host().touchUp(ui::Point{160, 100 + travel});
        driver->settle();
        EXPECT_EQ(flow->refreshLabel().text(), c.afterRelease);
        EXPECT_EQ(refreshes.count, c.refreshes);
        EXPECT_DOUBLE_EQ(flow->contentInset().top, c.topInset);
        EXPECT_EQ(flow->activityView().isAnimating(), c.refreshes > 0);
    }
    flow->setContentOffset(ui::Point{0, 10}, false);
    EXPECT_EQ(flow->refreshLabel().text(), "正在加载...") << "below the top the text stays";
    flow->endRefresh();
    EXPECT_EQ(flow->refreshLabel().text(), "向下拉动刷新");
    EXPECT_FALSE(flow->activityView().isAnimating());
    EXPECT_DOUBLE_EQ(flow->contentInset().top, 0);

    // A real pull past 50 points (the content follows the finger at half speed).
    driver->drag(ui::Point{160, 100}, ui::Point{160, 240}, 0.3, 10);
    EXPECT_EQ(refreshes.count, 2);
    flow->endRefresh();
    driver->advance(1);

    // Without a flow delegate the spinner turns but the header does not stay open.
    flow->setFlowDelegate(nullptr);
    flow->setContentOffset(ui::Point{0, -80});
    flow->scrollViewDidEndDragging(*flow, true);
    EXPECT_TRUE(flow->activityView().isAnimating());
    EXPECT_DOUBLE_EQ(flow->contentInset().top, 0);
    flow->endRefresh();
}

TEST_F(FlowViewTest, SnapshotOfTwelveTiles) {
    // The heights are chosen so that each tile starts above the view's lower edge: the twelfth
    // lands in the third column at y 336, so none is left out.
    flow->setImages(photos({100, 50, 80, 60, 120, 40, 90, 70, 30, 110, 20, 60}));
    EXPECT_EQ(flow->onScreenCells().size(), 12u);
    driver->settle();
    EXPECT_TRUE(driver->findByText("图12"));
    const std::string path = driver->snapshot("showwall-waterfall");
    ASSERT_FALSE(path.empty());
    auto image = ui::Image::fromFile(path);
    ASSERT_TRUE(image);
    // Tiles begin at x 5 and y 4, so the corner shows background. More than 1000 pixels that
    // differ from it mean something was drawn.
    const uint32_t corner = image->pixel(0, 0);
    EXPECT_GT(widget_test::countPixels(*image, [corner](uint32_t p) { return p != corner; }), 1000);
}

}  // namespace
