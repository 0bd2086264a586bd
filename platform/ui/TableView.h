// Tables: rows in sections, plain (headers float at the top while their section scrolls
// by) or grouped (rounded groups with margins). Rows come from the data source as cells,
// only for the visible ones; cells that scroll out go to a reuse pool by their reuse
// identifier and come back through dequeueReusableCellWithIdentifier. Only identifiers the
// data source has asked the pool for are kept: a cell whose identifier is never dequeued
// goes when it leaves the screen. Heights, headers, footers and selection are asked of the
// delegate.
//
// Delegate and data source methods are named after the whole selector
// (tableView:cellForRowAtIndexPath: is tableViewCellForRowAtIndexPath). Neither is owned;
// clear them before they go.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

std::string toString(const IndexPath& indexPath);

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    // A missing cell is replaced by an empty one (with a console line).
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int /*section*/) { return std::nullopt; }
    // Rows that answer yes offer swipe to delete.
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    // The defaults give the table's rowHeight, and for headers and footers the table's
    // own sizes (see automaticHeaderHeight).
    virtual double tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual double tableViewHeightForHeaderInSection(TableView& tableView, int section);
    virtual double tableViewHeightForFooterInSection(TableView& tableView, int section);
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int /*section*/) { return nullptr; }
    // Just before a cell comes on screen.
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    // Return another row to select that instead, none to select nothing.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
        return "Delete";
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = Rect(0, 0, 320, 480), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return tableDelegate_; }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate* delegate);

    // 44 at first; the delegate's heights take precedence.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    // Header or footer height of a section when the delegate gives none: in a plain table
    // the section height when a title or view is given, else 0; in a grouped table 10,
    // or room for the title.
    double automaticHeaderHeight(int section);
    double automaticFooterHeight(int section);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // Above and below all sections.
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Behind everything, fixed to the table's bounds.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // Asks the data source again for everything; visible cells go to the reuse pool and
    // the selection is cleared.
    void reloadData();
    // Asks again for those rows. When the section or row counts no longer match what the
    // table holds (the data changed without telling it) the whole table is reloaded.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // Inserts and deletes between beginUpdates and endUpdates are applied together at the
    // outermost endUpdates (deletions in the old numbering, insertions in the new). When
    // the counts the data source gives then do not add up, the whole table is reloaded.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);

    // A pooled cell of that identifier (prepared for reuse), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // What the table holds (as of the last reload or update).
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect) const;
    // The cells on screen, top to bottom (visible rows are brought up to date first).
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The cell on screen for the row, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    // The header view on screen for the section, or null.
    std::shared_ptr<View> headerViewForSection(int section);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    void scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    // Select and deselect in code: the delegate hears nothing.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // The row showing its delete button after a swipe.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return editingRow_; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        int rows = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        double top = 0;                // where the header starts
        std::vector<double> rowTops;   // relative to the content
        std::vector<double> rowHeights;
    };
    struct Update {
        std::vector<IndexPath> insertedRows, deletedRows, reloadedRows;
        std::vector<int> insertedSections, deletedSections;
    };
    class SwipeDelegate;

    void ensureLoaded();
    // Takes every section header and footer view out of the table.
    void removeSectionViews();
    void rebuildGeometry();
    void updateVisibleCells();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void configure(TableViewCell& cell, const IndexPath& indexPath);
    Rect cellFrame(const IndexPath& indexPath) const;
    bool valid(const IndexPath& indexPath) const;
    bool countsMatch();
    void applyUpdate(const Update& update);
    void selectByTouch(const IndexPath& indexPath);
    void deselectWithDelegate(const IndexPath& indexPath);
    void handleSwipe(Point location);
    void endSwipeEditing();
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    void placeHeadersAndFooters();
    // Puts `view` in place of the table header or footer view held in `slot`.
    void replaceTableEndView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::white(0.88);
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::shared_ptr<View> backgroundView_;
    bool loaded_ = false;
    bool reloading_ = false;
    std::vector<Section> sections_;
    double contentHeight_ = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // By reuse identifier; an identifier is listed once it was dequeued.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    std::vector<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    int updateDepth_ = 0;
    Update pending_;
    std::optional<IndexPath> touchedRow_;
    double reloadedAt_ = -std::numeric_limits<double>::infinity();  // run-loop time of the last reload
    std::optional<IndexPath> editingRow_;
    std::unique_ptr<SwipeDelegate> swipeDelegate_;
    std::shared_ptr<SwipeGestureRecognizer> swipe_;
};

}  // namespace ui
