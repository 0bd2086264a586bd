/*
 * Lays the rooms out as picture buttons with names below, and carries a tap back as the room's
 * index through the button's tag. Storing a new list does not redraw anything, and createUI adds
 * views without removing old ones, so a refresh is setArrayList, cleanUI, then createUI.
 */
#include "room/LMRecommendView.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "widgets/LMButton.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "platform/ui/Label.h"

namespace recommend_view {

constexpr double kRecommendRowHeight = 92;

}  // namespace recommend_view
using namespace recommend_view;

LMRecommendView::LMRecommendView(const ui::Rect& frame) : ui::View(frame) { arrayList_.reserve(10); }

LMRecommendView::~LMRecommendView() = default;

void LMRecommendView::createUI() {
    const double width = bounds().width();
    // Column step that leaves 60 on both sides of two 72-wide buttons: at width 320 it is 128, so
    // they start at 60 and 188 and the second ends at 260.
    const double a = width - 192;
    for (size_t i = 0; i < arrayList_.size(); ++i) {
        const auto& room = arrayList_[i];
        // An empty entry leaves a gap in the grid; later rooms keep their places and tags.
        if (!room) continue;
        const int column = static_cast<int>(i % 2), row = static_cast<int>(i / 2);
        auto button = std::make_shared<LMButton>(ui::Rect(a * column + 60, row * kRecommendRowHeight + 60, 72, 54));
        button->setBackgroundImage(LMImageCategory::imageWithName("Default_room_pic", "png"));
        if (auto pic = room->picURL(); pic && !pic->empty()) button->setImageViewWithPath(*pic, 1);
        button->setBackgroundColor(ui::Color::clearColor());
        // The tag is the index in arrayList_: room 3 sits in column 1, row 1 and reports 3.
        button->setTag(static_cast<int>(i));
        button->setAccessibilityLabel(room->name().value_or(""));
        button->addTarget(
            this,
            [this](ui::Control& control, const ui::Event*) {
                if (auto* pressed = dynamic_cast<ui::Button*>(&control)) buttonOnClick(*pressed);
            },
            ui::kControlEventTouchUpInside);
        addSubview(button);
        auto label = std::make_shared<ui::Label>(ui::Rect(a * column + 45, row * kRecommendRowHeight + 114, 102, 20));
        label->setText(room->name().value_or(""));
        label->setTextColor(ui::Color::whiteColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clearColor());
        label->setFont(LMFontCategory::minMinFont());
        addSubview(label);
    }
    if (arrayList_.empty()) {
        auto label = std::make_shared<ui::Label>(ui::Rect(0, bounds().height() * 0.5, width, 40));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::whiteColor());
        label->setText(LMLocalizedString("LMRecommendView", "无相关数据"));
        addSubview(label);
    }
}

void LMRecommendView::cleanUI() {
    // Walks a copy, because each removal changes the list being read.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews())) sub->removeFromSuperview();
}

// The delegate is a plain pointer, not owned, so it must be reset before its object goes away.
void LMRecommendView::buttonOnClick(ui::Button& button) {
    if (delegate_) delegate_->selectedRecommendViewButtonTag(button.tag());
}
