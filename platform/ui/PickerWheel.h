// A picker of wheels whose shape the data source chooses: how many cells each wheel has,
// the wheels' widths as a proportion text ("1:1.8": two wheels, the second 1.8 times as
// wide), how many cells show at once and in which of those slots the chosen cell sits.
// Wheels stop at their ends (no looping); cell views are reused as they leave the wheel.
// When a wheel the user turned comes to rest on another cell, the delegate hears the cell
// and the wheel. Main thread.
#pragma once

#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class PickerWheel;

// Named after the whole question; neither is owned.
class PickerWheelDataSource {
public:
    virtual ~PickerWheelDataSource() = default;
    // One wheel per ':'-separated part; a part that is not a positive number counts 1.
    virtual std::string pickerWheelWidthProportions(PickerWheel&) = 0;
    virtual int pickerWheelNumberOfCells(PickerWheel&, int wheel) = 0;
    // Cells showing at once (at least 1); 5 by default.
    virtual int pickerWheelNumberOfVisibleCells(PickerWheel&, int /*wheel*/) { return 5; }
    // The slot, counted from 0 at the top, where the chosen cell sits; the middle one by
    // default. Clamped to the visible slots.
    virtual int pickerWheelSelectionPosition(PickerWheel& picker, int wheel);
    // The view of a cell; `reusing` is a view this wheel no longer shows (may be null).
    virtual std::shared_ptr<View> pickerWheelViewForCell(PickerWheel&, int cell, int wheel,
                                                         std::shared_ptr<View> reusing) = 0;
};

class PickerWheelDelegate {
public:
    virtual ~PickerWheelDelegate() = default;
    virtual void pickerWheelDidSelectCell(PickerWheel&, int /*cell*/, int /*wheel*/) {}
};

class PickerWheel : public View {
public:
    explicit PickerWheel(const Rect& frame = Rect(0, 0, 320, 216));
    ~PickerWheel() override;

    PickerWheelDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PickerWheelDataSource* dataSource);
    PickerWheelDelegate* delegate() const { return delegate_; }
    void setDelegate(PickerWheelDelegate* delegate) { delegate_ = delegate; }

    // Asks the data source again (the chosen cells are kept where they still exist).
    void reloadData();
    int numberOfWheels() const;
    int numberOfCells(int wheel) const;
    // -1 for a wheel without cells or that is not there.
    int selectedCell(int wheel) const;
    // Turns the wheel there without telling the delegate.
    void selectCell(int cell, int wheel, bool animated = false);
    // The view showing the cell now (null when it is off the wheel), and where the cell is
    // in the picker's coordinates.
    View* viewForCell(int cell, int wheel) const;
    Rect rectForCell(int cell, int wheel) const;
    // Views made by the data source so far on a wheel (reuse keeps this small).
    int viewsMade(int wheel) const;

    void layoutSubviews() override;

    static constexpr double kSettleDuration = 0.2;

private:
    class Wheel;
    friend class Wheel;
    void wheelSettledByUser(int wheel, int cell);

    PickerWheelDataSource* dataSource_ = nullptr;
    PickerWheelDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<Wheel>> wheels_;
    bool loaded_ = false;
};

}  // namespace ui
