/*
 * Builds a fixed bar of two buttons over a background image and finds the buttons again by tag.
 * The tap handlers read delegate_ when the tap comes, so the delegate may be set or replaced after
 * construction.
 */
#include "widgets/LMToolView.h"

#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "platform/ui/Screen.h"

LMToolView::LMToolView(const std::string& leftTitle, const std::string& rightTitle)
    : ui::View(ui::Rect(0, ui::Screen::mainScreen().bounds().height() - 104, 320, 40)) {
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 40));
    background->setImage(LMImageCategory::imageWithName("BG_toolView", "png", 50, 30));
    addSubview(background);
    const std::string titles[] = {leftTitle, rightTitle};
    for (int i = 0; i < 2; ++i) {
        // The left button spans x 10 to 155 and the right one 165 to 310, which leaves 10 points
        // between them and at both edges.
        auto button = std::make_shared<ui::Button>(ui::Rect(10 + i * 155, 5, 145, 30), ui::ButtonType::Custom);
        button->setTag(kLeftTag + i);
        button->setTitle(titles[i]);
        button->setTitleColor(ui::Color::darkGrayColor());
        button->setTitleColor(ui::Color::lightGrayColor(), ui::kControlStateDisabled);
        button->titleLabel().setFont(LMFontCategory::middleFont());
        button->addTarget(
            this, [this, i](ui::Control&, const ui::Event*) {
                if (delegate_) delegate_->selectedItemIndex(i);
            },
            ui::kControlEventTouchUpInside);
        addSubview(button);
    }
}

// Compares the tags of the direct subviews with 2000 + index; null when none matches, which the
// two setters below ignore.
ui::Button* LMToolView::item(int index) const {
    for (const auto& sub : subviews())
        if (sub->tag() == kLeftTag + index) return dynamic_cast<ui::Button*>(sub.get());
    return nullptr;
}

void LMToolView::setItemEnabel(int index) {
    if (ui::Button* button = item(index)) button->setEnabled(true);
}

void LMToolView::setItemUnEnabel(int index) {
    if (ui::Button* button = item(index)) button->setEnabled(false);
}
