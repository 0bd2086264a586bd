/*
 * Puts the payment queue's sheet on screen and passes the press back as its answer. Only a weak
 * reference to the sheet is kept, and it also tells the current sheet from an older one.
 */
#include "app/LMStoreSheetPresenter.h"

#include "platform/ui/Window.h"

#include <cstdio>

LMStoreSheetPresenter::~LMStoreSheetPresenter() {
    // The sheet may outlive the presenter, so its pointer back is cleared.
    if (auto sheet = shown_.lock(); sheet && sheet->delegate() == this) sheet->setDelegate(nullptr);
}

void LMStoreSheetPresenter::showPaymentSheet(const kits::PaymentSheet& sheet) {
    dismissPaymentSheet();
    ui::Window* window = ui::Window::keyWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "ui: no window to show the store's sheet on\n");
        return;
    }
    std::string title = "确认购买\n" + sheet.title;
    if (!sheet.price.empty()) title += "\n" + sheet.price;
    auto view = std::make_shared<ui::ActionSheet>(title, this, "取消", "", std::vector<std::string>{"购买"});
    view->setTag(kSheetTag);
    shown_ = view;
    view->showInView(*window);
}

void LMStoreSheetPresenter::dismissPaymentSheet() {
    auto sheet = shown_.lock();
    shown_.reset();
    if (!sheet) return;
    // Cleared before dismissing, so that taking the sheet down is not reported here as a user's
    // cancel.
    sheet->setDelegate(nullptr);
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
}

void LMStoreSheetPresenter::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // A press on a sheet already replaced or dismissed must not answer for the current payment.
    if (shown_.lock().get() != &sheet) return;
    kits::PaymentQueue::defaultQueue().answerPaymentSheet(
        buttonIndex == kBuyButtonIndex ? kits::PaymentSheetAnswer::Buy : kits::PaymentSheetAnswer::Cancel);
}
