// The bank-card payment plug-in: takes an order document from the payment service, shows its own
// card screen over the presenting screen, sends the order with the card to the payment
// service and hands back the service's result document (XML).
//
//   kits::CardPayment::setServiceRoot(paymentRoot);       // once, from the configuration
//   auto plugin = std::make_shared<kits::CardPayment>();
//   plugin->setTransactionMode("01");
//   plugin->startPay(orderDocument, presentingScreen, this);
//   // later: cardPaymentResult(info, resultDocument) on the main thread
//
// The card screen comes from the application (setScreenPresenter; the account screens
// install it): it shows the session's order and calls pay() or cancel() once. Both post
// to "<root>payeco/pay.php" (form: "order" the order document, "mode" the transaction
// mode, "action" "pay" or "cancel", "card" the card number when paying); the answer's body
// is the result document. A request that fails, or a start without a card screen, gives a
// result document of the plug-in's own (<response><respCode>..</respCode><respDesc>..
// </respDesc></response>).
//
// Main thread. The delegate is not owned; nothing reaches it once the plug-in is gone.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace kits {

class CardPaymentDelegate {
public:
    virtual ~CardPaymentDelegate() = default;
    // `info` is the plug-in's own note on the run; `resultDocument` the XML result.
    virtual void cardPaymentResult(const std::string& info, const std::string& resultDocument) = 0;
};

class CardPayment;

// One run of the card screen.
class CardPaymentSession {
public:
    const std::string& orderDocument() const { return order_; }
    // Sends the order with the card; the first of pay() and cancel() counts.
    void pay(const std::string& cardNumber);
    void cancel();
    bool finished() const { return finished_; }

private:
    friend class CardPayment;
    CardPaymentSession(std::weak_ptr<CardPayment> plugin, std::string order)
        : plugin_(std::move(plugin)), order_(std::move(order)) {}
    std::weak_ptr<CardPayment> plugin_;
    std::string order_;
    bool finished_ = false;
};

class CardPayment : public std::enable_shared_from_this<CardPayment> {
public:
    // Shows the card screen for a session over the presenting screen.
    using ScreenPresenter =
        std::function<void(std::shared_ptr<CardPaymentSession> session, ui::ViewController* presenting)>;

    static void setServiceRoot(std::string root);
    static std::string serviceRoot();
    static void setTimeout(double seconds);
    // The application's card screen (empty: none).
    static void setScreenPresenter(ScreenPresenter presenter);

    CardPayment() = default;
    CardPayment(const CardPayment&) = delete;
    CardPayment& operator=(const CardPayment&) = delete;

    const std::string& transactionMode() const { return mode_; }
    void setTransactionMode(std::string mode) { mode_ = std::move(mode); }

    void startPay(const std::string& orderDocument, ui::ViewController* presenting, CardPaymentDelegate* delegate);
    CardPaymentDelegate* delegate() const { return delegate_; }
    void setDelegate(CardPaymentDelegate* delegate) { delegate_ = delegate; }

    // The result document the plug-in writes itself.
    static std::string resultDocument(const std::string& code, const std::string& description);

private:
    friend class CardPaymentSession;
    void send(const std::string& order, const std::string& action, const std::string& card);
    void finish(const std::string& info, const std::string& document);

    std::string mode_;
    CardPaymentDelegate* delegate_ = nullptr;
    foundation::OwnerToken token_;
};

}  // namespace kits
