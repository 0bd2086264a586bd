// Web payment of one product (Alipay, online bank, phone card): the pay service's wireless
// recharge page opened with the signed order form for the product. The page's navigations
// to the pay service's result pages are not shown: the order form is posted again, with a
// success or failure tip. Every page load is covered by the loading overlay. Main thread.
#pragma once

#include "LumoraModel/model/LMInAppPurchaseProductItem.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/webview/WebView.h"

#include <memory>
#include <optional>
#include <string>

class LMRechargeWebViewController : public LMHallBaseViewController, public ui::WebViewDelegate {
public:
    explicit LMRechargeWebViewController(std::shared_ptr<LMInAppPurchaseProductItem> product);
    ~LMRechargeWebViewController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;

    const std::shared_ptr<LMInAppPurchaseProductItem>& inAppPurchaseProductItem() const { return product_; }
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    // The address of the last navigation request (nullopt before the first).
    const std::optional<std::string>& url() const { return url_; }

    void loadWebData();
    void loadingWebView();

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::WebRequest& request,
                                           ui::WebNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

private:
    std::shared_ptr<LMInAppPurchaseProductItem> product_;
    std::shared_ptr<ui::WebView> webView_;
    std::optional<std::string> url_;
};
