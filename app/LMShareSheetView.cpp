/*
 * Shows one button per known share platform and turns a press into one handler call, with the
 * platform's identifier or with nullopt for a cancel.
 */
#include "app/LMShareSheetView.h"

#include "app/LMLocalized.h"
#include "platform/kits/ShareKit.h"

LMShareSheetView::LMShareSheetView(std::vector<std::string> platforms, Handler handler)
    : ui::ActionSheet("", nullptr, "", ""), handler_(std::move(handler)) {
    for (auto& platform : platforms) {
        // Unknown identifiers get no button.
        if (auto name = kits::ShareKit::displayNameOf(platform)) {
            addButtonWithTitle(*name);
            // Stored only along with a button, so positions match button indexes: if the second of
            // three is unknown, buttons 0 and 1 are the first and third.
            platforms_.push_back(std::move(platform));
        }
    }
    setCancelButtonIndex(addButtonWithTitle(LMLocalizedString("ALERT_BUTTON_CAN", "取消")));
    setDelegate(this);
}

LMShareSheetView::~LMShareSheetView() { setDelegate(nullptr); }

void LMShareSheetView::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    if (!handler_) return;
    // A copy, so the call survives a handler that destroys this sheet.
    const auto handler = handler_;
    if (buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < platforms_.size())
        handler(platforms_[static_cast<size_t>(buttonIndex)]);
    else
        handler(std::nullopt);
}
