/*
 * Ties the buttons of an action sheet to share platforms. The constructor fills platforms_ in
 * button order, so a clicked index leads straight back to its platform. showKitSheet hands the
 * record to the share kit first, then builds its buttons from the entries the kit reports and
 * passes the choice back to the kit, whose answer arrives through resultTip.
 */
#include "widgets/LMShareSheetView.h"

#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "platform/kits/ShareKit.h"

LMShareSheetView::LMShareSheetView(std::vector<std::string> platforms, Handler handler)
    : ui::ActionSheet("", nullptr, "", ""), handler_(std::move(handler)) {
    for (auto& platform : platforms) {
        // Unknown identifiers get no button; the kit's registered targets show their names.
        auto name = kits::ShareKit::displayNameOf(platform);
        if (const auto* own = name ? nullptr : kits::ShareKit::shared().target(platform)) name = own->displayName;
        if (name) {
            addButtonWithTitle(*name);
            // Stored only together with its button, which keeps both indexes equal: if the second
            // of three platforms is unknown, the third becomes button 1 and platforms_[1].
            platforms_.push_back(std::move(platform));
        }
    }
    setCancelButtonIndex(addButtonWithTitle(LMLocalizedString("ALERT_BUTTON_CAN", "取消")));
    setDelegate(this);
}

LMShareSheetView::~LMShareSheetView() { setDelegate(nullptr); }

void LMShareSheetView::showKitSheet(ui::ViewController& presenter, kits::ShareKit::Record record,
                                    std::vector<std::string> entries) {
    auto& kit = kits::ShareKit::shared();
    kit.presentSheet(std::any(&presenter), std::move(record), std::move(entries), resultTip(presenter));
    // Read after presentSheet; without a kit sheet the list is empty and only the cancel button
    // appears.
    const auto& shown = kit.sheet();
    auto sheet = std::make_shared<LMShareSheetView>(shown ? shown->entries : std::vector<std::string>{},
                                                    [](const std::optional<std::string>& platform) {
                                                        if (platform)
                                                            kits::ShareKit::shared().tapTarget(*platform);
                                                        else
                                                            kits::ShareKit::shared().dismissSheet();
                                                    });
    sheet->showInView(presenter.view());
}

kits::ShareKit::Completion LMShareSheetView::resultTip(ui::ViewController& presenter) {
    // Held weakly, so a share still in progress does not keep the screen alive; a presenter that
    // is gone by then gets the alert instead.
    std::weak_ptr<ui::ViewController> shown = presenter.weak_from_this();
    return [shown](bool shared, const std::string&) {
        const std::string text = shared ? LMLocalizedString("SHARE_SUB_SUS", "分享成功")
                                        : LMLocalizedString("SHARE_SUB_ERR", "分享失败，请稍后在试");
        auto screen = std::dynamic_pointer_cast<LMBaseViewController>(shown.lock());
        if (screen && screen->isViewLoaded() && screen->view().window())
            screen->addTipView(text);
        else
            LMViewUitily::defaultUitily().titleAlert(text);
    };
}

void LMShareSheetView::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    if (!handler_) return;
    // The copy stays valid even if the handler releases this sheet while it runs.
    const auto handler = handler_;
    // Cancel was added last, so with three platforms its index 3 fails this test and the handler
    // gets no platform.
    if (buttonIndex >= 0 && static_cast<size_t>(buttonIndex) < platforms_.size())
        handler(platforms_[static_cast<size_t>(buttonIndex)]);
    else
        handler(std::nullopt);
}
