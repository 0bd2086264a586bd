// A two-wheel picker for an amount written as leading digits and a run of zeros: the left
// wheel offers "1" to "99" then an empty entry, the right wheel "", "0" ... "0000", "";
// the amount is the two texts joined. Main thread.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/PickerWheel.h"

#include <memory>
#include <string>
#include <vector>

class DialTimePickerViewDelegate {
public:
    virtual ~DialTimePickerViewDelegate() = default;
    // After every selection, with the amount text.
    virtual void DialTimePickerViewSelect(const std::string& /*amount*/) {}
};

class DialTimePickerView : public ui::View, public ui::PickerWheelDataSource, public ui::PickerWheelDelegate {
public:
    explicit DialTimePickerView(const ui::Rect& frame);
    ~DialTimePickerView() override;

    const std::vector<std::string>& hours() const { return hours_; }
    void setHours(std::vector<std::string> hours) { hours_ = std::move(hours); }
    const std::vector<std::string>& minutes() const { return minutes_; }
    const std::string& leftString() const { return leftString_; }
    void setLeftString(std::string text) { leftString_ = std::move(text); }
    const std::string& righteString() const { return righteString_; }
    void setRighteString(std::string text) { righteString_ = std::move(text); }
    // Kept alive by the picker.
    const std::shared_ptr<DialTimePickerViewDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<DialTimePickerViewDelegate> delegate) { delegate_ = std::move(delegate); }
    ui::PickerWheel& picker() const { return *picker_; }

    std::string pickerWheelWidthProportions(ui::PickerWheel&) override;
    int pickerWheelNumberOfCells(ui::PickerWheel&, int wheel) override;
    int pickerWheelNumberOfVisibleCells(ui::PickerWheel&, int wheel) override;
    int pickerWheelSelectionPosition(ui::PickerWheel&, int wheel) override;
    std::shared_ptr<ui::View> pickerWheelViewForCell(ui::PickerWheel&, int cell, int wheel,
                                                     std::shared_ptr<ui::View> reusing) override;
    void pickerWheelDidSelectCell(ui::PickerWheel&, int cell, int wheel) override;

private:
    std::vector<std::string> hours_;
    std::vector<std::string> minutes_;
    std::shared_ptr<ui::PickerWheel> picker_;
    std::string leftString_;
    std::string righteString_;
    std::shared_ptr<DialTimePickerViewDelegate> delegate_;
};
