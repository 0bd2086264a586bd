/*
 * Runs a two-wheel picker as its own data source and delegate, and reports the chosen amount as
 * text. The picker asks for cell counts and labels, which come from the two string lists; a
 * selection stores the chosen text for its wheel, then the delegate gets both texts joined.
 */
#include "widgets/DialTimePickerView.h"

namespace {

const std::string* entryAt(const std::vector<std::string>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

DialTimePickerView::DialTimePickerView(const ui::Rect& frame)
    : ui::View(frame), minutes_{"", "0", "00", "000", "0000", ""}, leftString_("1") {
    for (int i = 1; i <= 99; ++i) hours_.push_back(std::to_string(i));
    // The empty entry makes 100 cells, the count pickerWheelNumberOfCells returns as a constant.
    hours_.push_back("");
    picker_ = std::make_shared<ui::PickerWheel>(ui::Rect(0, 0, frame.width(), frame.height()));
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    addSubview(picker_);
}

DialTimePickerView::~DialTimePickerView() {
    // The picker is shared and may outlive this view, so its pointers back here are cleared first.
    picker_->setDataSource(nullptr);
    picker_->setDelegate(nullptr);
}

std::string DialTimePickerView::pickerWheelWidthProportions(ui::PickerWheel&) { return "1:1.8"; }

int DialTimePickerView::pickerWheelNumberOfCells(ui::PickerWheel&, int wheel) {
    if (wheel == 0) return 100;
    if (wheel == 1) return 6;
    return 0;
}

int DialTimePickerView::pickerWheelNumberOfVisibleCells(ui::PickerWheel&, int) { return 4; }

int DialTimePickerView::pickerWheelSelectionPosition(ui::PickerWheel&, int) { return 1; }

std::shared_ptr<ui::View> DialTimePickerView::pickerWheelViewForCell(ui::PickerWheel&, int cell, int wheel,
                                                                     std::shared_ptr<ui::View> reusing) {
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(15));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    // A list replaced through setHours may be shorter than the fixed cell count; cells past its
    // end are shown blank.
    const std::string* text = entryAt(wheel == 0 ? hours_ : minutes_, cell);
    label->setText(text ? *text : std::string());
    return label;
}

void DialTimePickerView::pickerWheelDidSelectCell(ui::PickerWheel&, int cell, int wheel) {
    if (wheel == 0) {
        if (const std::string* text = entryAt(hours_, cell)) leftString_ = *text;
    } else if (wheel == 1) {
        if (const std::string* text = entryAt(minutes_, cell)) righteString_ = *text;
    }
    // Left cell 11 is "12" and right cell 2 is "00", giving "1200".
    if (delegate_) delegate_->DialTimePickerViewSelect(leftString_ + righteString_);
}
