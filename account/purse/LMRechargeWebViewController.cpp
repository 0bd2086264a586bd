/*
 * Posts the order for one product into a web view and watches the page's navigations for the
 * result of the payment. loadWebData builds and sends the form, both at the start and after a
 * result page. webViewShouldStartLoadWithRequest raises the loading cover and lets LMWebPageRules
 * decide whether the page loads, is dropped, or ends in a new order. The finish and failure
 * callbacks take the cover down for pages that were let through.
 */
#include "account/purse/LMRechargeWebViewController.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMWebPageRules.h"
#include "screenbase/LMLocalized.h"
#include "platform/ui/Screen.h"

LMRechargeWebViewController::LMRechargeWebViewController(std::shared_ptr<LMInAppPurchaseProductItem> product)
    : product_(std::move(product)) {}

// The delegate goes first, so that stopping the load cannot call back into an object that is being
// destroyed.
LMRechargeWebViewController::~LMRechargeWebViewController() {
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void LMRechargeWebViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    webView_ = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->setOpaque(false);
    webView_->setDelegate(this);
    view().addSubview(webView_);
    loadWebData();
}

void LMRechargeWebViewController::viewDidUnload() {
    if (webView_) webView_->setDelegate(nullptr);
    LMHallBaseViewController::viewDidUnload();
}

void LMRechargeWebViewController::loadWebData() {
    if (!webView_) return;
    // This also runs while a page is shown or loading, so the old load is stopped before the new
    // order is sent.
    webView_->stopLoading();
    if (!product_) return;
    const std::optional<foundation::HttpRequest> order = LMWebClientManager::defaultWebClient().getRechargeWUXIAN(
        product_->proUPoint().value_or(""), product_->proMoney().value_or(""), product_->currentPayType());
    // Without an order request nothing is posted and the view stays as it is.
    if (!order) return;
    webView_->loadRequest({.url = order->url, .method = "POST", .body = order->body.value_or("")});
}

void LMRechargeWebViewController::loadingWebView() {
    // One payment can pass through several navigations, each of which calls this. Removing the old
    // cover first leaves a single one to take down.
    removeLoadViewWithTitle();
    addLoadView(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
}

bool LMRechargeWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView,
                                                                    const ui::WebRequest& request,
                                                                    ui::WebNavigationType) {
    // A frame's navigation (or one the view cannot place) loads in its frame; no rule acts on it.
    if (!request.topFrame) return true;
    loadingWebView();
    url_ = request.url;
    using LMWebPageRules::RechargePageAction;
    const std::string from = request.askedBy(webView.url());
    const RechargePageAction action =
        LMWebPageRules::rechargePageAction(request.url, from, LMServiceConfig::payRoot(), LMServiceConfig::rechargeRoot());
    if (action == RechargePageAction::Load) return true;
    if (action == RechargePageAction::Ignore) {
        // A refused navigation brings no finish callback, so the cover raised above has to come
        // down here.
        removeLoadViewWithTitle();
        return false;
    }
    // The form goes out again once this decision is over.
    foundation::RunLoop::main().post(performToken(), [this] { loadWebData(); });
    // OrderAgain gets no tip: the form is posted again silently.
    if (action == RechargePageAction::Succeeded)
        addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_BUY_SUC", "购买成功！"));
    else if (action == RechargePageAction::Failed)
        addTipView(LMLocalizedString("TIP_INAPPPURCHASE_RECHARGE_BUY_FAIL", "购买失败，请您重新尝试！"));
    return false;
}

void LMRechargeWebViewController::webViewDidFinishLoad(ui::WebView&) { removeLoadViewWithTitle(); }

void LMRechargeWebViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) {
    // Ends whatever is still loading after the failure, so that nothing goes on behind the removed
    // cover.
    if (webView.isLoading()) webView.stopLoading();
    removeLoadViewWithTitle();
    // A cancelled load is no failure for the user; stopLoading before a new order can be its
    // cause, so it gets no tip.
    if (error.code != ui::kWebErrorCancelled)
        addTipView(LMLocalizedString("ERROR_LOAD_WEBVIEW_DATA_FAIL", "网页加载失败，请您稍后重新尝试！"));
}
