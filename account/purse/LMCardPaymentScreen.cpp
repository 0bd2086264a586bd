/*
 * Shows a card payment session as a screen and turns the user's choice into a call on that
 * session. install() registers the function that builds the screen around a session; loadView then
 * reads the order document for display and wires the two buttons. pay() and cancel() follow the
 * same path: put the keyboard away, tell the session, dismiss. The session pointer is used without
 * a null check, so the screen must be created with a real one.
 */
#include "account/purse/LMCardPaymentScreen.h"

#include "platform/foundation/Xml.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace {

// Gives the text lines of the screen one look: clear background and dark grey text, with only
// frame, text and font varying.
std::shared_ptr<ui::Label> label(const ui::Rect& frame, const std::string& text, const ui::Font& font) {
    auto made = std::make_shared<ui::Label>(frame);
    made->setBackgroundColor(ui::Color::clearColor());
    made->setFont(font);
    made->setTextColor(ui::Color::rgb255(51, 51, 51));
    made->setText(text);
    return made;
}

// The tag is what identifies the button from outside, since the class has no accessor for its
// buttons.
std::shared_ptr<ui::Button> button(const ui::Rect& frame, const std::string& title, const ui::Color& color, int tag) {
    auto made = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    made->setTitle(title);
    made->setTitleColor(ui::Color::whiteColor());
    made->setBackgroundColor(color);
    made->layer().setCornerRadius(5);
    made->setTag(tag);
    return made;
}

}  // namespace

void LMCardPaymentScreen::install() {
    kits::CardPayment::setScreenPresenter(
        [](std::shared_ptr<kits::CardPaymentSession> session, ui::ViewController* presenting) {
            // With no controller to present on, no button could ever end the session, so it is
            // cancelled right away.
            if (!presenting) {
                session->cancel();
                return;
            }
            presenting->presentViewController(std::make_shared<LMCardPaymentScreen>(std::move(session)), true);
        });
}

LMCardPaymentScreen::LMCardPaymentScreen(std::shared_ptr<kits::CardPaymentSession> session)
    : session_(std::move(session)) {}

std::optional<LMCardPaymentScreen::OrderSummary> LMCardPaymentScreen::orderSummary(const std::string& orderDocument) {
    auto document = foundation::XmlDocument::parse(orderDocument);
    if (!document) return std::nullopt;
    // The path takes direct children of the root, whatever the root is called:
    // <order><id>7</id><money>10</money></order> gives "7" and "10", while an id nested deeper is
    // not found. If either element is missing the whole summary is dropped, so a number is not
    // shown without its amount.
    auto number = document->query("/*/id");
    auto money = document->query("/*/money");
    if (!number || !money || number->empty() || money->empty()) return std::nullopt;
    return OrderSummary{number->front().text(), money->front().text()};
}

void LMCardPaymentScreen::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    root->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    setView(root);

    root->addSubview(label(ui::Rect(20, 40, 280, 30), "银行卡支付", ui::Font::boldSystem(20)));
    // The summary serves the two labels only, which show "-" without it; pay() hands over just the
    // card number.
    const auto summary = orderSummary(session_->orderDocument());
    root->addSubview(label(ui::Rect(20, 90, 280, 20), "订单号：" + (summary ? summary->number : std::string("-")),
                           ui::Font::system(14)));
    root->addSubview(label(ui::Rect(20, 115, 280, 20), "金额：" + (summary ? summary->money + "元" : std::string("-")),
                           ui::Font::system(14)));

    cardField_ = std::make_shared<ui::TextField>(ui::Rect(20, 150, 280, 40));
    cardField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    cardField_->setPlaceholder("银行卡号");
    cardField_->setFont(ui::Font::system(16));
    cardField_->setKeyboardType(ui::KeyboardType::NumberPad);
    cardField_->setTag(kCardFieldTag);
    root->addSubview(cardField_);

    auto payButton = button(ui::Rect(20, 210, 280, 40), "确认支付", ui::Color::rgb255(76, 175, 80), kPayButtonTag);
    payButton->addTarget(this, [this](ui::Control&, const ui::Event*) { pay(); }, ui::kControlEventTouchUpInside);
    root->addSubview(payButton);
    auto cancelButton = button(ui::Rect(20, 265, 280, 40), "取消", ui::Color::rgb255(158, 158, 158), kCancelButtonTag);
    cancelButton->addTarget(this, [this](ui::Control&, const ui::Event*) { cancel(); }, ui::kControlEventTouchUpInside);
    root->addSubview(cancelButton);
}

void LMCardPaymentScreen::pay() {
    // The text goes to the session exactly as typed, with no check of length or digits here.
    // Before loadView has run there is no field, and the card number is an empty string.
    const std::string card = cardField_ ? cardField_->text() : std::string();
    if (cardField_) cardField_->resignFirstResponder();
    session_->pay(card);
    dismissViewControllerAnimated(true);
}

void LMCardPaymentScreen::cancel() {
    if (cardField_) cardField_->resignFirstResponder();
    // The session is told before the dismissal starts, in the same order as in pay().
    session_->cancel();
    dismissViewControllerAnimated(true);
}
