/*
 * Builds a row of title buttons over a background and keeps their look in step with one selected
 * tag. The constructor picks pictures by style, creates the buttons and selects the first. Later
 * changes come from a tap through selectedItem or from code through setSelectedIndex; both store
 * the tag and call updateSelectedState, which moves the arrow and recolours the buttons. The tag,
 * 100 plus the index, links a button to its segment throughout.
 */
#include "widgets/LMCustomSegmentedView.h"

#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMViewUitily.h"

namespace {

// A null background leaves the picture view empty, and a null arrow means no sliding line is
// created.
struct SegmentLook {
    const char* background;
    const char* arrow;
};

SegmentLook lookOf(int style) {
    switch (style) {
        case 1: return {"BG_segment", "Seg_blue_line"};
        case 2: return {"white_alpha_BG_ZF.png", nullptr};
        case 3: return {"BG_segment3", "Seg_red_line"};
        case 4: return {"BG_segment4", "Seg_org_line"};
        default: return {nullptr, nullptr};
    }
}

// Names that already carry ".png" are used as they are.
ui::ImagePtr segmentImage(const std::string& name) {
    const std::string png = ".png";
    // The suffix is cut because imageWithName appends ".png" itself; "white_alpha_BG_ZF.png" would
    // otherwise be looked up with the ending doubled.
    if (name.size() > png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
        return LMImageCategory::imageWithName(name.substr(0, name.size() - png.size()));
    return LMImageCategory::imageWithName(name);
}

}  // namespace

LMCustomSegmentedView::LMCustomSegmentedView(const ui::Rect& frame, std::vector<std::string> items, int style)
    : ui::View(frame), items_(std::move(items)), style_(style), titleFont_(LMFontCategory::middleBoldFont()) {
    setBackgroundColor(ui::Color::clearColor());
    // The empty check avoids dividing by zero. Four items in a 320 wide frame get 80 each.
    width_ = items_.empty() ? 0 : frame.width() / static_cast<double>(items_.size());
    const SegmentLook look = lookOf(style_);

    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    backgroundImageView_->setBackgroundColor(ui::Color::clearColor());
    if (look.background) backgroundImageView_->setImage(segmentImage(look.background));
    addSubview(backgroundImageView_);

    if (look.arrow) {
        selectedImageArrow_ = std::make_shared<ui::ImageView>(
            ui::Rect((width_ - kArrowWidth) / 2, frame.height() - arrowLift(), kArrowWidth, kArrowHeight));
        selectedImageArrow_->setImage(segmentImage(look.arrow));
        selectedImageArrow_->setBackgroundColor(ui::Color::clearColor());
        addSubview(selectedImageArrow_);
    } else if (!hasArrow() && style_ != 2) {
        // Reached for styles outside 1 to 4. The three positions start with the same picture and
        // the unselected ones stay null; callers that replace these public images must call
        // updateSelectedState to show them.
        selectedImageLeft = selectedImageCenter = selectedImageRight =
            LMImageCategory::imageWithName("BG_segment_selected", "png");
    }

    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect(static_cast<double>(i) * width_, 0, width_, frame.height()), ui::ButtonType::Custom);
        button->setBackgroundColor(ui::Color::clearColor());
        // updateSelectedState and setItemTitle find the button again by this tag.
        button->setTag(kButtonTagBase + static_cast<int>(i));
        button->setTitle(items_[i]);
        button->titleLabel().setFont(titleFont_);
        button->addTarget(
            this, [this](ui::Control& sender, const ui::Event*) { selectedItem(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        addSubview(button);
    }
    // The first segment starts selected, and the delegate hears nothing of it.
    selectedIndex_ = kButtonTagBase;
    updateSelectedState();
}

LMCustomSegmentedView::~LMCustomSegmentedView() { delegate_ = nullptr; }

ui::Color LMCustomSegmentedView::selectedTitleColor() const {
    switch (style_) {
        case 2: return ui::Color::rgb255(244, 147, 97);
        case 3: return ui::Color::rgb255(255, 102, 102);
        case 4: return ui::Color::blackColor().withAlpha(0.7);
        default: return ui::Color::rgb255(34, 151, 218);
    }
}

ui::Color LMCustomSegmentedView::unselectedTitleColor() const {
    return style_ == 2 || style_ == 4 ? ui::Color::rgb255(98, 176, 240) : ui::Color::grayColor();
}

void LMCustomSegmentedView::setSelectedIndex(int index) {
    // The index is not range-checked: one past the end leaves no button in the selected colour.
    selectedIndex_ = kButtonTagBase + index;
    updateSelectedState();
}

void LMCustomSegmentedView::setItemTitle(const std::string& title, int index) {
    // Only the segment buttons, never a subview that happens to carry the tag deeper down.
    for (const auto& sub : subviews())
        if (sub->tag() == kButtonTagBase + index)
            if (auto* button = dynamic_cast<ui::Button*>(sub.get())) button->setTitle(title);
}

void LMCustomSegmentedView::selectedItem(ui::Button& button) {
    selectedIndex_ = button.tag();
    updateSelectedState();
    // The delegate is called last, so it already sees the new selection. It is also called when
    // the selected segment is tapped again.
    if (delegate_) delegate_->selectedSegmentIndex(button.tag() - kButtonTagBase);
}

void LMCustomSegmentedView::updateSelectedState() {
    if (items_.empty()) return;
    const int count = static_cast<int>(items_.size());
    const bool ownImages = !hasArrow() && style_ != 2;
    if (hasArrow() && selectedImageArrow_) {
        // The arrow follows the stored index even past the last segment.
        LMViewUitily::defaultUitily().moveViewAnimations(0.5f, false);
        ui::Rect frame = selectedImageArrow_->frame();
        // With segments 80 wide and tag 102 selected, x is 2 + 80 * 2 = 162.
        frame.origin.x = (width_ - kArrowWidth) / 2 + width_ * (selectedIndex_ - kButtonTagBase);
        frame.origin.y = bounds().height() - arrowLift();
        selectedImageArrow_->setFrame(frame);
        LMViewUitily::defaultUitily().commitAnimations();
    }
    for (int i = 0; i < count; ++i) {
        // A single segment counts as first, not last, and so takes the left picture.
        const bool first = i == 0, last = i == count - 1 && count > 1;
        const ui::ImagePtr& selectedImage = first ? selectedImageLeft : last ? selectedImageRight : selectedImageCenter;
        const ui::ImagePtr& unselectedImage =
            first ? unSelectedImageLeft : last ? unSelectedImageRight : unSelectedImageCenter;
        ui::Button* button = nullptr;
        for (const auto& sub : subviews())
            if (sub->tag() == kButtonTagBase + i && (button = dynamic_cast<ui::Button*>(sub.get()))) break;
        // setItems replaces the list without creating buttons, so a longer list has segments with
        // no button.
        if (!button) continue;
        const bool selected = button->tag() == selectedIndex_;
        button->setTitleColor(selected ? selectedTitleColor() : unselectedTitleColor());
        if (ownImages) {
            const ui::ImagePtr& image = selected ? selectedImage : unselectedImage;
            button->setBackgroundImage(image, ui::kControlStateNormal);
            // The highlighted state gets the same picture, so the background does not change while
            // the button is pressed.
            button->setBackgroundImage(image, ui::kControlStateHighlighted);
            button->setBackgroundColor(ui::Color::clearColor());
        }
    }
}
