/*
 * A panel that waits below the screen and slides in on request. The constructor builds the bar and
 * its two buttons, drawRect puts the bar into the panel, and showToolbarView moves the panel. The
 * buttons only inform the delegate; neither hides the panel.
 */
#include "widgets/CB_ToolbarView.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/BarItem.h"
#include "platform/ui/Screen.h"

CB_ToolbarView::CB_ToolbarView(const ui::Rect&)
    : ui::View(ui::Rect(0, ui::Screen::mainScreen().bounds().height(), kWidth, kHeight)) {
    setBackgroundColor(ui::Color::whiteColor());
    auto& strings = foundation::Localization::shared();
    myToolbar_ = std::make_shared<ui::Toolbar>(ui::Rect(0, 0, kWidth, 44));
    auto cancel = std::make_shared<ui::BarButtonItem>(strings.localizedString("ALERT_BUTTON_CAN", "取消"),
                                                      ui::BarButtonItemStyle::Bordered,
                                                      [this](ui::BarButtonItem&) { cancelAction(); });
    // The flexible space takes up the spare width, pushing cancel to the left and done to the
    // right.
    auto space = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace);
    auto done = std::make_shared<ui::BarButtonItem>(strings.localizedString("CB_ToolbarView2", "完成"),
                                                    ui::BarButtonItemStyle::Bordered,
                                                    [this](ui::BarButtonItem&) { compelteAction(); });
    myToolbar_->setItems({cancel, space, done});
}

CB_ToolbarView::~CB_ToolbarView() = default;

void CB_ToolbarView::drawRect(ui::Canvas&, const ui::Rect&) {
    // Drawing can happen repeatedly; the check adds the bar only when it is not already in this
    // panel.
    if (myToolbar_->superview() != this) addSubview(myToolbar_);
}

void CB_ToolbarView::cancelAction() {
    if (delegate_) delegate_->didCanceled(*this);
}

void CB_ToolbarView::compelteAction() {
    if (delegate_) delegate_->didFinashed(*this);
}

void CB_ToolbarView::showToolbarView(bool show) {
    // Shown, the panel covers y 220 to 480; hidden, its top lies on the screen's bottom edge.
    const double y = show ? kShownY : ui::Screen::mainScreen().bounds().height();
    ui::View::animate(0.3, 0, ui::kAnimationCurveEaseInOut, [this, y] {
        ui::Rect frame = this->frame();
        frame.origin.y = y;
        setFrame(frame);
    });
}
