/*
 * Turns columns of cells under a finger or by call, with counts, proportions and views drawn from
 * the data source. The picker splits its width into wheels and forwards calls by index; a wheel
 * keeps one fractional position, and cell frames follow from it. Drags and plain selections move
 * that position at once, while taps, releases and animated selections go through an animation
 * whose completion records the chosen cell. A turn counter, raised by each new touch, selection,
 * settle or reload, makes an overtaken completion do nothing. Loading waits for the first layout
 * or selection after the data source is set.
 */
#include "platform/ui/PickerWheel.h"

#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

constexpr double kTapSlop = 6;

// Empty text gives no wheels, but an empty part still counts as one of share 1: "2::3" gives 2, 1,
// 3. The whole part must parse, so "2x" also becomes 1.
std::vector<double> parseProportions(const std::string& text) {
    std::vector<double> shares;
    if (text.empty()) return shares;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(':', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        char* stop = nullptr;
        const double value = std::strtod(part.c_str(), &stop);
        shares.push_back(stop != part.c_str() && *stop == '\0' && value > 0 && std::isfinite(value) ? value : 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return shares;
}

}  // namespace

// With an even count the lower of the two middle slots is taken: 5 visible cells give slot 2, and
// 4 give slot 2 as well.
int PickerWheelDataSource::pickerWheelSelectionPosition(PickerWheel& picker, int wheel) {
    return std::max(1, pickerWheelNumberOfVisibleCells(picker, wheel)) / 2;
}

// One column: `position_` is the cell (fractional while turning) in the selection slot.
class PickerWheel::Wheel : public View {
public:
    Wheel(PickerWheel& picker, int index) : picker_(picker), index_(index) { setClipsToBounds(true); }

    int cells() const { return cells_; }
    int selected() const { return selected_; }
    int made() const { return made_; }

    void reload() {
        PickerWheelDataSource* source = picker_.dataSource_;
        cells_ = source ? std::max(0, source->pickerWheelNumberOfCells(picker_, index_)) : 0;
        visible_ = source ? std::max(1, source->pickerWheelNumberOfVisibleCells(picker_, index_)) : 1;
        slot_ = source ? std::clamp(source->pickerWheelSelectionPosition(picker_, index_), 0, visible_ - 1) : 0;
        // The choice survives where it can: cell 7 of 10 becomes 4 when 5 cells remain. An empty
        // wheel holds -1, which turns into 0 once cells come back.
        selected_ = cells_ == 0 ? -1 : std::clamp(selected_, 0, cells_ - 1);
        position_ = std::max(0, selected_);
        for (auto& [cell, view] : shown_) putAway(view);
        shown_.clear();
        // Drops the completion of a turn still under way, which would otherwise record a cell
        // chosen under the old counts.
        ++turn_;
        place(position_, position_);
    }

    double cellHeight() const { return bounds().height() / visible_; }

    // With cells 40 high, slot 2 and position 3, cell 3 sits at y 80 and cell 1 at y 0. At
    // position 3.5 both stand 20 higher.
    Rect cellRect(int cell) const {
        const double h = cellHeight();
        return Rect(0, (slot_ + cell - position_) * h, bounds().width(), h);
    }

    View* viewFor(int cell) const {
        auto it = shown_.find(cell);
        return it == shown_.end() ? nullptr : it->second.get();
    }

    void select(int cell, bool animated) {
        if (cells_ == 0) return;
        cell = std::clamp(cell, 0, cells_ - 1);
        if (animated) {
            settle(cell, false);
            return;
        }
        ++turn_;
        selected_ = cell;
        position_ = cell;
        place(position_, position_);
    }

    // Cell height depends on the bounds, and placing does nothing while the height is zero, so
    // cells are placed again here.
    void layoutSubviews() override { place(position_, position_); }

    void touchesBegan(const TouchSet& touches, const Event&) override {
        // Catches a turning wheel: its completion no longer counts, and the chosen cell stays the
        // old one until this touch ends and settles.
        ++turn_;
        grabY_ = touches.front()->locationInView(this).y;
        grabPosition_ = position_;
        moved_ = false;
    }

    void touchesMoved(const TouchSet& touches, const Event&) override {
        if (cells_ == 0) return;
        const double dy = touches.front()->locationInView(this).y - grabY_;
        // Once past the slop the touch stays a drag, even if the finger returns to where it began.
        moved_ = moved_ || std::abs(dy) > kTapSlop;
        // Moving down lowers the position, bringing earlier cells into the slot. The ends give way
        // by half a cell; the rounding and clamping on release bring that back to the first or
        // last cell.
        position_ = std::clamp(grabPosition_ - dy / cellHeight(), -0.5, cells_ - 0.5);
        place(position_, position_);
    }

    void touchesEnded(const TouchSet& touches, const Event&) override {
        if (cells_ == 0) return;
        double target = position_;
        // A tap turns the tapped cell into the selection slot.
        if (!moved_) target += std::floor(touches.front()->locationInView(this).y / cellHeight()) - slot_;
        // For a tap at y 130 with cells 40 high, slot 2 and position 3, the tapped slot is 3, so
        // the target is 3 + 3 - 2 = cell 4.
        settle(std::clamp(static_cast<int>(std::lround(target)), 0, cells_ - 1), true);
    }

    void touchesCancelled(const TouchSet&, const Event&) override {
        if (cells_ > 0) settle(std::clamp(static_cast<int>(std::lround(position_)), 0, cells_ - 1), true);
    }

private:
    // Until the completion runs, the chosen cell is still the previous one. The delegate is told
    // just for a user's turn that ends on a different cell.
    void settle(int cell, bool byUser) {
        const uint64_t turn = ++turn_;
        const double from = position_;
        const int before = selected_;
        // Cells along the whole path get their starting frames before the animation, so those
        // turning into view slide in from the right place. The block below uses the same range, so
        // none is put away midway; the completion trims to the final position.
        place(std::min(from, double(cell)), std::max(from, double(cell)));
        std::weak_ptr<View> weak = weak_from_this();
        View::animate(
            kSettleDuration,
            [this, cell, from] {
                position_ = cell;
                place(std::min(from, double(cell)), std::max(from, double(cell)));
            },
            [weak, turn, cell, byUser, before](bool) {
                auto self = std::static_pointer_cast<Wheel>(weak.lock());
                // The wheel may be gone by now, or a later touch, selection or reload may have
                // taken over.
                if (!self || turn != self->turn_) return;
                self->selected_ = cell;
                self->place(cell, cell);
                // Comes last, so a delegate that asks for the chosen cell already gets the new
                // one.
                if (byUser && cell != before) self->picker_.wheelSettledByUser(self->index_, cell);
            });
    }

    void putAway(const std::shared_ptr<View>& view) {
        view->removeFromSuperview();
        spare_.push_back(view);
    }

    // Offers a spare view for reuse; if the data source returns another, the wheel lets the spare
    // go. A null answer is replaced by a plain view, which counts as made too.
    std::shared_ptr<View> take(int cell) {
        std::shared_ptr<View> reusing;
        if (!spare_.empty()) {
            reusing = spare_.back();
            spare_.pop_back();
        }
        std::shared_ptr<View> view;
        if (picker_.dataSource_) view = picker_.dataSource_->pickerWheelViewForCell(picker_, cell, index_, reusing);
        if (!view) view = std::make_shared<View>();
        if (view != reusing) ++made_;
        // Leaves touches to the wheel, which handles both drags and taps on cells.
        view->setUserInteractionEnabled(false);
        return view;
    }

    // Shows every cell that is on the wheel for a position between `low` and `high`.
    void place(double low, double high) {
        if (cells_ == 0 || bounds().height() <= 0) return;
        // Keeps a margin of one cell beyond each edge: at position 3 with 5 visible and slot 2,
        // cells 1 to 5 show and 0 to 6 are kept. Cells out of range are put away first, so their
        // views can serve the new ones.
        const int first = std::max(0, static_cast<int>(std::floor(low)) - slot_ - 1);
        const int last = std::min(cells_ - 1, static_cast<int>(std::ceil(high)) + (visible_ - slot_));
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (it->first < first || it->first > last) {
                putAway(it->second);
                it = shown_.erase(it);
            } else {
                ++it;
            }
        }
        for (int cell = first; cell <= last; ++cell) {
            auto& view = shown_[cell];
            const bool fresh = !view;
            if (fresh) view = take(cell);
            if (fresh) {
                // A new or reused view must appear in its place at once; inside a running
                // animation it would otherwise slide there from its old frame. Cells already shown
                // take part in the animation.
                Transaction::begin();
                Transaction::setDisableActions(true);
                view->setFrame(cellRect(cell));
                addSubview(view);
                Transaction::commit();
            } else {
                view->setFrame(cellRect(cell));
            }
        }
    }

    PickerWheel& picker_;
    int index_;
    int cells_ = 0;
    int visible_ = 1;
    int slot_ = 0;
    int selected_ = 0;
    double position_ = 0;
    std::map<int, std::shared_ptr<View>> shown_;
    std::vector<std::shared_ptr<View>> spare_;
    double grabY_ = 0;
    double grabPosition_ = 0;
    bool moved_ = false;
    uint64_t turn_ = 0;
    int made_ = 0;
};

PickerWheel::PickerWheel(const Rect& frame) : View(frame) {}

PickerWheel::~PickerWheel() = default;

void PickerWheel::setDataSource(PickerWheelDataSource* dataSource) {
    dataSource_ = dataSource;
    loaded_ = false;
    setNeedsLayout();
}

void PickerWheel::reloadData() {
    // Set before the data source is asked, so a selection made from its callbacks does not start
    // another load.
    loaded_ = true;
    const std::vector<double> shares =
        dataSource_ ? parseProportions(dataSource_->pickerWheelWidthProportions(*this)) : std::vector<double>{};
    // Wheels are removed and added at the end, so the rest keep their index and their chosen cell.
    // Without a data source all of them go.
    while (wheels_.size() > shares.size()) {
        wheels_.back()->removeFromSuperview();
        wheels_.pop_back();
    }
    while (wheels_.size() < shares.size()) {
        auto wheel = std::make_shared<Wheel>(*this, static_cast<int>(wheels_.size()));
        addSubview(wheel);
        wheels_.push_back(std::move(wheel));
    }
    double total = 0;
    for (double share : shares) total += share;
    double x = 0;
    const Rect b = bounds();
    for (size_t i = 0; i < wheels_.size(); ++i) {
        // "1:1.8" on a width of 280 gives 100 and 180. The frame is set before the reload because
        // the wheel needs a height to place cells.
        const double width = total > 0 ? b.width() * shares[i] / total : 0;
        wheels_[i]->setFrame(Rect(x, 0, width, b.height()));
        x += width;
        wheels_[i]->reload();
    }
}

void PickerWheel::layoutSubviews() {
    if (!loaded_) reloadData();
}

int PickerWheel::numberOfWheels() const { return static_cast<int>(wheels_.size()); }

int PickerWheel::numberOfCells(int wheel) const {
    return wheel >= 0 && wheel < numberOfWheels() ? wheels_[wheel]->cells() : 0;
}

int PickerWheel::selectedCell(int wheel) const {
    return wheel >= 0 && wheel < numberOfWheels() ? wheels_[wheel]->selected() : -1;
}

void PickerWheel::selectCell(int cell, int wheel, bool animated) {
    // Without this, a selection made before the first layout would find no wheels and be lost.
    if (!loaded_) reloadData();
    if (wheel >= 0 && wheel < numberOfWheels()) wheels_[wheel]->select(cell, animated);
}

View* PickerWheel::viewForCell(int cell, int wheel) const {
    return wheel >= 0 && wheel < numberOfWheels() ? wheels_[wheel]->viewFor(cell) : nullptr;
}

// The cell need not be showing, so the rectangle may lie outside the wheel; a wheel that is not
// there gives the null rectangle.
Rect PickerWheel::rectForCell(int cell, int wheel) const {
    if (wheel < 0 || wheel >= numberOfWheels()) return Rect::null();
    return wheels_[wheel]->convertRect(wheels_[wheel]->cellRect(cell), this);
}

int PickerWheel::viewsMade(int wheel) const {
    return wheel >= 0 && wheel < numberOfWheels() ? wheels_[wheel]->made() : 0;
}

void PickerWheel::wheelSettledByUser(int wheel, int cell) {
    if (delegate_) delegate_->pickerWheelDidSelectCell(*this, cell, wheel);
}

}  // namespace ui
