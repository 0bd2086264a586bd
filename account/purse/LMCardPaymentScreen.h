// The card screen of the bank-card payment plug-in: the order's number and amount, a card
// number field, and pay and cancel buttons. The plug-in presents it over the screen that
// started the payment; either button ends the session and closes the screen. Main thread.
#pragma once

#include "platform/kits/CardPayment.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class TextField;
}

class LMCardPaymentScreen : public ui::ViewController {
public:
    static constexpr int kCardFieldTag = 6101;
    static constexpr int kPayButtonTag = 6102;
    static constexpr int kCancelButtonTag = 6103;

    // Makes the plug-in show this screen for its sessions.
    static void install();

    explicit LMCardPaymentScreen(std::shared_ptr<kits::CardPaymentSession> session);

    void loadView() override;

    void pay();
    void cancel();

    // The order's number and amount ("<id>", "<money>" under the order's root); nullopt
    // for a document that is no XML or lacks them.
    struct OrderSummary {
        std::string number;
        std::string money;
    };
    static std::optional<OrderSummary> orderSummary(const std::string& orderDocument);

private:
    std::shared_ptr<kits::CardPaymentSession> session_;
    std::shared_ptr<ui::TextField> cardField_;
};
