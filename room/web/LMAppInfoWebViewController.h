// One web page full-screen under the navigation bar: the rules of the golden-egg game.
// Every navigation puts up a loading cover (tag 1005) that a finished load removes; a
// failed load leaves it. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/webview/WebView.h"

#include <memory>
#include <string>

class LMAppInfoWebViewController : public LMHallBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr int kLoadingCoverTag = 1005;

    LMAppInfoWebViewController();
    ~LMAppInfoWebViewController() override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }

    void viewDidLoad() override;
    void loadWebData();
    void loadingWebView();

    bool webViewShouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest&, ui::WebNavigationType) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) override;

private:
    double pageHeight() const;

    std::string url_;
    std::shared_ptr<ui::WebView> webView_;
};
