// The store's sheet on the UI stand-in: an action sheet over the key window with the
// product's title and price, "购买" and "取消"; a press answers the store's payment queue.
// The application delegate installs it at launch. Main thread.
#pragma once

#include "platform/kits/Store.h"
#include "platform/ui/AlertView.h"

#include <memory>

class LMStoreSheetPresenter : public kits::PaymentSheetPresenter, public ui::ActionSheetDelegate {
public:
    static constexpr int kSheetTag = 6100;
    static constexpr int kBuyButtonIndex = 0;
    static constexpr int kCancelButtonIndex = 1;

    ~LMStoreSheetPresenter() override;

    void showPaymentSheet(const kits::PaymentSheet& sheet) override;
    void dismissPaymentSheet() override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

    // The sheet on screen, if any.
    ui::ActionSheet* shownSheet() const { return shown_.lock().get(); }

private:
    std::weak_ptr<ui::ActionSheet> shown_;
};
