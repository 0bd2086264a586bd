// Table views: cell reuse (shared and per-row identifiers, none kept for an identifier never
// dequeued), headers, row heights, reloads that must fall back to a full reload, deletions
// inside updates, scrolling to rows, selection by touch and swipe to delete.
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Rows "s.r" in sections; counts what it was asked for.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Starts with one empty section, because the constructor pushes its rows into sections[0].
    // Rows(0) is therefore one section without rows, not a table without sections.
    std::vector<std::vector<std::string>> sections{{}};
    // The identifier is built from the row number alone, so row 3 gives "Cell3" in whichever
    // section it is.
    bool identifierPerRow = false;
    bool dequeues = true;  // false: a new cell for every request, as the room's chat list makes them
    bool editable = false;
    std::map<int, double> heights;  // by row, section 0
    std::vector<std::string> headerTitles;
    std::vector<std::string> log;
    int cellsMade = 0;
    // Weak, so that recording a cell does not keep it alive; an expired entry shows that the table
    // has let the cell go.
    std::vector<std::weak_ptr<TableViewCell>> made;
    // Counts requests, including those answered with a reused cell, while cellsMade counts new
    // cells only.
    int cellsAsked = 0;
    std::vector<IndexPath> displayed;
    // When set, this row is answered for whichever row was asked about; when empty, the row asked
    // about is accepted.
    std::optional<IndexPath> redirectSelection;
    std::function<void(TableView&, const IndexPath&)> onWillDisplay;

    explicit Rows(int count = 0) {
        for (int i = 0; i < count; ++i) sections[0].push_back("Row " + std::to_string(i));
    }

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override {
        return static_cast<int>(sections[static_cast<size_t>(s)].size());
    }
    // Answers a request by dequeuing, or by making a cell when nothing suitable is waiting. A path
    // outside the current sections fails the test and gets a blank cell instead of reading past
    // the vectors, so a table that mixes an old layout with new data shows up as a plain test
    // failure.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        ++cellsAsked;
        if (p.section >= numberOfSectionsInTableView(table) || p.row >= tableViewNumberOfRowsInSection(table, p.section)) {
            ADD_FAILURE() << "asked for row " << toString(p) << ", which the data source no longer has";
            return std::make_shared<TableViewCell>();
        }
        const std::string id = identifierPerRow ? "Cell" + std::to_string(p.row) : "Cell";
        // With dequeues off the cell still gets its identifier, but it is never asked for again,
        // which is the case the pool must not collect.
        auto cell = dequeues ? table.dequeueReusableCellWithIdentifier(id) : nullptr;
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, id);
            ++cellsMade;
            made.push_back(cell);
        }
        cell->textLabel()->setText(sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
        return cell;
    }
    // Titles may be fewer than sections: a section beyond the list gets no title.
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        if (static_cast<size_t>(s) < headerTitles.size()) return headerTitles[static_cast<size_t>(s)];
        return std::nullopt;
    }
    double tableViewHeightForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto it = heights.find(p.row);
        // The map is keyed by row alone, so the section test keeps {1, 100} from also making row 1
        // of the other sections 100 points high.
        return p.section == 0 && it != heights.end() ? it->second : table.rowHeight();
    }
    void tableViewWillDisplayCell(TableView& table, TableViewCell&, const IndexPath& p) override {
        displayed.push_back(p);
        if (onWillDisplay) onWillDisplay(table, p);
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("will-select " + toString(p));
        return redirectSelection ? redirectSelection : p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { log.push_back("did-select " + toString(p)); }
    std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("will-deselect " + toString(p));
        return p;
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("did-deselect " + toString(p));
    }
    // Row 0 stays locked even when editable is set, which gives the tests a row that must refuse
    // the swipe.
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& p) override { return editable && p.row != 0; }
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
        return "删除";
    }
    // The row leaves the data before the table hears of the deletion, because at endUpdates the
    // table compares its expected count with the data source. In the other order the counts would
    // disagree and the table would do a full reload. Styles other than Delete are logged and
    // change nothing.
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& p) override {
        log.push_back("commit " + toString(p));
        if (style != TableViewCellEditingStyle::Delete) return;
        auto& rows = sections[static_cast<size_t>(p.section)];
        rows.erase(rows.begin() + p.row);
        table.beginUpdates();
        table.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
        table.endUpdates();
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("will-begin-editing " + toString(p));
    }
    void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("did-end-editing " + toString(p));
    }
};

std::string text(const std::shared_ptr<TableViewCell>& cell) { return cell ? cell->textLabel()->text() : "<none>"; }

class TableTest : public ::testing::Test {
protected:
    // Each test calls this first, since the row count and the style differ between tests. The
    // final layout pass makes the first cells, so counters such as cellsMade and cellsAsked are
    // already above zero when it returns with rows in view.
    void make(int rows, TableViewStyle style = TableViewStyle::Plain) {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        driver = std::make_unique<TestDriver>(window);
        data = std::make_unique<Rows>(rows);
        table = std::make_shared<TableView>(Rect(0, 0, 320, 480), style);
        table->setDataSource(data.get());
        table->setDelegate(data.get());
        window->addSubview(table);
        window->layoutAndDisplayIfNeeded();
    }
    // The window holds the table as a subview, so the table can outlive data, which it knows by
    // plain pointer. Both pointers are cleared before the members are destroyed. The table is null
    // if a test never called make.
    void TearDown() override {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<Rows> data;
    std::shared_ptr<TableView> table;
};

TEST_F(TableTest, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused) {
    make(100);
    EXPECT_EQ(table->contentSize(), (Size{320, 100 * 44}));
    // 480 / 44 is about 10.9: row 10 spans 440 to 484 and is partly visible, while row 11 would
    // start at 484.
    EXPECT_EQ(table->visibleCells().size(), 11u);  // 0 ... 10, the last one cut by the bottom edge
    EXPECT_EQ(data->cellsMade, 11);
    EXPECT_EQ(data->displayed.size(), 11u);

    // Each step of 200 points moves four or five rows off the top, so there are cells to reuse at
    // each step. The last offset is 4000.
    for (int step = 1; step <= 20; ++step) table->setContentOffset(Point{0, step * 200.0});
    // The limit leaves five cells beyond the first screenful of 11; without reuse, scrolling
    // through the list would need close to 100.
    EXPECT_LE(data->cellsMade, 16) << "cells are recycled while scrolling";
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 95})), "Row 95");
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), nullptr);
    const auto rows = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    // Row 90 spans 3960 to 4004, so it still shows at offset 4000. That offset is past the
    // furthest resting place, 4400 - 480 = 3920, and is not clamped when set directly: at 3920,
    // row 89 would be the first visible.
    EXPECT_EQ(rows.front(), (IndexPath{0, 90}));
    EXPECT_EQ(rows.back(), (IndexPath{0, 99}));
    // Every visible cell is a subview at its row's place.
    for (const auto& p : rows) {
        auto cell = table->cellForRowAtIndexPath(p);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->superview(), table.get());
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(p));
    }
}

TEST_F(TableTest, AnIdentifierPerRowGivesEachRowItsOwnCellBack) {
    make(0);
    // make(0) serves only for the window and the table. The test brings its own data, and the
    // reload below makes the table count the rows anew.
    data = std::make_unique<Rows>(40);
    data->identifierPerRow = true;
    table->setDataSource(data.get());
    table->setDelegate(data.get());
    table->reloadData();
    auto first = table->cellForRowAtIndexPath(IndexPath{0, 0});
    // At 1200 the visible stretch is 1200 to 1680, which is rows 27 to 38, so row 0 leaves the
    // screen and its cell goes to the pool under "Cell0".
    table->setContentOffset(Point{0, 1200});
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), nullptr);
    table->setContentOffset(Point{0, 0});
    // Compared by pointer: the very same cell must come back, not merely one with the same text.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), first);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell0"), nullptr) << "it is on screen, not in the pool";
    // Row 30 spans 1320 to 1364, so it was on screen at offset 1200 and went into the pool on the
    // way back to the top.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell30")->reuseIdentifier(), "Cell30");
}

TEST_F(TableTest, CellsOfAnIdentifierNeverDequeuedGoWhenTheyLeaveTheScreen) {
    make(0);
    data = std::make_unique<Rows>(40);
    data->identifierPerRow = true;
    data->dequeues = false;
    table->setDataSource(data.get());
    table->setDelegate(data.get());
    // Every reload and scroll makes new cells; the old ones must not pile up in the pool.
    for (int reload = 0; reload < 5; ++reload) table->reloadData();
    // Rows 27 to 38 come into view here and leave again with the next line, so scrolling is tried
    // as well as reloading.
    table->setContentOffset(Point{0, 1200});
    table->setContentOffset(Point{0, 0});
    table->reloadData();
    const auto alive = std::count_if(data->made.begin(), data->made.end(), [](const auto& cell) { return !cell.expired(); });
    // Asking for just the visible rows gives 5 * 11 for the reloads, 12 and 11 for the two scrolls
    // and 11 for the last reload, 89 in all. The loose floor of 60 makes sure that plenty of cells
    // were made, or the next check would prove little.
    EXPECT_GT(data->cellsMade, 60);
    EXPECT_EQ(static_cast<size_t>(alive), table->visibleCells().size()) << "only the cells on screen are held";
}

TEST_F(TableTest, RowHeightsHeadersAndFloatingHeaders) {
    make(0);
    data->sections = {{"a0", "a1", "a2"}, {"b0", "b1"}, {"c0"}};
    data->headerTitles = {"A", "B", "C"};
    data->heights = {{1, 100}};
    table->reloadData();
    // header 22, rows 44 100 44, header 22, rows 44 44, header 22, row 44
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 22));
    // Section 0's header takes 0 to 22 and row 0 takes 22 to 66, so row 1 starts at 66 and, being
    // 100 high, ends at 166.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 1}), Rect(0, 66, 320, 100));
    // Row 2 adds 44 to 166, which puts the next section at 210.
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 210, 320, 22));
    // Section 1 is 22 + 2 * 44 = 110 high and ends at 320; after the third header the row starts
    // at 342. It ends at 386, the content height checked next.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{2, 0}), Rect(0, 342, 320, 44));
    EXPECT_EQ(table->contentSize().height, 386);
    EXPECT_EQ(table->indexPathForRowAtPoint(Point{10, 150}), (IndexPath{0, 1}));
    // 215 falls in the header of section 1, which covers 210 to 232.
    EXPECT_EQ(table->indexPathForRowAtPoint(Point{10, 215}), std::nullopt) << "a header is no row";
    // Sections and rows outside the table have no rectangle.
    for (int section : {-1, 3}) {
        EXPECT_EQ(table->rectForSection(section), Rect()) << section;
        EXPECT_EQ(table->rectForHeaderInSection(section), Rect()) << section;
        EXPECT_EQ(table->rectForFooterInSection(section), Rect()) << section;
    }
    // One path for each way to miss: a negative section, a negative row, a row just past the three
    // of section 0, and a section just past the last.
    for (IndexPath p : {IndexPath{-1, 0}, IndexPath{0, -1}, IndexPath{0, 3}, IndexPath{3, 0}})
        EXPECT_EQ(table->rectForRowAtIndexPath(p), Rect()) << p.section << "," << p.row;
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    ASSERT_TRUE(driver->findByText("A"));

    // Scrolled into section 0, its header stays at the top; near the end of the section
    // it is pushed up by the next one.
    window->setFrame(Rect(0, 0, 320, 480));
    // A lower table makes room to scroll: the content is 386 high, so offsets up to 236 are within
    // range and both offsets used below fit.
    table->setFrame(Rect(0, 0, 320, 150));
    table->setContentOffset(Point{0, 100});
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 100);
    table->setContentOffset(Point{0, 200});
    // At offset 200 a header at the top would reach 222, beyond the section's end at 210, so it is
    // held at 210 - 22 = 188.
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 188);  // the end of section 0 is 210
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), 210);
}

TEST_F(TableTest, ADelegatesOwnHeaderKeepsItsLayout) {
    // Only the table's own title headers get the title layout.
    struct OwnHeaders : Rows {
        using Rows::Rows;
        std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) override {
            auto header = std::make_shared<View>(Rect(0, 0, 320, 30));
            // The inner view's odd place and size make it easy to tell if a layout meant for title
            // labels was applied to it.
            header->addSubview(std::make_shared<View>(Rect(0, 2.5, 40, 25)));
            return header;
        }
    };
    make(0);
    auto own = std::make_unique<OwnHeaders>(2);
    table->setDataSource(own.get());
    table->setDelegate(own.get());
    table->reloadData();
    // Headers are laid out here; a frame checked before this pass would not show whether the table
    // had moved the inner view.
    window->layoutAndDisplayIfNeeded();
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->subviews().front()->frame(), Rect(0, 2.5, 40, 25));
    // own is local and is destroyed at the end of this test, before TearDown runs, so the table is
    // pointed back at the fixture's data first.
    table->setDataSource(data.get());
    table->setDelegate(data.get());
}

TEST_F(TableTest, AReloadWhileACellIsShownLeavesOnlyTheNewRows) {
    make(0);
    // Five rows, so that the reload arrives while the table is still part of the way through
    // showing them.
    data->sections = {{"a", "b", "c", "d", "e"}};
    data->onWillDisplay = [this](TableView& t, const IndexPath&) {
        data->onWillDisplay = nullptr;
        data->sections = {{"only"}};
        t.reloadData();
    };
    table->reloadData();
    auto cells = table->visibleCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(text(cells[0]), "only");
    // visibleCells() is the table's own account. Counting the subviews as well finds a cell that
    // is missing from that account but still on screen.
    int shown = 0;
    for (const auto& sub : table->subviews())
        if (dynamic_cast<TableViewCell*>(sub.get())) ++shown;
    EXPECT_EQ(shown, 1) << "a cell of the old rows was left on screen";
}

TEST_F(TableTest, ReloadingRowsRefreshesOnlyThemUnlessTheCountsChanged) {
    make(20);
    auto row3 = table->cellForRowAtIndexPath(IndexPath{0, 3});
    auto row4 = table->cellForRowAtIndexPath(IndexPath{0, 4});
    data->sections[0][3] = "changed";
    // make already asked for the first screenful, so the counter starts again from here.
    data->cellsAsked = 0;
    table->reloadRowsAtIndexPaths({IndexPath{0, 3}}, TableViewRowAnimation::None);
    EXPECT_EQ(data->cellsAsked, 1);
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 3})), "changed");
    // Compared by pointer, so replacing the cell of row 4 with an equal one would fail too.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 4}), row4) << "other rows keep their cells";
    (void)row3;

    // The data gained rows without the table being told: a row reload must not mix the
    // old layout with the new data.
    data->sections[0].insert(data->sections[0].begin(), {"new 1", "new 2"});
    data->cellsAsked = 0;
    table->reloadRowsAtIndexPaths({IndexPath{0, 5}}, TableViewRowAnimation::Fade);
    // The table learns of the two extra rows by comparing counts during the row reload: 20 + 2 =
    // 22.
    EXPECT_EQ(table->numberOfRowsInSection(0), 22);
    EXPECT_EQ(data->cellsAsked, 11) << "every visible row asked again";
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 0})), "new 1");
    // The row changed above was number 3; two rows inserted before it make it number 5.
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 5})), "changed");
    // A row out of range is no crash either.
    table->reloadRowsAtIndexPaths({IndexPath{3, 0}}, TableViewRowAnimation::None);
    EXPECT_EQ(table->numberOfSections(), 1);
}

TEST_F(TableTest, DeletingInsideUpdatesMovesTheRowsBelowUpAndKeepsSelection) {
    make(10);
    table->selectRowAtIndexPath(IndexPath{0, 5}, false, TableViewScrollPosition::None);
    auto oldRow3 = table->cellForRowAtIndexPath(IndexPath{0, 3});
    // The data changes before the table is told. When the update ends, the table expects 10 - 1 =
    // 9 rows and finds 9, so it can apply the deletion instead of reloading.
    data->sections[0].erase(data->sections[0].begin() + 2);
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({IndexPath{0, 2}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 10) << "nothing changes before endUpdates";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    // The row below the deleted one keeps its cell and just moves from 3 to 2, with its top at 88
    // instead of 132.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 2}), oldRow3);
    EXPECT_EQ(oldRow3->frame().y(), 2 * 44);
    // The selection belongs to the row and not to its number, so it moves from 5 to 4 along with
    // it.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{0, 4})->isSelected());

    // Insert and delete in one update: deletions count in the old rows, insertions in the
    // new ones.
    data->sections[0] = {"Row 0", "Row 1", "x", "Row 3", "Row 4", "y", "Row 6", "Row 7", "Row 8", "Row 9"};
    table->beginUpdates();
    // Nine rows stand before this update. One deletion and two insertions give 9 - 1 + 2 = 10,
    // which matches the new data, and the order of the two calls does not matter. Deleted row 8 is
    // the last of the old nine; inserted rows 2 and 5 are where "x" and "y" sit in the new list.
    table->insertRowsAtIndexPaths({IndexPath{0, 2}, IndexPath{0, 5}}, TableViewRowAnimation::None);
    table->deleteRowsAtIndexPaths({IndexPath{0, 8}}, TableViewRowAnimation::None);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 10);
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 5})), "y");

    // A deletion the data does not reflect falls back to a full reload.
    table->beginUpdates();
    // One row fewer than 10 would be 9, but the data still holds 10, so the update cannot be
    // applied as told.
    table->deleteRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::Fade);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 10);
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 0})), "Row 0");
    // Unlike an update that fits the data, the full reload drops the selection.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableTest, ScrollingToTheLastRowPutsItAtTheBottom) {
    make(100);
    table->scrollToRowAtIndexPath(IndexPath{0, 99}, TableViewScrollPosition::Bottom, false);
    // The last row ends at 4400, so its lower edge meets the bottom of the view at offset 3920.
    EXPECT_EQ(table->contentOffset().y, 100 * 44 - 480);
    EXPECT_EQ(text(table->visibleCells().back()), "Row 99");
    table->scrollToRowAtIndexPath(IndexPath{0, 50}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 50 * 44);
    table->scrollToRowAtIndexPath(IndexPath{0, 50}, TableViewScrollPosition::Middle, false);
    // The row's centre, 2200 + 22, is brought to the middle of the view, 240 below its top, giving
    // 1982.
    EXPECT_EQ(table->contentOffset().y, 50 * 44 + 22 - 240);
    table->scrollToRowAtIndexPath(IndexPath{0, 0}, TableViewScrollPosition::Bottom, false);
    // Putting row 0 at the bottom would need 44 - 480 = -436, above the start of the content.
    EXPECT_EQ(table->contentOffset().y, 0) << "clamped to the content";
    // Animated: arrives on the clock.
    table->scrollToRowAtIndexPath(IndexPath{0, 99}, TableViewScrollPosition::Bottom, true);
    EXPECT_EQ(table->contentOffset().y, 0);
    driver->advance(1);
    EXPECT_EQ(table->contentOffset().y, 100 * 44 - 480);
    // A row that is not there is ignored.
    table->scrollToRowAtIndexPath(IndexPath{0, 100}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 100 * 44 - 480);
}

TEST_F(TableTest, ATapSelectsTheRowThroughTheDelegate) {
    make(10);
    auto row2 = table->cellForRowAtIndexPath(IndexPath{0, 2});
    ASSERT_TRUE(driver->tap(*row2));
    EXPECT_EQ(data->log, (std::vector<std::string>{"will-select [0, 2]", "did-select [0, 2]"}));
    EXPECT_TRUE(row2->isSelected());
    data->log.clear();
    driver->tap(*table->cellForRowAtIndexPath(IndexPath{0, 4}));
    // The new row is asked about first, then the old one is let go, and did-select for the new row
    // comes last.
    EXPECT_EQ(data->log, (std::vector<std::string>{"will-select [0, 4]", "will-deselect [0, 2]", "did-deselect [0, 2]",
                                                   "did-select [0, 4]"}));
    EXPECT_FALSE(row2->isSelected());
    // The delegate may redirect or refuse.
    data->log.clear();
    data->redirectSelection = IndexPath{0, 7};
    driver->tap(*table->cellForRowAtIndexPath(IndexPath{0, 1}));
    // The tap lands on row 1, but the delegate's answer decides which row is selected.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 7}));
    // A drag is no tap.
    data->log.clear();
    driver->drag(Point{160, 300}, Point{160, 200}, 0.3, 10);
    // The redirection is still set, so a drag wrongly taken for a tap would show up in the log as
    // a will-select entry.
    EXPECT_TRUE(data->log.empty());
}

TEST_F(TableTest, ATouchIsJudgedByWhereAndWhenTheFingerWentDown) {
    make(10);
    // Sideways slides, which the list does not scroll: the touch-down reaches the row once the
    // finger has gone 10 points, and the slide is measured from where it went down.
    struct Case {
        double slide;
        bool selects;
    };
    // 8 points stay under the 10 and count as a tap, while 12 go over. With 18, about 8 points
    // remain once the first 10 are used up, as short as the slide that selects, so that case fails
    // if the table measures from where the touch reached the row instead of where the finger went
    // down.
    for (const Case& c : {Case{8, true}, Case{12, false}, Case{18, false}}) {
        SCOPED_TRACE(c.slide);
        data->log.clear();
        // Clearing the selection in code must not reach the delegate. The log was emptied just
        // before, and the 12 point case expects it to stay empty although the 8 point case left a
        // row selected.
        table->selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
        driver->drag(Point{100, 110}, Point{100 + c.slide, 110}, 0.1, 4);
        EXPECT_EQ(!data->log.empty(), c.selects);
        EXPECT_EQ(table->indexPathForSelectedRow().has_value(), c.selects);
    }
    // A reload between touch-down and lift put other rows under the finger: it selects none.
    table->selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
    data->log.clear();
    // The touch is sent in separate halves, because the reload has to happen while the finger is
    // down and tap() leaves no room for that.
    driver->host().touchDown(Point{100, 110});
    driver->advance(0.05);
    data->sections[0].insert(data->sections[0].begin(), "New row");
    table->reloadData();
    driver->advance(0.05);
    driver->host().touchUp(Point{100, 110});
    driver->settle();
    // The message is built only when the check fails, so front() is reached only with an entry in
    // the log.
    EXPECT_TRUE(data->log.empty()) << data->log.front();
    // The next tap selects the row it went down on.
    driver->tap(Point{100, 110});
    // y 110 lies within 88 to 132, which is row 2.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
}

TEST_F(TableTest, SwipeToDeleteShowsTheButtonAndCommitsTheDeletion) {
    make(6);
    data->editable = true;
    auto row2 = table->cellForRowAtIndexPath(IndexPath{0, 2});
    driver->swipe(*row2, kSwipeLeft);
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), (IndexPath{0, 2}));
    ASSERT_TRUE(row2->showingDeleteConfirmation());
    // The title comes from the data source and not from a default of the table.
    EXPECT_EQ(row2->deleteConfirmationButton()->currentTitle(), "删除");
    EXPECT_EQ(data->log, (std::vector<std::string>{"will-begin-editing [0, 2]"}));

    // A tap elsewhere only ends the editing.
    data->log.clear();
    driver->tap(*table->cellForRowAtIndexPath(IndexPath{0, 4}));
    // The tap is used up by closing the button: no will-select or did-select for row 4 follows.
    EXPECT_EQ(data->log, (std::vector<std::string>{"did-end-editing [0, 2]"}));
    EXPECT_FALSE(row2->showingDeleteConfirmation());

    // A swipe to the right brings up the button as well. The log is cleared afterwards, so the
    // start of this second editing is not part of the comparison below.
    driver->swipe(*row2, kSwipeRight);
    data->log.clear();
    ASSERT_TRUE(driver->tap(*row2->deleteConfirmationButton()));
    // The data source commits while editing is still on. The closing callback carries the row's
    // old path, although that row has been deleted by then.
    EXPECT_EQ(data->log, (std::vector<std::string>{"commit [0, 2]", "did-end-editing [0, 2]"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    // Row 2 was removed, so the former row 3 has moved into its place.
    EXPECT_EQ(text(table->cellForRowAtIndexPath(IndexPath{0, 2})), "Row 3");

    // Rows the data source does not let edit ignore the swipe.
    data->log.clear();
    // Row 0 is the one that tableViewCanEditRowAtIndexPath refuses even with editable set.
    driver->swipe(*table->cellForRowAtIndexPath(IndexPath{0, 0}), kSwipeLeft);
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(data->log.empty());
}

TEST_F(TableTest, GroupedRowsSitInsideMargins) {
    make(3, TableViewStyle::Grouped);
    auto cell = table->cellForRowAtIndexPath(IndexPath{0, 1});
    ASSERT_TRUE(cell);
    // Margins of 10 on both sides leave 320 - 20 = 300 for the width. Row 1 starts below the top
    // margin and the 44 points of row 0.
    EXPECT_EQ(cell->frame(), Rect(10, 10 + 44, 300, 44));
    // With no titles, just the margins are added to the rows: 10 + 132 + 10 = 152.
    EXPECT_EQ(table->contentSize().height, 10 + 3 * 44 + 10);
}

}  // namespace

namespace {

// A screen that keeps one view for a row hands it to whichever cell shows that row; the
// cell it left lets go of it without taking it from the new one.
TEST(TableCellTest, AnAccessoryViewTakenByAnotherCellStaysThere) {
    auto field = std::make_shared<View>(Rect(0, 0, 200, 20));
    auto first = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    auto second = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    for (const auto& cell : {first, second}) cell->setFrame(Rect(0, 0, 320, 44));
    first->setAccessoryView(field);
    second->setAccessoryView(field);
    // By now the view sits in the second cell. The first may forget it, but must not remove it
    // from its superview, which is no longer the first cell.
    first->setAccessoryView(nullptr);
    EXPECT_EQ(field->superview(), second.get());
    second->layoutIfNeeded();
    // A copy of the frame as the second cell laid it out, to compare with after the first cell's
    // layout.
    const Rect placed = field->frame();
    // The new size differs in width and height, so a first cell that still laid the view out would
    // be likely to put it elsewhere.
    first->setFrame(Rect(0, 0, 280, 60));
    first->layoutIfNeeded();
    EXPECT_EQ(field->frame(), placed) << "laid out by the cell that holds it only";
}

}  // namespace
