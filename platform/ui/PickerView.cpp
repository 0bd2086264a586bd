/*
 * Draws and runs a picker made of turning wheels, and builds a date picker on top of it. The
 * picker loads lazily: a new source or delegate only marks it stale, and the next layout or query
 * rebuilds the wheels. Each wheel keeps a fractional offset, creates views just for the rows near
 * it, and tells the picker's delegate when a turn by the user settles on another row. The date
 * picker's adapter supplies the rows and passes that news on; the date picker then reads all its
 * wheels, corrects the date and turns the wheels to match.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Label.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

namespace ui {

namespace {
constexpr double kComponentGap = 4;
constexpr double kSideMargin = 9;
// A touch that strays no further than this from its starting height counts as a tap, not a drag.
constexpr double kTapMovement = 4;
}  // namespace

// One component: rows on a turning wheel; the row at `offset` sits in the middle.
class PickerView::Wheel : public View {
public:
    Wheel(PickerView& picker, int component) : picker_(picker), component_(component) {
        // Rows are laid out a little beyond the wheel's edges, so they must be clipped.
        setClipsToBounds(true);
        setOpaque(false);
    }

    int component() const { return component_; }
    void setComponent(int component) { component_ = component; }
    int rows() const { return rows_; }
    int selected() const { return selected_; }
    double rowHeight() const { return rowHeight_; }

    // Asks for the row count and height again and keeps the selection where it can, clamped to the
    // new count. An empty wheel selects -1, and the clamp brings that back to 0 once there are
    // rows.
    void reload() {
        PickerViewDataSource* source = picker_.dataSource_;
        rows_ = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(picker_, component_)) : 0;
        const double h = picker_.delegate_ ? picker_.delegate_->pickerViewRowHeightForComponent(picker_, component_) : 0;
        rowHeight_ = h > 0 ? h : kDefaultRowHeight;
        selected_ = rows_ == 0 ? -1 : std::clamp(selected_, 0, rows_ - 1);
        offset_ = std::max(0, selected_);
        // The views on show may carry old content, so they are all taken down and made anew, with
        // the spares on offer for reuse.
        for (auto& [row, view] : shown_) retire(view);
        shown_.clear();
        ++generation_;
        layoutRows(offset_, offset_);
    }

    void select(int row, bool animated) {
        if (rows_ == 0) return;
        row = std::clamp(row, 0, rows_ - 1);
        // A new generation makes the completion of an earlier turn do nothing, so it cannot
        // overwrite this selection.
        ++generation_;
        // Set before the animation, so a query during the turn already gives the target row. A
        // user's turn, by contrast, changes the selection only when it settles.
        selected_ = row;
        if (!animated) {
            offset_ = row;
            layoutRows(offset_, offset_);
            return;
        }
        turnTo(row, false);
    }

    View* viewForRow(int row) const {
        auto it = shown_.find(row);
        return it == shown_.end() ? nullptr : it->second.get();
    }

    Rect rectForRow(int row) const {
        const Rect b = bounds();
        // The distance from the middle is the row's distance from the offset. With offset 3, rows
        // 44 high and a wheel 216 high, row 5 starts at 108 + 88 - 22 = 174.
        return Rect(b.x(), b.midY() + (row - offset_) * rowHeight_ - rowHeight_ / 2, b.width(), rowHeight_);
    }

    void layoutSubviews() override { layoutRows(offset_, offset_); }

    void touchesBegan(const TouchSet& touches, const Event&) override {
        // Touching a turning wheel drops that turn's completion. The selection is then still the
        // last settled row, and the end of this touch is compared with it, so a change that was
        // cut short is still reported.
        ++generation_;
        startY_ = touches.front()->locationInView(this).y;
        startOffset_ = offset_;
        startRow_ = selected_;
        moved_ = false;
    }

    void touchesMoved(const TouchSet& touches, const Event&) override {
        if (rows_ == 0) return;
        const double dy = touches.front()->locationInView(this).y - startY_;
        // Once set, this stays set for the touch, so a drag that returns to its start is not taken
        // for a tap.
        if (std::abs(dy) > kTapMovement) moved_ = true;
        // Dragging down brings earlier rows to the middle: 88 points with rows 44 high takes the
        // offset from 5 to 3. The wheel can be pulled half a row past either end.
        offset_ = std::clamp(startOffset_ - dy / rowHeight_, -0.5, rows_ - 0.5);
        layoutRows(offset_, offset_);
    }

    void touchesEnded(const TouchSet& touches, const Event&) override {
        if (rows_ == 0) return;
        int target;
        // A tap picks the row under the finger. With offset 5 and rows 44 high, a tap 50 below the
        // middle gives 6.14, so row 6.
        if (!moved_) target = static_cast<int>(std::lround(offset_ + (touches.front()->locationInView(this).y - bounds().midY()) / rowHeight_));
        else target = static_cast<int>(std::lround(offset_));
        // The clamp is needed after a pull past the end, because lround takes -0.5 to -1 and the
        // far limit to the row count.
        turnTo(std::clamp(target, 0, rows_ - 1), true);
    }

    void touchesCancelled(const TouchSet&, const Event&) override {
        // A cancelled touch must not leave the wheel between two rows, so it settles on the
        // nearest one and counts as the user's turn.
        if (rows_ > 0) turnTo(std::clamp(static_cast<int>(std::lround(offset_)), 0, rows_ - 1), true);
    }

private:
    void turnTo(int row, bool byUser) {
        // The completion compares this number with the current one, and so knows whether a touch,
        // a selection or a reload came after this turn began.
        const uint64_t turn = ++generation_;
        const double from = offset_;
        layoutRows(std::min(from, double(row)), std::max(from, double(row)));  // rows on the way exist first
        std::weak_ptr<View> weak = weak_from_this();
        const int startRow = startRow_;
        View::animate(kSettleDuration, [this, row, from] {
            offset_ = row;
            layoutRows(std::min(from, double(row)), std::max(from, double(row)));
        }, [weak, turn, row, byUser, startRow](bool) {
            auto self = std::static_pointer_cast<Wheel>(weak.lock());
            if (!self || turn != self->generation_) return;
            self->selected_ = row;
            // Drops the rows that were needed only on the way.
            self->layoutRows(row, row);
            // Only a user's turn that ends on a different row is reported; selections made by code
            // stay silent. The call comes last because the delegate may do anything in it,
            // including another reload.
            if (byUser && row != startRow) self->picker_.wheelSettled(self->component_, row, true);
        });
    }

    void retire(const std::shared_ptr<View>& view) {
        view->removeFromSuperview();
        // At most eight spares are kept; further ones are let go.
        if (spare_.size() < 8) spare_.push_back(view);
    }

    std::shared_ptr<View> makeRow(int row) {
        // A spare is offered to the delegate first. If the delegate supplies no view, the spare is
        // used again only if it is a label; otherwise a new label is made.
        std::shared_ptr<View> reusing;
        if (!spare_.empty()) {
            reusing = spare_.back();
            spare_.pop_back();
        }
        PickerViewDelegate* d = picker_.delegate_;
        if (d)
            if (auto custom = d->pickerViewViewForRow(picker_, row, component_, reusing)) {
                // Touches have to reach the wheel, not the row's own view.
                custom->setUserInteractionEnabled(false);
                return custom;
            }
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) label = std::make_shared<Label>();
        label->setFont(Font::boldSystem(20));
        label->setTextAlignment(TextAlignment::Center);
        label->setText(d ? d->pickerViewTitleForRow(picker_, row, component_).value_or("?") : "?");
        return label;
    }

    // Shows the rows that are on the wheel for any offset between `low` and `high`.
    void layoutRows(double low, double high) {
        const Rect b = bounds();
        // Half the rows that fit, plus one to spare. A wheel 216 high with rows of 44 reaches 3.45
        // rows, so offset 5 shows rows 1 to 9, as far as they exist. With no rows the last index
        // is -1 and the loop below adds nothing.
        const double reach = b.height() / 2 / rowHeight_ + 1;
        const int first = std::max(0, static_cast<int>(std::floor(low - reach)));
        const int last = std::min(rows_ - 1, static_cast<int>(std::ceil(high + reach)));
        // Rows out of reach are retired before new ones are made, so their views can be reused at
        // once.
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (it->first < first || it->first > last) {
                retire(it->second);
                it = shown_.erase(it);
            } else {
                ++it;
            }
        }
        for (int row = first; row <= last; ++row) {
            auto& view = shown_[row];
            const bool fresh = !view;
            if (fresh) view = makeRow(row);
            const Rect slot = rectForRow(row);
            Size size = view->frame().size;
            // Labels and views without a size fill the slot. Other views keep their own size and
            // are centred in it.
            if (dynamic_cast<Label*>(view.get()) || size.width <= 0 || size.height <= 0) size = slot.size;
            const Rect frame(slot.midX() - size.width / 2, slot.midY() - size.height / 2, size.width, size.height);
            if (fresh) {
                // This may run inside an animation block. A new row is placed with actions
                // disabled so that it does not fly in from its old or empty frame, while rows
                // already shown move with the animation.
                Transaction::begin();
                Transaction::setDisableActions(true);
                view->setFrame(frame);
                addSubview(view);
                Transaction::commit();
            } else {
                view->setFrame(frame);
            }
            // Rows fade away from the middle, staying readable on the wheel's shading.
            view->setAlpha(std::max(0.65, 1 - std::abs(row - offset_) * 0.12));
        }
    }

    PickerView& picker_;
    int component_;
    int rows_ = 0;
    double rowHeight_ = kDefaultRowHeight;
    int selected_ = 0;
    // The row in the middle, as a fraction while the wheel is dragged: 2.5 lies halfway between
    // rows 2 and 3.
    double offset_ = 0;
    std::map<int, std::shared_ptr<View>> shown_;
    std::vector<std::shared_ptr<View>> spare_;
    double startY_ = 0;
    double startOffset_ = 0;
    int startRow_ = 0;
    bool moved_ = false;
    uint64_t generation_ = 0;
};

namespace {
// The glassy bar across the middle row.
class SelectionIndicator : public View {
public:
    SelectionIndicator() {
        // The bar lies over the wheels, so it must let touches through to them.
        setUserInteractionEnabled(false);
        setOpaque(false);
        setContentMode(ContentMode::Redraw);
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        internal::fillGradient(canvas, rect, Color::rgb255(170, 180, 225, 0.35), Color::rgb255(120, 135, 200, 0.35));
        canvas.setFillColor(Color::white(0.4, 0.6));
        canvas.fillRect(Rect(rect.x(), rect.y(), rect.width(), 1));
        canvas.fillRect(Rect(rect.x(), rect.maxY() - 1, rect.width(), 1));
    }
};
}  // namespace

PickerView::PickerView(const Rect& frame) : View(frame) {
    setContentMode(ContentMode::Redraw);
    indicator_ = std::make_shared<SelectionIndicator>();
    indicator_->setHidden(true);
    addSubview(indicator_);
}

PickerView::~PickerView() = default;

// Nothing is asked of the source yet. Setting source and delegate one after the other therefore
// costs a single load, at the next layout or query.
void PickerView::setDataSource(PickerViewDataSource* dataSource) {
    dataSource_ = dataSource;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(PickerViewDelegate* delegate) {
    delegate_ = delegate;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::rebuild() {
    // Set first, because layoutSubviews and the query methods call rebuild while it is false; a
    // delegate that asks the picker something during the load would otherwise recurse without end.
    loaded_ = true;
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(*this)) : 0;
    // Wheels that are still needed are kept, and with them their selected rows.
    while (static_cast<int>(wheels_.size()) > count) {
        wheels_.back()->removeFromSuperview();
        wheels_.pop_back();
    }
    while (static_cast<int>(wheels_.size()) < count) {
        auto wheel = std::make_shared<Wheel>(*this, static_cast<int>(wheels_.size()));
        insertSubviewBelow(wheel, indicator_.get());
        wheels_.push_back(wheel);
    }
    // The wheels need their frames before they reload, since their height decides how many rows
    // are made.
    layoutSubviews();
    for (auto& w : wheels_) w->reload();
}

// Const queries load the picker too, so the answer is right even before the first layout.
int PickerView::numberOfComponents() const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    return static_cast<int>(wheels_.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    return component >= 0 && component < numberOfComponents() ? wheels_[static_cast<size_t>(component)]->rows() : 0;
}

Size PickerView::rowSizeForComponent(int component) const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    if (component < 0 || component >= numberOfComponents()) return {};
    const auto& w = wheels_[static_cast<size_t>(component)];
    return {w->bounds().width(), w->rowHeight()};
}

void PickerView::reloadAllComponents() { rebuild(); }

void PickerView::reloadComponent(int component) {
    if (!loaded_) {
        rebuild();
        return;
    }
    if (component >= 0 && component < numberOfComponents()) wheels_[static_cast<size_t>(component)]->reload();
}

void PickerView::selectRow(int row, int component, bool animated) {
    if (!loaded_) rebuild();
    if (component >= 0 && component < numberOfComponents()) wheels_[static_cast<size_t>(component)]->select(row, animated);
}

// Gives -1 for a component that does not exist as well as for a wheel without rows.
int PickerView::selectedRowInComponent(int component) const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    return component >= 0 && component < numberOfComponents() ? wheels_[static_cast<size_t>(component)]->selected() : -1;
}

void PickerView::setShowsSelectionIndicator(bool shows) {
    showsSelectionIndicator_ = shows;
    indicator_->setHidden(!shows);
}

View* PickerView::viewForRow(int row, int component) const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    return wheels_[static_cast<size_t>(component)]->viewForRow(row);
}

Rect PickerView::rectForRow(int row, int component) const {
    if (!loaded_) const_cast<PickerView*>(this)->rebuild();
    if (component < 0 || component >= numberOfComponents()) return Rect();
    const auto& w = wheels_[static_cast<size_t>(component)];
    // Worked out from the offset, so it also answers for rows without a view; their rectangle may
    // lie outside the picker.
    return w->convertRect(w->rectForRow(row), this);
}

void PickerView::wheelSettled(int component, int row, bool) {
    // The delegate may release the picker during the call.
    auto keep = shared_from_this();
    if (delegate_) delegate_->pickerViewDidSelectRow(*this, row, component);
}

void PickerView::layoutSubviews() {
    if (!loaded_) {
        rebuild();
        return;
    }
    const Rect b = bounds();
    const int n = static_cast<int>(wheels_.size());
    std::vector<double> widths(static_cast<size_t>(n), 0);
    double fixed = 0;
    int flexible = 0;
    for (int c = 0; c < n; ++c) {
        const double w = delegate_ ? delegate_->pickerViewWidthForComponent(*this, c) : 0;
        widths[static_cast<size_t>(c)] = w;
        if (w > 0) fixed += w;
        else ++flexible;
    }
    // Components without a positive width share what is left. In a picker 320 wide, three such
    // wheels have 320 - 18 - 8 = 294 and get 98 each. Fixed widths of 90, 56 and 56 total 210 with
    // the gaps and start at x 55.
    const double room = b.width() - 2 * kSideMargin - std::max(0, n - 1) * kComponentGap;
    const double share = flexible > 0 ? std::max(0.0, room - fixed) / flexible : 0;
    double total = std::max(0, n - 1) * kComponentGap;
    for (double& w : widths) {
        if (w <= 0) w = share;
        total += w;
    }
    double x = b.x() + (b.width() - total) / 2;
    for (int c = 0; c < n; ++c) {
        wheels_[static_cast<size_t>(c)]->setFrame(Rect(x, b.y(), widths[static_cast<size_t>(c)], b.height()));
        x += widths[static_cast<size_t>(c)] + kComponentGap;
    }
    const double h = n > 0 ? wheels_.front()->rowHeight() : kDefaultRowHeight;
    indicator_->setFrame(Rect(b.x(), std::floor(b.midY() - h / 2), b.width(), h));
    bringSubviewToFront(indicator_.get());
}

void PickerView::drawRect(Canvas& canvas, const Rect& rect) {
    internal::fillGradient(canvas, rect, Color::rgb255(40, 42, 54), Color::rgb255(82, 86, 104));
    // The faces are drawn here, behind the wheels, which are not opaque. Saving and restoring
    // keeps one wheel's clip from cutting off the next.
    for (const auto& w : wheels_) {
        const Rect f = w->frame();
        canvas.save();
        canvas.clipToRect(f);
        canvas.drawLinearGradient({{0, Color::white(0.75)}, {0.3, Color::white(0.98)}, {0.7, Color::white(0.98)}, {1, Color::white(0.75)}},
                                  Point{0, f.minY()}, Point{0, f.maxY()});
        canvas.restore();
    }
}

// Date picker ----------------------------------------------------------------------------

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;

std::tm localParts(DatePicker::TimePoint t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

DatePicker::TimePoint fromParts(std::tm parts) {
    // The parts began as those of another date, whose daylight saving flag may not fit the new
    // one; -1 lets mktime work it out.
    parts.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[std::clamp(month, 1, 12) - 1];
}

enum class Part { Year, Month, Day, Hour, Minute };

}  // namespace

// Serves the picker as both source and delegate, working everything out from the owner's mode and
// minute interval. The order of parts() is the order of the wheels, and showDate and userTurned
// rely on the same order.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    explicit Wheels(DatePicker& owner) : owner_(owner) {}

    std::vector<Part> parts() const {
        switch (owner_.mode_) {
        case DatePickerMode::Date: return {Part::Year, Part::Month, Part::Day};
        case DatePickerMode::Time:
        case DatePickerMode::CountDownTimer: return {Part::Hour, Part::Minute};
        case DatePickerMode::DateAndTime: break;
        }
        return {Part::Year, Part::Month, Part::Day, Part::Hour, Part::Minute};
    }

    int numberOfComponentsInPickerView(PickerView&) override { return static_cast<int>(parts().size()); }

    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override {
        switch (part(component)) {
        case Part::Year: return kLastYear - kFirstYear + 1;
        case Part::Month: return 12;
        // The day wheel has 31 rows for any month; userTurned brings a day that is too late back
        // to the month's last.
        case Part::Day: return 31;
        case Part::Hour: return 24;
        case Part::Minute: return 60 / owner_.minuteInterval_;
        }
        return 0;
    }

    std::optional<std::string> pickerViewTitleForRow(PickerView&, int row, int component) override {
        char text[16];
        switch (part(component)) {
        case Part::Year: std::snprintf(text, sizeof text, "%d", kFirstYear + row); break;
        case Part::Month:
        case Part::Day: std::snprintf(text, sizeof text, "%02d", row + 1); break;
        case Part::Hour: std::snprintf(text, sizeof text, "%02d", row); break;
        // With an interval of 15 the wheel has four rows, and row 3 reads 45.
        case Part::Minute: std::snprintf(text, sizeof text, "%02d", row * owner_.minuteInterval_); break;
        }
        return std::string(text);
    }

    double pickerViewWidthForComponent(PickerView&, int component) override {
        return part(component) == Part::Year ? 90 : 56;
    }

    void pickerViewDidSelectRow(PickerView&, int, int) override { owner_.userTurned(); }

    Part part(int component) const {
        const auto all = parts();
        return component >= 0 && static_cast<size_t>(component) < all.size() ? all[static_cast<size_t>(component)] : Part::Year;
    }

private:
    DatePicker& owner_;
};

DatePicker::DatePicker(const Rect& frame) : Control(frame) {
    date_ = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::now());
    // Made before the picker, which is given plain pointers to it.
    wheels_ = std::make_unique<Wheels>(*this);
    picker_ = std::make_shared<PickerView>(bounds());
    picker_->setShowsSelectionIndicator(true);
    picker_->setDataSource(wheels_.get());
    picker_->setDelegate(wheels_.get());
    addSubview(picker_);
    showDate(false);
}

DatePicker::~DatePicker() {
    // The picker is shared and may outlive this object, so it must not keep pointers to the
    // adapter that is about to go.
    picker_->setDataSource(nullptr);
    picker_->setDelegate(nullptr);
}

void DatePicker::layoutSubviews() { picker_->setFrame(bounds()); }

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    mode_ = mode;
    // The new mode may have other wheels, so they are reloaded before the date is shown on them.
    picker_->reloadAllComponents();
    showDate(false);
}

void DatePicker::setDate(TimePoint date, bool animated) {
    date_ = clamp(date);
    showDate(animated);
}

void DatePicker::setMinimumDate(std::optional<TimePoint> date) {
    minimum_ = date;
    // Applies the new limit to the current date at once. Removing a limit does not bring back a
    // date it had moved.
    setDate(date_);
}

void DatePicker::setMaximumDate(std::optional<TimePoint> date) {
    maximum_ = date;
    setDate(date_);
}

void DatePicker::setMinuteInterval(int minutes) {
    // Only divisors of 60 up to 30 are accepted, so that the rows fill the hour evenly; 7 or 45 is
    // ignored.
    if (minutes < 1 || minutes > 30 || 60 % minutes != 0) return;
    minuteInterval_ = minutes;
    picker_->reloadAllComponents();
    showDate(false);
}

void DatePicker::setCountDownDuration(double seconds) {
    // The hour wheel ends at 23, so the longest duration is 23 hours 59 minutes.
    countDown_ = std::clamp(seconds, 0.0, 23 * 3600.0 + 59 * 60);
    showDate(false);
}

DatePicker::TimePoint DatePicker::clamp(TimePoint date) const {
    if (minimum_ && date < *minimum_) date = *minimum_;
    // Applied last, so the maximum wins if the two limits cross.
    if (maximum_ && date > *maximum_) date = *maximum_;
    return date;
}

void DatePicker::showDate(bool animated) {
    const auto parts = wheels_->parts();
    if (mode_ == DatePickerMode::CountDownTimer) {
        // Seconds are dropped and the minutes rounded down to a row: 5430 seconds are 90 minutes,
        // hour row 1 and, with an interval of 15, minute row 2.
        const int minutes = static_cast<int>(countDown_ / 60);
        picker_->selectRow(minutes / 60, 0, animated);
        picker_->selectRow((minutes % 60) / minuteInterval_, 1, animated);
        return;
    }
    const std::tm t = localParts(date_);
    for (size_t c = 0; c < parts.size(); ++c) {
        int row = 0;
        switch (parts[c]) {
        case Part::Year: row = t.tm_year + 1900 - kFirstYear; break;
        case Part::Month: row = t.tm_mon; break;
        case Part::Day: row = t.tm_mday - 1; break;
        case Part::Hour: row = t.tm_hour; break;
        // Rounds down for display only: 10:37 with an interval of 15 shows 30, while date_ keeps
        // its 37 minutes.
        case Part::Minute: row = t.tm_min / minuteInterval_; break;
        }
        picker_->selectRow(row, static_cast<int>(c), animated);
    }
}

void DatePicker::userTurned() {
    // The actions sent below may release the date picker.
    auto keep = shared_from_this();
    const auto parts = wheels_->parts();
    if (mode_ == DatePickerMode::CountDownTimer) {
        countDown_ = picker_->selectedRowInComponent(0) * 3600.0 + picker_->selectedRowInComponent(1) * minuteInterval_ * 60.0;
        sendActionsForControlEvents(kControlEventValueChanged);
        return;
    }
    // Starting from the current date keeps the parts that have no wheel: the time of day in date
    // mode, the day in time mode.
    std::tm t = localParts(date_);
    for (size_t c = 0; c < parts.size(); ++c) {
        const int row = picker_->selectedRowInComponent(static_cast<int>(c));
        switch (parts[c]) {
        case Part::Year: t.tm_year = kFirstYear + row - 1900; break;
        case Part::Month: t.tm_mon = row; break;
        case Part::Day: t.tm_mday = row + 1; break;
        case Part::Hour: t.tm_hour = row; break;
        case Part::Minute: t.tm_min = row * minuteInterval_; break;
        }
    }
    t.tm_sec = 0;
    // The 31st of a shorter month is its last day.
    t.tm_mday = std::min(t.tm_mday, daysInMonth(t.tm_year + 1900, t.tm_mon + 1));
    // The day must already fit the month here, because mktime would turn 31 April into 1 May.
    const TimePoint chosen = fromParts(t);
    date_ = clamp(chosen);
    // Turns the wheels to the corrected date, for instance from day 31 to 30 or back to a limit.
    // These turns are not the user's, so they do not lead back here.
    showDate(true);
    sendActionsForControlEvents(kControlEventValueChanged);
}

}  // namespace ui
