/*
 * Runs one card payment as a chain of callbacks. viewDidLoad asks the shared purchase manager for
 * an order, OnGetOderDic passes the reply to the plug-in, and cardPaymentResult shows what came of
 * it and schedules goBack. The product has to be set before the view loads, because its price goes
 * into that first request. The manager holds one delegate at a time, so this screen claims the
 * place when it loads and again whenever it is about to appear.
 */
#include "account/purse/LMEpayChargeViewController.h"

#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Xml.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace {

LMInAppPurchaseManager& epayPurchases() { return LMInAppPurchaseManager::defaultManager(); }

}  // namespace

LMEpayChargeViewController::LMEpayChargeViewController() : LMHallBaseViewController(Creation::InitWithNibName) {
    cardPayPlugin_ = std::make_shared<kits::CardPayment>();
    cardPayPlugin_->setTransactionMode("01");
}

LMEpayChargeViewController::~LMEpayChargeViewController() {
    // Another screen may have become the delegate in the meantime, so the place is cleared only if
    // it is still held by this object.
    if (epayPurchases().delegate() == this) epayPurchases().setDelegate(nullptr);
    if (cardPayPlugin_ && cardPayPlugin_->delegate() == this) cardPayPlugin_->setDelegate(nullptr);
}

std::optional<std::string> LMEpayChargeViewController::resultDescription(const std::string& resultDocument) {
    auto document = foundation::XmlDocument::parse(resultDocument);
    if (!document) return std::nullopt;
    // The query starts at the root element and looks at any depth below it; of several matches the
    // first one counts.
    auto found = document->root().query(".//respDesc");
    if (!found || found->empty()) return std::nullopt;
    return found->front().text();
}

std::string LMEpayChargeViewController::orderMoney(const std::string& proMoney) {
    return std::to_string(foundation::intValue(proMoney));
}

void LMEpayChargeViewController::loadView() {
    // The base class's loadView is not called; this method supplies the whole view itself.
    setWantsFullScreenLayout(false);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64)));
}

void LMEpayChargeViewController::viewDidLoad() {
    // Set ahead of the base class's viewDidLoad so that the value is already in place when that
    // runs.
    setShouldShowBaseImageView(true);
    LMHallBaseViewController::viewDidLoad();
    setTitle("易联订单");
    if (auto* nav = lmNavigationController()) nav->setUpTitleView("易联订单");
    addLoadView(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    // The delegate is set before the request goes out, so the reply finds its receiver. Without a
    // user the request carries ID 0, and without a product or price the amount is "0".
    epayPurchases().setDelegate(this);
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    epayPurchases().getEpayOrderNumber(user ? user->ID() : 0,
                                   orderMoney(product_ ? product_->proMoney().value_or("") : std::string()));
}

void LMEpayChargeViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    epayPurchases().setDelegate(this);
}

void LMEpayChargeViewController::OnGetOderDic(const std::optional<std::string>& data) {
    removeLoadViewWithTitle();
    if (data && !data->empty()) {
        // This object is passed twice, as the controller the card screen is presented over and as
        // the receiver of cardPaymentResult.
        cardPayPlugin_->startPay(*data, this, this);
        return;
    }
    addTipView("获取订单失败");
    // The delay leaves the tip on screen for 1.5 seconds before the screen closes.
    foundation::RunLoop::main().schedule(performToken(), "goBack", kBackDelaySeconds, [this] { goBack(); });
}

void LMEpayChargeViewController::cardPaymentResult(const std::string&, const std::string& resultDocument) {
    const std::optional<std::string> description = resultDescription(resultDocument);
    // A result with no readable description shows no tip and schedules no return, so the user
    // stays on this screen.
    if (!description) return;
    addTipView(*description);
    foundation::RunLoop::main().schedule(performToken(), "goBack", kBackDelaySeconds, [this] { goBack(); });
}

void LMEpayChargeViewController::goBack() {
    auto* nav = navigationController();
    // During the delay the user may have gone back or opened something else; popping only while
    // this screen is on top keeps the timer from closing a different one.
    if (nav && nav->topViewController() == this) nav->popViewControllerAnimated(true);
}
