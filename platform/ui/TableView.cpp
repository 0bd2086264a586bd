/*
 * Shows a data source's rows in a scroll view while holding cells only for rows in sight.
 * rebuildGeometry asks for counts and heights and stores the top of every row; lookups by point or
 * rectangle then work on those numbers. updateVisibleCells, run by layout and scrolling, matches
 * the cells to the bounds and recycles the ones that leave. Batched changes map old index paths to
 * new ones and fall back on a full reload if the counts disagree. Touches and swipes act on the
 * same geometry. Delegate and data source calls can re-enter the table, so the order of state
 * changes around them matters.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace ui {

namespace {

constexpr double kGroupMargin = 10;
// Height of a grouped table's headers and footers that have no title, which makes the gap between
// groups.
constexpr double kGroupedSpacing = 10;
constexpr size_t kPoolLimit = 32;  // cells kept per reuse identifier

// Decides which corners of a row's background are rounded and whether a separator follows it.
enum class GroupPosition { Single, Top, Middle, Bottom };

// The white, rounded group behind a row of a grouped table.
class GroupedCellBackground : public View {
public:
    GroupedCellBackground(GroupPosition position, Color separator) : position_(position), separator_(separator) {
        setUserInteractionEnabled(false);
        setOpaque(false);
        setContentMode(ContentMode::Redraw);
    }
    // Lets a cell keep its background view when its row becomes, say, the last of the group.
    void setPosition(GroupPosition position) {
        if (position_ == position) return;
        position_ = position;
        setNeedsDisplay();
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        constexpr double r = 8;
        const bool roundTop = position_ == GroupPosition::Single || position_ == GroupPosition::Top;
        const bool roundBottom = position_ == GroupPosition::Single || position_ == GroupPosition::Bottom;
        // Half a point of inset keeps the 1-point outline inside the row.
        const Rect box = rect.insetBy(0.5, 0.5);
        canvas.beginPath();
        // The path starts halfway up the left side, runs along the top to the right and comes back
        // along the bottom, so closing it draws the rest of the left side.
        canvas.moveTo(Point{box.minX(), box.midY()});
        // The top or bottom edge from x0 to x1: rounded at both corners, or square out to
        // the bounds.
        auto edge = [&](bool round, double x0, double x1, double boxY, double rectY) {
            if (round) {
                canvas.arcToPoint(Point{x0, boxY}, Point{box.midX(), boxY}, r);
                canvas.arcToPoint(Point{x1, boxY}, Point{x1, box.midY()}, r);
            } else {
                // A square edge runs out to the bounds instead of the inset box, so the side lines
                // of neighbouring rows meet: in a row 44 high they reach 0 or 44, not 0.5 or 43.5.
                canvas.lineTo(Point{x0, rectY});
                canvas.lineTo(Point{x1, rectY});
            }
        };
        edge(roundTop, box.minX(), box.maxX(), box.minY(), rect.minY());
        // The bottom runs from right to left, hence the swapped x values; the same helper then
        // serves both edges.
        edge(roundBottom, box.maxX(), box.minX(), box.maxY(), rect.maxY());
        canvas.closePath();
        canvas.setFillColor(Color::whiteColor());
        canvas.setStrokeColor(Color::white(0.67));
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath();
        // Only a row with another below it needs a separator. It stops 1 point short at each side
        // to leave the group's outline visible.
        if (!roundBottom) {
            canvas.setFillColor(separator_);
            canvas.fillRect(Rect(rect.x() + 1, rect.maxY() - 1, rect.width() - 2, 1));
        }
    }

private:
    GroupPosition position_;
    Color separator_;
};

// Default header and footer for a section title; only these get the title layout, a
// delegate's own header keeps its subviews where it put them.
class SectionTitleView : public View {};

// Builds a container with the label as its first subview, which layoutTitleView counts on. Neither
// gets a frame here; that happens when the header or footer is placed.
std::shared_ptr<View> titleView(const std::string& title, TableViewStyle style, bool header) {
    auto container = std::make_shared<SectionTitleView>();
    container->setUserInteractionEnabled(false);
    auto label = std::make_shared<Label>();
    label->setText(title);
    if (style == TableViewStyle::Plain) {
        container->setBackgroundColor(Color::rgb255(144, 159, 170, 0.9));
        label->setFont(Font::boldSystem(18));
        label->setTextColor(Color::whiteColor());
        label->setShadowColor(Color::white(0, 0.4));
        label->setShadowOffset(Size{0, 1});
        label->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    } else {
        label->setFont(header ? Font::boldSystem(17) : Font::system(15));
        label->setTextColor(Color::rgb255(76, 86, 108));
        label->setShadowColor(Color::whiteColor());
        label->setShadowOffset(Size{0, 1});
        label->setNumberOfLines(0);
        label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
        label->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    }
    container->addSubview(label);
    return container;
}

void layoutTitleView(View& container, TableViewStyle style) {
    // The cast tells the table's own title views from a delegate's views, which are left as they
    // are.
    if (!dynamic_cast<SectionTitleView*>(&container) || container.subviews().empty()) return;
    const Rect b = container.bounds();
    const double inset = style == TableViewStyle::Plain ? 12 : 20;
    // The label is inset by 12 or 20 points on both sides; a container narrower than twice the
    // inset gives width 0, not a negative one.
    container.subviews().front()->setFrame(Rect(inset, 0, std::max(0.0, b.width() - 2 * inset), b.height()));
}

}  // namespace

std::string toString(const IndexPath& indexPath) {
    // Two 32-bit numbers take at most 11 characters each, so with brackets, comma, space and the
    // closing zero 27 would do.
    char text[48];
    std::snprintf(text, sizeof text, "[%d, %d]", indexPath.section, indexPath.row);
    return text;
}

// Delegate defaults ----------------------------------------------------------------------

double TableViewDelegate::tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath&) {
    // A delegate that keeps this default gets the same row height as a table without a delegate.
    return tableView.rowHeight();
}

double TableViewDelegate::tableViewHeightForHeaderInSection(TableView& tableView, int section) {
    // Calls back into the table, so a delegate that does not override this gets the height used
    // when there is no delegate; the footer default works the same way.
    return tableView.automaticHeaderHeight(section);
}

double TableViewDelegate::tableViewHeightForFooterInSection(TableView& tableView, int section) {
    return tableView.automaticFooterHeight(section);
}

// Swipe to delete ------------------------------------------------------------------------

class TableView::SwipeDelegate : public GestureRecognizerDelegate {
public:
    // The table owns this object, so the reference lasts as long as the object does.
    explicit SwipeDelegate(TableView& table) : table_(table) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
        // A swipe must not start on rows that are still moving under the finger.
        if (!table_.dataSource_ || table_.isDragging() || table_.isDecelerating()) return false;
        const auto row = table_.indexPathForRowAtPoint(recognizer.locationInView(&table_));
        // The recognizer begins only over a row that the data source lets be edited and whose
        // editing style is Delete; without a delegate the style counts as Delete.
        if (!row || !table_.dataSource_->tableViewCanEditRowAtIndexPath(table_, *row)) return false;
        const auto style = table_.tableDelegate_ ? table_.tableDelegate_->tableViewEditingStyleForRowAtIndexPath(table_, *row)
                                                 : TableViewCellEditingStyle::Delete;
        return style == TableViewCellEditingStyle::Delete;
    }

private:
    TableView& table_;
};

// Construction ---------------------------------------------------------------------------

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(215, 219, 226) : Color::whiteColor());
    if (style == TableViewStyle::Grouped) {
        // Grouped tables keep a gap between groups even where a section has no titles.
        sectionHeaderHeight_ = kGroupedSpacing;
        sectionFooterHeight_ = kGroupedSpacing;
    }
    swipeDelegate_ = std::make_unique<SwipeDelegate>(*this);
    swipe_ = std::make_shared<SwipeGestureRecognizer>();
    swipe_->direction = kSwipeLeft | kSwipeRight;
    // The recognizer gets a bare pointer; swipeDelegate_ owns the object and the destructor takes
    // the pointer back.
    swipe_->setDelegate(swipeDelegate_.get());
    swipe_->addTarget([this](GestureRecognizer& r) { handleSwipe(r.locationInView(this)); });
    addGestureRecognizer(swipe_);
}

// The recognizer is shared and may outlive the table, while the swipe delegate goes with it, so
// the pointer is cleared first.
TableView::~TableView() { swipe_->setDelegate(nullptr); }

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    // Nothing is asked of the new source yet: the next layout, or the first call that needs loaded
    // rows, does the reload.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    tableDelegate_ = delegate;
    // The scroll view takes the same object for its own callbacks.
    ScrollView::setDelegate(delegate);
    // Heights and header views came from the old delegate, so they are asked for again.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = std::max(0.0, height);
    // Before the first load there is nothing to measure again; the load will use the new value.
    if (loaded_) rebuildGeometry();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = std::max(0.0, height);
    if (loaded_) rebuildGeometry();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = std::max(0.0, height);
    if (loaded_) rebuildGeometry();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Cells on screen are set up again at once; a row that appears later gets the new style from
    // configure.
    for (auto& [path, cell] : visible_) configure(*cell, path);
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [path, cell] : visible_) configure(*cell, path);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) { replaceTableEndView(tableHeaderView_, std::move(view)); }

void TableView::setTableFooterView(std::shared_ptr<View> view) { replaceTableEndView(tableFooterView_, std::move(view)); }

// slot refers to the table's header or footer member, so one routine serves both.
void TableView::replaceTableEndView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    // A header's height shifts every row below it: a 60-point header moves the first section from
    // 0 to 60.
    if (loaded_) rebuildGeometry();
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind everything; updateVisibleCells inserts cells just above it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

// Geometry -------------------------------------------------------------------------------

double TableView::automaticHeaderHeight(int section) {
    const bool hasTitle = dataSource_ && dataSource_->tableViewTitleForHeaderInSection(*this, section).has_value();
    // A grouped table needs only the presence of a title: 46 points with one, the plain gap
    // without.
    if (style_ == TableViewStyle::Grouped) return hasTitle ? 46 : sectionHeaderHeight_;
    // A plain table gives a section no header space if it has neither title nor view, and finds
    // out by making the view. The cache keeps it, so placing it later does not ask the delegate
    // again.
    const bool hasView = makeHeaderFooter(section, true) != nullptr;
    return hasTitle || hasView ? sectionHeaderHeight_ : 0;
}

double TableView::automaticFooterHeight(int section) {
    const bool hasTitle = dataSource_ && dataSource_->tableViewTitleForFooterInSection(*this, section).has_value();
    if (style_ == TableViewStyle::Grouped) return hasTitle ? 30 : sectionFooterHeight_;
    const bool hasView = makeHeaderFooter(section, false) != nullptr;
    return hasTitle || hasView ? sectionFooterHeight_ : 0;
}

// Returns the section's view, made on first use. The delegate's view wins, and a title from the
// data source is used only if there is none. The result may be null, which means the section has
// nothing to show there.
std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    auto& cache = header ? headers_ : footers_;
    if (auto it = cache.find(section); it != cache.end()) return it->second;
    std::shared_ptr<View> view;
    if (tableDelegate_)
        view = header ? tableDelegate_->tableViewViewForHeaderInSection(*this, section)
                      : tableDelegate_->tableViewViewForFooterInSection(*this, section);
    if (!view && dataSource_) {
        auto title = header ? dataSource_->tableViewTitleForHeaderInSection(*this, section)
                            : dataSource_->tableViewTitleForFooterInSection(*this, section);
        if (title) view = titleView(*title, style_, header);
    }
    // A null result is cached as well, so a section without a view is asked once until
    // removeSectionViews empties the cache.
    cache[section] = view;
    return view;
}

// Lays everything out in one pass from the top, with y as the running offset. With a 50-point
// table header, a 20-point section header and three 44-point rows, the row tops are 70, 114 and
// 158 and the section's footer starts at 202. Callers that need fresh header views must clear the
// caches first, as the automatic heights read them.
void TableView::rebuildGeometry() {
    sections_.clear();
    const double width = bounds().width();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        // Negative counts are taken as none; the casts to size_t below depend on that.
        section.rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        section.top = y;
        section.headerHeight = std::max(0.0, tableDelegate_ ? tableDelegate_->tableViewHeightForHeaderInSection(*this, s)
                                                            : automaticHeaderHeight(s));
        y += section.headerHeight;
        section.rowTops.reserve(static_cast<size_t>(section.rows));
        section.rowHeights.reserve(static_cast<size_t>(section.rows));
        for (int r = 0; r < section.rows; ++r) {
            const double h = tableDelegate_ ? tableDelegate_->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r}) : rowHeight_;
            section.rowTops.push_back(y);
            // Heights are finite and not negative, so the tops never decrease. The binary searches
            // by point and rectangle need that order, and a single infinite height would push
            // every later row out of reach.
            section.rowHeights.push_back(std::isfinite(h) ? std::max(0.0, h) : 0);
            y += section.rowHeights.back();
        }
        section.footerHeight = std::max(0.0, tableDelegate_ ? tableDelegate_->tableViewHeightForFooterInSection(*this, s)
                                                            : automaticFooterHeight(s));
        y += section.footerHeight;
        sections_.push_back(std::move(section));
    }
    if (tableFooterView_) y += tableFooterView_->frame().height();
    // Kept apart from the content size so that layoutSubviews can change the width without
    // measuring all rows again.
    contentHeight_ = y;
    setContentSize(Size{width, y});
    setNeedsLayout();
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[static_cast<size_t>(section)].rows : 0;
}

// Checks against the counts last measured, not against what the data source would answer now.
bool TableView::valid(const IndexPath& p) const {
    return p.section >= 0 && p.section < numberOfSections() && p.row >= 0 &&
           p.row < sections_[static_cast<size_t>(p.section)].rows;
}

// The path must be valid, since nothing is checked here. A grouped cell in a table 320 wide starts
// at x = 10 and is 300 wide.
Rect TableView::cellFrame(const IndexPath& p) const {
    const Section& s = sections_[static_cast<size_t>(p.section)];
    const double width = bounds().width();
    const double top = s.rowTops[static_cast<size_t>(p.row)], h = s.rowHeights[static_cast<size_t>(p.row)];
    if (style_ == TableViewStyle::Grouped) return Rect(kGroupMargin, top, std::max(0.0, width - 2 * kGroupMargin), h);
    return Rect(0, top, width, h);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& p) const {
    if (!valid(p)) return Rect();
    const Section& s = sections_[static_cast<size_t>(p.section)];
    // The row spans the full width even in a grouped table, unlike the cell's frame.
    return Rect(0, s.rowTops[static_cast<size_t>(p.row)], bounds().width(), s.rowHeights[static_cast<size_t>(p.row)]);
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return Rect();
    const Section& s = sections_[static_cast<size_t>(section)];
    double h = s.headerHeight + s.footerHeight;
    for (double rh : s.rowHeights) h += rh;
    return Rect(0, s.top, bounds().width(), h);
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return Rect();
    const Section& s = sections_[static_cast<size_t>(section)];
    return Rect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return Rect();
    const Rect all = rectForSection(section);
    const Section& s = sections_[static_cast<size_t>(section)];
    // Measured up from the section's end, so the row heights need not be summed a second time
    // here.
    return Rect(0, all.maxY() - s.footerHeight, bounds().width(), s.footerHeight);
}

// Finds the section by scanning and the row by binary search. With tops 70, 114 and 158 and rows
// 44 high, y = 120 finds 158 as the first larger top, steps back to row 1 and accepts it because
// 120 is less than 158. Points on headers, footers or gaps give no row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
    for (size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        const auto& tops = s.rowTops;
        // Also guarantees that the search below lands past the first top, so subtracting 1 cannot
        // wrap around.
        if (tops.empty() || point.y < tops.front()) continue;
        auto it = std::upper_bound(tops.begin(), tops.end(), point.y);
        const size_t r = static_cast<size_t>(it - tops.begin()) - 1;
        if (point.y < tops[r] + s.rowHeights[r]) return IndexPath{static_cast<int>(si), static_cast<int>(r)};
    }
    return std::nullopt;
}

// Compares by identity and knows only the cells now held in visible_; a recycled cell has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, c] : visible_)
        if (c.get() == &cell) return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    std::vector<IndexPath> out;
    for (size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        const auto& tops = s.rowTops;
        if (tops.empty()) continue;
        // Starts at the last row whose top is not below the rectangle's upper edge, since that row
        // may reach into it, and stops at the first row that begins at or past the lower edge.
        auto it = std::upper_bound(tops.begin(), tops.end(), rect.minY());
        size_t r = it == tops.begin() ? 0 : static_cast<size_t>(it - tops.begin()) - 1;
        for (; r < tops.size() && tops[r] < rect.maxY(); ++r) {
            const Rect row(0, tops[r], std::max(1.0, bounds().width()), s.rowHeights[r]);
            if (row.intersects(rect)) out.push_back(IndexPath{static_cast<int>(si), static_cast<int>(r)});
        }
    }
    return out;
}

// Loading and visible cells --------------------------------------------------------------

void TableView::ensureLoaded() {
    // The second test keeps a callback made during a reload from starting another one.
    if (!loaded_ && !reloading_) reloadData();
}

void TableView::removeSectionViews() {
    for (auto& [section, view] : headers_)
        if (view) view->removeFromSuperview();
    for (auto& [section, view] : footers_)
        if (view) view->removeFromSuperview();
    // Emptying the caches, null entries included, makes the next makeHeaderFooter ask the delegate
    // and data source again.
    headers_.clear();
    footers_.clear();
}

void TableView::reloadData() {
    if (reloading_) return;
    // While this is set, updateVisibleCells returns at once, so a callback during the measuring
    // cannot fetch cells from half-filled sections.
    reloading_ = true;
    // Comes while visible_ still has the cell, so its delete button can be taken away and the
    // delegate told the right row.
    endSwipeEditing();
    for (auto& [path, cell] : visible_) enqueue(cell);
    visible_.clear();
    removeSectionViews();
    // Selection does not survive a reload, because the old index paths may now mean other rows.
    selected_.clear();
    touchedRow_.reset();
    loaded_ = true;
    // touchesBegan compares this time with the moment a finger went down.
    reloadedAt_ = foundation::RunLoop::main().now();
    rebuildGeometry();
    // Has to be cleared before the next call, which would otherwise do nothing.
    reloading_ = false;
    updateVisibleCells();
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // The highlight and the delete button belong to the old row and must not show up on the next
    // one.
    cell->setHighlighted(false);
    cell->hideDeleteConfirmation();
    // A cell nobody will ask for again (its identifier was never dequeued) is not kept.
    if (cell->reuseIdentifier().empty()) return;
    auto it = pool_.find(cell->reuseIdentifier());
    if (it == pool_.end()) return;
    auto& list = it->second;
    // The same cell listed twice could be handed to two rows at once. Past the limit the cell is
    // simply let go.
    if (std::find(list.begin(), list.end(), cell) == list.end() && list.size() < kPoolLimit) list.push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // Looking up the identifier creates its list, and enqueue keeps cells only for identifiers
    // that have one.
    auto& list = pool_[identifier];
    // With nothing to reuse, the caller has to make the cell itself.
    if (list.empty()) return nullptr;
    auto cell = list.back();
    list.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Brings a cell in line with its row. It runs for cells already on screen on every update pass as
// well as for new ones, so anything added here must stand being repeated. The path must be valid.
void TableView::configure(TableViewCell& cell, const IndexPath& p) {
    cell.setFrame(cellFrame(p));
    cell.setSelected(std::find(selected_.begin(), selected_.end(), p) != selected_.end());
    if (style_ == TableViewStyle::Grouped) {
        const int rows = sections_[static_cast<size_t>(p.section)].rows;
        // Single is tested first, because the only row of a section is also row 0. Three rows give
        // Top, Middle and Bottom.
        const GroupPosition position = rows == 1           ? GroupPosition::Single
                                       : p.row == 0        ? GroupPosition::Top
                                       : p.row == rows - 1 ? GroupPosition::Bottom
                                                           : GroupPosition::Middle;
        // Only a missing background or one the table made is replaced; groupedBackground_ tells it
        // from one the cell's owner supplied.
        if (!cell.backgroundView_ || cell.groupedBackground_) {
            if (auto* existing = dynamic_cast<GroupedCellBackground*>(cell.backgroundView_.get())) {
                existing->setPosition(position);
            } else {
                cell.setBackgroundView(std::make_shared<GroupedCellBackground>(position, separatorColor_));
                cell.groupedBackground_ = true;
            }
            cell.setBackgroundColor(Color::clearColor());
        }
        // The grouped background draws the separator itself, so the cell's own is switched off.
        cell.setSeparator(TableViewCellSeparatorStyle::None, separatorColor_);
    } else {
        cell.setSeparator(separatorStyle_, separatorColor_);
    }
    // The cell stores this action, so a strong pointer to the cell would keep it alive through
    // itself. The row is looked up when the button is tapped, as insertions may have moved the
    // cell since.
    std::weak_ptr<View> weakCell = cell.weak_from_this();
    std::weak_ptr<View> weakTable = weak_from_this();
    cell.setAccessoryButtonAction([weakTable, weakCell] {
        auto table = std::static_pointer_cast<TableView>(weakTable.lock());
        auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
        if (!table || !c || !table->tableDelegate_) return;
        if (auto path = table->indexPathForCell(*c))
            table->tableDelegate_->tableViewAccessoryButtonTappedForRowWithIndexPath(*table, *path);
    });
}

namespace {
// False for a cell that is in no window, or when the window has no view as first responder.
bool holdsFirstResponder(const TableViewCell& cell) {
    Window* window = cell.window();
    auto* responder = window ? dynamic_cast<View*>(window->firstResponder()) : nullptr;
    return responder && responder->isDescendantOf(&cell);
}
}  // namespace

// Works in two passes: cells whose rows are gone or out of sight are given up, then each row in
// sight gets a cell. Returning cells to the pool first lets the second pass reuse them.
void TableView::updateVisibleCells() {
    if (reloading_) return;
    ensureLoaded();
    if (reloading_) return;
    // Keeps the table alive if a callback drops its last owner. The table must itself be held by a
    // shared_ptr for this.
    auto keep = shared_from_this();
    const Rect visible = bounds();
    for (auto it = visible_.begin(); it != visible_.end();) {
        // A cell holding the first responder stays while out of sight, as on the platform: the
        // editing (and the keyboard) go on while the table scrolls.
        if (!valid(it->first) || (!cellFrame(it->first).intersects(visible) && !holdsFirstResponder(*it->second))) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    // The list is a copy, so the loop can go on after a callback has rebuilt the sections; each
    // path is then checked anew.
    for (const IndexPath& p : indexPathsForRowsInRect(visible)) {
        // A delegate call below may have reloaded the table with fewer rows.
        if (!valid(p)) break;
        auto found = visible_.find(p);
        if (found != visible_.end()) {
            // Rows may have moved or changed width since the cell was placed, so its frame and
            // state are set again.
            configure(*found->second, p);
            continue;
        }
        // A callback in an earlier turn of the loop may have taken the data source away.
        if (!dataSource_) break;
        std::shared_ptr<TableViewCell> cell = dataSource_->tableViewCellForRowAtIndexPath(*this, p);
        if (!cell) {
            std::fprintf(stderr, "ui: table data source gave no cell for row %s\n", toString(p).c_str());
            // An empty cell stands in, so the row is filled and the data source is not asked again
            // on each pass while the row stays in sight.
            cell = std::make_shared<TableViewCell>();
        }
        // The data source may have changed the table while making the cell.
        if (!valid(p)) break;
        // Recorded before the delegate is told, so indexPathForCell already finds the cell from
        // within that call.
        visible_[p] = cell;
        configure(*cell, p);
        // Comes after configure, so what the delegate changes on the cell is not overwritten in
        // this pass.
        if (tableDelegate_) tableDelegate_->tableViewWillDisplayCell(*this, *cell, p);
        // Cells go in at the back, just above a background view, which leaves section headers in
        // front of them.
        insertSubview(cell, backgroundView_ && backgroundView_->superview() == this ? 1 : 0);
    }
    placeHeadersAndFooters();
}

void TableView::placeHeadersAndFooters() {
    const Rect visible = bounds();
    const double width = bounds().width();
    // The top of the area below the content inset, where a plain table's header comes to rest
    // while its section scrolls by.
    const double floatTop = contentOffset().y + contentInset().top;
    for (size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        const int section = static_cast<int>(si);
        double rowsHeight = 0;
        for (double h : s.rowHeights) rowsHeight += h;
        if (s.headerHeight > 0) {
            Rect frame(0, s.top, width, s.headerHeight);
            if (style_ == TableViewStyle::Plain) {
                // The lowest place where the header still ends with its rows. For a section at 100
                // with a 20-point header and 200 points of rows this is 300: with floatTop at 150
                // the header sits at 150, and at 310 it stays at 300 and is pushed out.
                const double lastTop = s.top + s.headerHeight + rowsHeight - s.headerHeight;
                if (floatTop > s.top) frame.origin.y = std::min(floatTop, std::max(s.top, lastTop));
            }
            if (frame.intersects(visible)) {
                // A header can have height without a view, as in the gap between groups; the space
                // then stays blank.
                if (auto view = makeHeaderFooter(section, true)) {
                    view->setFrame(frame);
                    layoutTitleView(*view, style_);
                    if (view->superview() != this) addSubview(view);
                    else bringSubviewToFront(view.get());
                }
            } else if (auto it = headers_.find(section); it != headers_.end() && it->second) {
                // Taken off the table but left in the cache, so it returns without asking the
                // delegate again.
                it->second->removeFromSuperview();
            }
        }
        if (s.footerHeight > 0) {
            // Footers stay at the end of their rows in both styles; only plain headers float.
            const Rect frame(0, s.top + s.headerHeight + rowsHeight, width, s.footerHeight);
            if (frame.intersects(visible)) {
                if (auto view = makeHeaderFooter(section, false)) {
                    view->setFrame(frame);
                    layoutTitleView(*view, style_);
                    if (view->superview() != this) addSubview(view);
                }
            } else if (auto it = footers_.find(section); it != footers_.end() && it->second) {
                it->second->removeFromSuperview();
            }
        }
    }
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    // Brings the cells up to date first, so the answer fits the present bounds even before a
    // layout has run. The result is in index path order.
    updateVisibleCells();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (const auto& [path, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    updateVisibleCells();
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : visible_) out.push_back(path);
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& p) {
    updateVisibleCells();
    auto it = visible_.find(p);
    // A row without a cell on hand gives null; asking for it does not create one.
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    updateVisibleCells();
    auto it = headers_.find(section);
    // A cached header that has scrolled away is not on the table and counts as absent.
    if (it == headers_.end() || !it->second || it->second->superview() != this) return nullptr;
    return it->second;
}

void TableView::layoutSubviews() {
    ensureLoaded();
    const double width = bounds().width();
    // A new width does not measure the rows again: the stored height is reused.
    if (contentSize().width != width) setContentSize(Size{width, contentHeight_});
    if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->frame().height()));
    if (tableFooterView_)
        tableFooterView_->setFrame(Rect(0, contentHeight_ - tableFooterView_->frame().height(), width,
                                        tableFooterView_->frame().height()));
    if (backgroundView_) {
        // The origin of the bounds moves with scrolling, so following them makes the background
        // appear to stand still.
        backgroundView_->setFrame(bounds());
        sendSubviewToBack(backgroundView_.get());
    }
    updateVisibleCells();
    ScrollView::layoutSubviews();
}

void TableView::contentOffsetDidChange() {
    // Only the user's own drag closes an open delete button; scrolling from code leaves it.
    if (editingRow_ && isDragging()) endSwipeEditing();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    updateVisibleCells();
}

// Updates --------------------------------------------------------------------------------

bool TableView::countsMatch() {
    // Compares the counts last measured with what the data source reports now, and changes
    // neither.
    if (!dataSource_) return sections_.empty();
    const int count = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    if (count != numberOfSections()) return false;
    for (int s = 0; s < count; ++s)
        if (std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s)) != sections_[static_cast<size_t>(s)].rows)
            return false;
    return true;
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        // Inside a batch the paths only wait; endUpdates applies them together with the insertions
        // and deletions.
        pending_.reloadedRows.insert(pending_.reloadedRows.end(), paths.begin(), paths.end());
        return;
    }
    ensureLoaded();
    // A reload of rows cannot explain a changed count, so the stored geometry would no longer fit
    // the data.
    if (!countsMatch()) {
        std::fprintf(stderr, "ui: table rows reloaded after the row counts changed; reloading the whole table\n");
        reloadData();
        return;
    }
    Update update;
    update.reloadedRows = paths;
    applyUpdate(update);
}

void TableView::beginUpdates() {
    // The table needs the counts from before the change as its baseline, so call this before
    // altering the data if the table may not be loaded yet.
    ensureLoaded();
    ++updateDepth_;
}

void TableView::endUpdates() {
    if (updateDepth_ == 0) return;
    // Batches nest, and only the outermost end applies the collected changes.
    if (--updateDepth_ > 0) return;
    // Taken out before it is applied, so a callback that starts its own batch begins with an empty
    // one.
    Update update = std::move(pending_);
    pending_ = Update{};
    applyUpdate(update);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    // Outside a batch this pair makes a batch of one; inside, it only adds to the open one. The
    // data source must show the new rows by the time the outermost batch ends.
    beginUpdates();
    pending_.insertedRows.insert(pending_.insertedRows.end(), paths.begin(), paths.end());
    (void)animation;
    endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    // These paths use the numbering from before the batch, while inserted paths use the one after
    // it.
    pending_.deletedRows.insert(pending_.deletedRows.end(), paths.begin(), paths.end());
    (void)animation;
    endUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation) {
    beginUpdates();
    pending_.insertedSections.insert(pending_.insertedSections.end(), sections.begin(), sections.end());
    endUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation) {
    beginUpdates();
    pending_.deletedSections.insert(pending_.deletedSections.end(), sections.begin(), sections.end());
    endUpdates();
}

// Checks the whole update before touching any cell or selection, so a mismatch can still end in a
// plain reload. It then builds a map from old rows to new ones and carries cells, selection and
// the edited row across it.
void TableView::applyUpdate(const Update& update) {
    auto keep = shared_from_this();
    auto fallBack = [this](const char* why) {
        std::fprintf(stderr, "ui: table update does not match the data source (%s); reloading the whole table\n", why);
        reloadData();
    };
    if (!dataSource_) return fallBack("no data source");
    const int oldCount = numberOfSections();
    const int newCount = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    // A set counts a section named twice only once, so the sum below stays right.
    const std::set<int> deletedSections(update.deletedSections.begin(), update.deletedSections.end());
    const std::set<int> insertedSections(update.insertedSections.begin(), update.insertedSections.end());
    for (int s : deletedSections)
        if (s < 0 || s >= oldCount) return fallBack("deleted section out of range");
    for (int s : insertedSections)
        if (s < 0 || s >= newCount) return fallBack("inserted section out of range");
    if (newCount != oldCount - static_cast<int>(deletedSections.size()) + static_cast<int>(insertedSections.size()))
        return fallBack("section count");

    // Old sections that stay, and where they go.
    std::vector<int> sectionMap(static_cast<size_t>(oldCount), -1);
    {
        int next = 0;
        for (int s = 0; s < oldCount; ++s) {
            // Surviving sections take the new numbers in order, skipping the inserted ones. With
            // three old sections, 0 deleted and 1 inserted, the map becomes -1, 0, 2.
            if (deletedSections.count(s)) continue;
            while (insertedSections.count(next)) ++next;
            sectionMap[static_cast<size_t>(s)] = next++;
        }
    }
    std::map<int, std::set<int>> deletedRows, insertedRows, reloadedRows;
    for (const auto& p : update.deletedRows) {
        if (!valid(p)) return fallBack("deleted row out of range");
        // Rows of a deleted section go with it and must not be counted again.
        if (!deletedSections.count(p.section)) deletedRows[p.section].insert(p.row);
    }
    for (const auto& p : update.reloadedRows) {
        if (!valid(p)) return fallBack("reloaded row out of range");
        reloadedRows[p.section].insert(p.row);
    }
    for (const auto& p : update.insertedRows) {
        if (p.section < 0 || p.section >= newCount || p.row < 0) return fallBack("inserted row out of range");
        // An inserted section is measured whole by rebuildGeometry, so its rows need no entry of
        // their own.
        if (!insertedSections.count(p.section)) insertedRows[p.section].insert(p.row);
    }
    // Every surviving section must now hold what it held, less deletions, plus insertions.
    std::map<IndexPath, IndexPath> rowMap;
    for (int s = 0; s < oldCount; ++s) {
        const int to = sectionMap[static_cast<size_t>(s)];
        if (to < 0) continue;
        const int oldRows = sections_[static_cast<size_t>(s)].rows;
        // Deletions are looked up by the old section number and insertions by the new one. Five
        // rows less two deleted plus one inserted must give four.
        const int expected = oldRows - static_cast<int>(deletedRows[s].size()) + static_cast<int>(insertedRows[to].size());
        const int actual = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, to));
        if (expected != actual) return fallBack("row count");
        for (int r : insertedRows[to])
            if (r >= actual) return fallBack("inserted row out of range");
        // Same scheme as for sections. With four rows, row 1 deleted and row 0 inserted, old rows
        // 0, 2 and 3 become 1, 2 and 3.
        int next = 0;
        for (int r = 0; r < oldRows; ++r) {
            if (deletedRows[s].count(r)) continue;
            while (insertedRows[to].count(next)) ++next;
            rowMap[IndexPath{s, r}] = IndexPath{to, next++};
        }
    }

    auto survives = [&](const IndexPath& p) -> std::optional<IndexPath> {
        auto it = rowMap.find(p);
        if (it == rowMap.end()) return std::nullopt;
        return it->second;
    };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [path, cell] : visible_) {
        auto to = survives(path);
        // A surviving cell keeps its view under its new path. Deleted and reloaded rows give
        // theirs up, and updateVisibleCells asks for new ones where they are in sight.
        if (to && !reloadedRows[path.section].count(path.row)) moved[*to] = cell;
        else enqueue(cell);
    }
    visible_ = std::move(moved);
    std::vector<IndexPath> selection;
    for (const auto& p : selected_) {
        auto to = survives(p);
        // Reloaded rows lose their selection, as deleted ones do.
        if (to && !reloadedRows[p.section].count(p.row)) selection.push_back(*to);
    }
    selected_ = std::move(selection);
    if (editingRow_) {
        if (auto to = survives(*editingRow_)) editingRow_ = to;
        else editingRow_.reset();
    }
    // The row under the finger may be another one now, so the pending tap is dropped.
    touchedRow_.reset();
    // Section numbers and titles may have changed. The caches must be empty before the geometry is
    // rebuilt, and the geometry ready before the cells are placed.
    removeSectionViews();
    rebuildGeometry();
    updateVisibleCells();
}

// Scrolling to rows ----------------------------------------------------------------------

void TableView::scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!valid(p)) {
        std::fprintf(stderr, "ui: no row %s to scroll to\n", toString(p).c_str());
        return;
    }
    const Rect row = rectForRowAtIndexPath(p);
    const Rect b = bounds();
    const EdgeInsets inset = contentInset();
    Point target = contentOffset();
    switch (position) {
    // With a top inset of 64, a row at 500 gives an offset of 436, which puts it just below the
    // inset.
    case TableViewScrollPosition::Top: target.y = row.minY() - inset.top; break;
    case TableViewScrollPosition::Middle: target.y = row.midY() - b.height() / 2; break;
    case TableViewScrollPosition::Bottom: target.y = row.maxY() - b.height() + inset.bottom; break;
    case TableViewScrollPosition::None:
        // None moves by the least that brings the row into sight, and not at all if it already
        // lies between the insets.
        if (row.minY() < b.minY() + inset.top) target.y = row.minY() - inset.top;
        else if (row.maxY() > b.maxY() - inset.bottom) target.y = row.maxY() - b.height() + inset.bottom;
        break;
    }
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    // Rows near either end cannot reach the asked position, so the offset stops at the limit of
    // the content.
    target.y = std::clamp(target.y, lo.y, hi.y);
    if (target == contentOffset()) return;
    setContentOffset(target, animated);
}

void TableView::scrollToNearestSelectedRowAtScrollPosition(TableViewScrollPosition position, bool animated) {
    // Uses the first selected row in index path order; without a selection nothing moves.
    if (auto p = indexPathForSelectedRow()) scrollToRowAtIndexPath(*p, position, animated);
}

// Selection ------------------------------------------------------------------------------

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& p, bool animated, TableViewScrollPosition position) {
    ensureLoaded();
    if (!allowsMultipleSelection_ || !p) {
        // Loops over a copy, because deselecting erases from selected_. Selecting from code makes
        // none of the delegate's select or deselect calls.
        for (const auto& old : std::vector<IndexPath>(selected_))
            if (!p || old != *p) deselectRowAtIndexPath(old, animated);
    }
    if (!p || !valid(*p)) return;
    if (std::find(selected_.begin(), selected_.end(), *p) == selected_.end()) selected_.push_back(*p);
    if (auto it = visible_.find(*p); it != visible_.end()) it->second->setSelected(true, animated);
    // Here None means no scrolling at all, unlike in scrollToRowAtIndexPath.
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), p), selected_.end());
    // A row out of sight has no cell to change; configure reads selected_ when one is made.
    if (auto it = visible_.find(p); it != visible_.end()) it->second->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // The topmost selected row, which need not be the one selected first.
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    std::vector<IndexPath> out = selected_;
    std::sort(out.begin(), out.end());
    return out;
}

// The delegate may name another row to deselect or return nothing to keep the selection.
void TableView::deselectWithDelegate(const IndexPath& p) {
    std::optional<IndexPath> target = p;
    if (tableDelegate_) target = tableDelegate_->tableViewWillDeselectRowAtIndexPath(*this, p);
    if (!target) return;
    deselectRowAtIndexPath(*target, false);
    if (tableDelegate_) tableDelegate_->tableViewDidDeselectRowAtIndexPath(*this, *target);
}

// The path a tap takes. Unlike selectRowAtIndexPath it consults the delegate at each step, and so
// rechecks the row the delegate answers with, which may be another one or may have gone in the
// meantime.
void TableView::selectByTouch(const IndexPath& p) {
    auto keep = shared_from_this();
    std::optional<IndexPath> target = p;
    if (tableDelegate_) target = tableDelegate_->tableViewWillSelectRowAtIndexPath(*this, p);
    if (!target || !valid(*target)) return;
    const bool already = std::find(selected_.begin(), selected_.end(), *target) != selected_.end();
    // With multiple selection a second tap on a row takes it out again.
    if (allowsMultipleSelection_ && already) {
        deselectWithDelegate(*target);
        return;
    }
    if (!allowsMultipleSelection_)
        for (const auto& old : std::vector<IndexPath>(selected_))
            if (old != *target) deselectWithDelegate(old);
    // A row that was already selected must not enter the list twice; the delegate still hears of
    // the tap.
    if (!already) selected_.push_back(*target);
    if (auto it = visible_.find(*target); it != visible_.end()) it->second->setSelected(true);
    if (tableDelegate_) tableDelegate_->tableViewDidSelectRowAtIndexPath(*this, *target);
}

namespace {
// A finger that travels is no tap, whichever way it goes: measured from where it went down,
// however late the touch-down reached the table.
bool travelled(const Touch& touch) {
    // Null asks for window coordinates, so content scrolling under a still finger does not count
    // as travel.
    const Point at = touch.locationInView(nullptr), down = touch.downLocationInView(nullptr);
    // Straight-line distance: 6 across and 8 down make 10.
    return std::hypot(at.x - down.x, at.y - down.y) > GestureRecognizer::kTapMovement;
}
}  // namespace

void TableView::touchesBegan(const TouchSet& touches, const Event& event) {
    touchedRow_.reset();
    const Touch& touch = *touches.front();
    // The row is the one under the finger when it went down; a reload since then put other
    // rows there, so the touch picks none.
    if (!editingRow_ && allowsSelection_ && reloadedAt_ <= touch.downTimestamp() && !travelled(touch)) {
        if (auto p = indexPathForRowAtPoint(touch.downLocationInView(this))) {
            touchedRow_ = p;
            if (auto it = visible_.find(*p); it != visible_.end()) it->second->setHighlighted(true);
        }
    }
    ScrollView::touchesBegan(touches, event);
}

void TableView::touchesMoved(const TouchSet& touches, const Event& event) {
    if (touchedRow_ &&
        (travelled(*touches.front()) || indexPathForRowAtPoint(touches.front()->locationInView(this)) != touchedRow_)) {
        // Once the finger leaves the row or travels too far the tap is off for good; coming back
        // does not bring the highlight again.
        if (auto it = visible_.find(*touchedRow_); it != visible_.end()) it->second->setHighlighted(false);
        touchedRow_.reset();
    }
    ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const TouchSet& touches, const Event& event) {
    auto keep = shared_from_this();
    if (editingRow_) {
        endSwipeEditing();
    } else if (touchedRow_) {
        const IndexPath p = *touchedRow_;
        // Cleared before selecting, since the delegate may reload the table or change its rows
        // from within selectByTouch.
        touchedRow_.reset();
        if (auto it = visible_.find(p); it != visible_.end()) it->second->setHighlighted(false);
        // The row is looked up again at the lifting point; a point on no row does not match
        // either.
        if (indexPathForRowAtPoint(touches.front()->locationInView(this)) == p) selectByTouch(p);
    }
    ScrollView::touchesEnded(touches, event);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event& event) {
    // A cancelled touch drops the highlight and selects nothing.
    if (touchedRow_) {
        if (auto it = visible_.find(*touchedRow_); it != visible_.end()) it->second->setHighlighted(false);
        touchedRow_.reset();
    }
    ScrollView::touchesCancelled(touches, event);
}

// Swipe to delete ------------------------------------------------------------------------

void TableView::handleSwipe(Point location) {
    auto p = indexPathForRowAtPoint(location);
    if (!p || !dataSource_) return;
    // Only one row can show its delete button, so an earlier one is closed first. That calls the
    // delegate, and the cell is therefore fetched afterwards.
    endSwipeEditing();
    auto cell = cellForRowAtIndexPath(*p);
    if (!cell) return;
    // The touch that became a swipe must not also select the row when the finger lifts.
    if (touchedRow_) {
        cell->setHighlighted(false);
        touchedRow_.reset();
    }
    editingRow_ = p;
    if (tableDelegate_) tableDelegate_->tableViewWillBeginEditingRowAtIndexPath(*this, *p);
    const std::string title = tableDelegate_ ? tableDelegate_->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *p)
                                             : std::string("Delete");
    // The cell keeps the closure, so weak pointers avoid a cycle; both are checked when the button
    // is pressed.
    std::weak_ptr<View> weakCell = cell;
    std::weak_ptr<View> weakTable = weak_from_this();
    cell->showDeleteConfirmation(title, [weakTable, weakCell] {
        auto table = std::static_pointer_cast<TableView>(weakTable.lock());
        auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
        if (!table || !c) return;
        // Asked at the press, because updates since the swipe may have given the cell another row.
        auto path = table->indexPathForCell(*c);
        if (!path) return;
        // Editing is closed before the data source commits, because the commit will usually delete
        // this row and update the table. The delegate hears of the end last, with the path the row
        // had before the commit.
        table->editingRow_.reset();
        c->hideDeleteConfirmation();
        if (table->dataSource_)
            table->dataSource_->tableViewCommitEditingStyle(*table, TableViewCellEditingStyle::Delete, *path);
        if (table->tableDelegate_) table->tableDelegate_->tableViewDidEndEditingRowAtIndexPath(*table, *path);
    });
}

void TableView::endSwipeEditing() {
    if (!editingRow_) return;
    const IndexPath p = *editingRow_;
    // Cleared before the delegate is told, so a call back into this method returns at once.
    editingRow_.reset();
    if (auto it = visible_.find(p); it != visible_.end()) it->second->hideDeleteConfirmation();
    if (tableDelegate_) tableDelegate_->tableViewDidEndEditingRowAtIndexPath(*this, p);
}

}  // namespace ui
