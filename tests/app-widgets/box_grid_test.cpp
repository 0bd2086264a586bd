// The box grid: pages built when first drawn and then one per 0.3 s, their boxes, tap
// buttons, page control, refreshes by index, and a grid that goes before its pages.
#include "WidgetTestSupport.h"

#include "widgets/MYShowBoxScrollView.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Rect;
using ui::Size;

// Builds plain boxes; a box holds an inner view tagged with the box's global index, as
// the gift tiles do. Indexes in `empty` get no view.
class GridDelegate : public MYShowBoxScrollViewDelegate {
public:
    std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int index) override {
        asked.push_back(index);
        if (empty.count(index)) return nullptr;
        auto box = std::make_shared<ui::View>();
        box->setBackgroundColor(ui::Color::rgb255(240, 200, 120));
        auto inner = std::make_shared<ui::View>(Rect(2, 2, 10, 10));
        inner->setTag(index);
        box->addSubview(inner);
        return box;
    }
    void selectedItemIndex(int index) override { tapped.push_back(index); }
    void updateBoxView(ui::View& view, int index) override { updated.push_back({&view, index}); }

    std::set<int> empty;
    std::vector<int> asked;
    std::vector<int> tapped;
    std::vector<std::pair<ui::View*, int>> updated;
};

class BoxGridTest : public WidgetTest {
protected:
    std::shared_ptr<MYShowBoxScrollView> grid(int total, int rows, int columns, bool vertical = false) {
        auto view = std::make_shared<MYShowBoxScrollView>(Rect(0, 100, 320, 200), total, rows, columns,
                                                          Size{64, 60}, &delegate);
        view->setIsVerticalScroll(vertical);
        window->addSubview(view);
        return view;
    }
    static std::vector<MYStyleBoxView*> pages(MYShowBoxScrollView& view) {
        std::vector<MYStyleBoxView*> out;
        for (const auto& sub : view.scrollView()->subviews())
            if (auto* page = dynamic_cast<MYStyleBoxView*>(sub.get())) out.push_back(page);
        return out;
    }
    static int subviewsOfType(const ui::View& page, bool buttons) {
        int n = 0;
        for (const auto& sub : page.subviews()) n += (dynamic_cast<ui::Button*>(sub.get()) != nullptr) == buttons;
        return n;
    }
    // Draws the window (the grid builds on its first drawing) and lets every page come.
    void drawAndWait() {
        driver->host().render();
        driver->advance(5);
        driver->host().render();
    }
    GridDelegate delegate;
};

TEST_F(BoxGridTest, PagesRowsAndThePageControl) {
    const struct {
        const char* what;
        int total, rows, columns;
        bool vertical;
        std::vector<int> boxesPerPage;
        std::vector<double> pageHeights;
        double pageControlWidth;  // 0: none
        Size contentSize;
    } cases[] = {
        {"one full page", 35, 5, 7, false, {35}, {300}, 0, {320, 0}},
        {"a short last page", 25, 3, 5, false, {15, 10}, {180, 120}, 30, {640, 0}},
        {"two full pages", 30, 3, 5, false, {15, 15}, {180, 180}, 30, {640, 0}},
        {"three pages", 31, 3, 5, false, {15, 15, 1}, {180, 180, 60}, 45, {960, 0}},
        {"stacked", 25, 3, 5, true, {15, 10}, {180, 120}, 0, {0, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = grid(c.total, c.rows, c.columns, c.vertical);
        drawAndWait();
        const auto built = pages(*view);
        ASSERT_EQ(built.size(), c.boxesPerPage.size());
        EXPECT_EQ(view->pageCount(), static_cast<int>(c.boxesPerPage.size()));
        double y = 0, x = 0;
        for (size_t p = 0; p < built.size(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(built[p]->tag(), 1000 + static_cast<int>(p));
            EXPECT_EQ(built[p]->totalCount(), c.boxesPerPage[p]);
            EXPECT_EQ(built[p]->frame(), Rect(x, y, 64.0 * c.columns, c.pageHeights[p]));
            EXPECT_EQ(subviewsOfType(*built[p], false), c.boxesPerPage[p]);  // boxes
            EXPECT_EQ(subviewsOfType(*built[p], true), c.boxesPerPage[p]);   // and their tap buttons
            if (c.vertical) y += c.pageHeights[p];
            else x += 320;
        }
        EXPECT_EQ(view->scrollView()->contentSize(), c.contentSize);
        if (c.pageControlWidth > 0) {
            ASSERT_TRUE(view->pageControl());
            EXPECT_EQ(view->pageControl()->frame(),
                      Rect((320 - c.pageControlWidth) / 2, c.rows * 60.0, c.pageControlWidth, 15));
            EXPECT_EQ(view->pageControl()->numberOfPages(), view->pageCount());
            EXPECT_EQ(view->pageControl()->currentPage(), 0);
        } else {
            EXPECT_EQ(view->pageControl(), nullptr);
        }
        view->removeFromSuperview();
    }
}

TEST_F(BoxGridTest, NothingToShow) {
    const struct {
        const char* what;
        int total, rows, columns;
        bool spinner, spins;
    } cases[] = {
        {"no boxes, spinner wanted", 0, 3, 5, true, true},
        {"no boxes, no spinner", 0, 3, 5, false, false},
        // The page count divides by the rows and the columns: none of either builds nothing.
        {"no rows", 10, 0, 5, true, false},
        {"no columns", 10, 3, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = grid(c.total, c.rows, c.columns);
        view->setShouldShowActivetyView(c.spinner);
        drawAndWait();
        EXPECT_TRUE(pages(*view).empty());
        EXPECT_EQ(view->pageCount(), 0);
        EXPECT_EQ(view->activetyView()->isAnimating(), c.spins);
        EXPECT_EQ(ui::TestDriver::isVisible(*view->activetyView()), c.spins);
        view->reloadDataWithIndex(0);
        view->updateData();
        view->removeFromSuperview();
    }
    EXPECT_TRUE(delegate.asked.empty());
    EXPECT_TRUE(delegate.updated.empty());
}

TEST_F(BoxGridTest, PagesComeOneEveryThreeTenthsOfASecond) {
    auto view = grid(40, 2, 5);  // four pages
    EXPECT_TRUE(pages(*view).empty());  // nothing before the first drawing
    driver->host().render();
    EXPECT_EQ(pages(*view).size(), 1u);
    const std::vector<std::pair<double, size_t>> steps = {{0.29, 1}, {0.02, 2}, {0.3, 3}, {0.3, 4}, {1, 4}};
    for (const auto& [wait, expected] : steps) {
        driver->advance(wait);
        EXPECT_EQ(pages(*view).size(), expected);
    }
    // A page asks for its boxes when it is first drawn.
    driver->host().render();
    EXPECT_EQ(delegate.asked.size(), 40u);
    // A reload starts again from the first page, and the old chain stops.
    view->reloadData();
    EXPECT_EQ(pages(*view).size(), 1u);
    driver->advance(0.31);
    EXPECT_EQ(pages(*view).size(), 2u);
}

TEST_F(BoxGridTest, AGridThatGoesBuildsNothingMore) {
    auto view = grid(40, 2, 5);
    driver->host().render();
    const size_t asked = delegate.asked.size();
    std::weak_ptr<ui::View> weak = view;
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(weak.expired());
    driver->advance(2);
    driver->host().render();
    EXPECT_EQ(delegate.asked.size(), asked);
}

TEST_F(BoxGridTest, TapsRefreshesAndEmptyBoxes) {
    delegate.empty = {3};
    auto view = grid(25, 3, 5);
    drawAndWait();
    // A box without a view leaves its place empty, without a tap button either.
    auto first = pages(*view)[0];
    EXPECT_EQ(subviewsOfType(*first, false), 14);
    EXPECT_EQ(subviewsOfType(*first, true), 14);
    driver->tap(ui::Point{64 * 3 + 32, 100 + 30});  // box 3
    EXPECT_TRUE(delegate.tapped.empty());
    driver->tap(ui::Point{64 * 1 + 32, 100 + 60 + 30});  // box 6
    EXPECT_EQ(delegate.tapped, std::vector<int>{6});

    // Scrolling to the second page moves the page control; a tap there counts globally.
    view->scrollView()->setContentOffset(ui::Point{320, 0});
    EXPECT_EQ(view->pageControl()->currentPage(), 1);
    driver->host().render();
    driver->tap(ui::Point{64 * 2 + 32, 100 + 60 + 30});  // second page, row 1, column 2
    EXPECT_EQ(delegate.tapped, (std::vector<int>{6, 15 + 7}));

    // Refreshes find their page by index: the box itself on the first page, the view
    // tagged with the global index inside a box on later pages.
    const struct {
        int index;
        int page;
        bool isBox;
    } refreshes[] = {{0, 1000, true}, {14, 1000, true}, {15, 1001, false}, {24, 1001, false}};
    for (const auto& r : refreshes) {
        SCOPED_TRACE(r.index);
        delegate.updated.clear();
        view->reloadDataWithIndex(r.index);
        ASSERT_EQ(delegate.updated.size(), 1u);
        ui::View* found = delegate.updated[0].first;
        EXPECT_EQ(delegate.updated[0].second, r.index);
        ui::View* page = view->scrollView()->viewWithTag(r.page);
        ASSERT_TRUE(page);
        EXPECT_TRUE(found->isDescendantOf(page));
        EXPECT_EQ(found->superview() == page, r.isBox);
    }
    delegate.updated.clear();
    view->reloadDataWithIndex(-1);
    view->reloadDataWithIndex(100);
    EXPECT_TRUE(delegate.updated.empty());
    view->updateData();
    EXPECT_EQ(delegate.updated.size(), 24u);  // box 3 has no view

    // A cleared delegate is never called, by pages already built either.
    view->setDelegate(nullptr);
    driver->tap(ui::Point{64 * 2 + 32, 100 + 60 + 30});
    view->updateData();
    EXPECT_EQ(delegate.tapped.size(), 2u);
}

TEST_F(BoxGridTest, WithoutTapButtonsAndOtherMembers) {
    auto view = grid(10, 2, 5);
    view->setShouldAddTapButton(false);
    view->setYDistance(12.7);
    drawAndWait();
    ASSERT_EQ(pages(*view).size(), 1u);
    EXPECT_EQ(pages(*view)[0]->frame().y(), 12);  // the truncated distance
    EXPECT_EQ(subviewsOfType(*pages(*view)[0], true), 0);
    driver->tap(ui::Point{32, 100 + 12 + 30});
    EXPECT_TRUE(delegate.tapped.empty());

    auto extra = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
    view->addBoxViewAtScrolleView(extra);
    EXPECT_EQ(extra->superview(), view->scrollView().get());
    view->removeAllCellView();
    EXPECT_TRUE(pages(*view).empty());
    EXPECT_EQ(extra->superview(), view->scrollView().get());

    view->setTotalCount(0);
    view->setShouldShowActivetyView(true);
    view->startActivity();
    EXPECT_TRUE(view->activetyView()->isAnimating());
    view->endActivity();
    EXPECT_FALSE(view->activetyView()->isAnimating());
    view->setTotalCount(3);
    view->startActivity();  // boxes to show: no spinner
    EXPECT_FALSE(view->activetyView()->isAnimating());
}

}  // namespace
