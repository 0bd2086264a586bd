/*
 * Shows the page at url_ in a web view. viewDidLoad builds the web view, makes this object its
 * delegate and only then starts the load, so the first load's callbacks arrive here. A dimming
 * cover with a spinner goes up when a load is allowed and comes down when one finishes, found
 * again by its tag.
 */
#include "room/web/LMAppInfoWebViewController.h"

#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Screen.h"

LMAppInfoWebViewController::LMAppInfoWebViewController() = default;

LMAppInfoWebViewController::~LMAppInfoWebViewController() {
    // The web view is shared and could outlive this controller, so it must not keep pointing here.
    // A delegate set by someone else is left alone.
    if (webView_ && webView_->delegate() == this) webView_->setDelegate(nullptr);
}

// On a 568-point screen this gives 455 with the tab bar and 504 without.
double LMAppInfoWebViewController::pageHeight() const {
    return ui::Screen::mainScreen().bounds().height() - (shouldShowTabBar() ? 113 : 64);
}

void LMAppInfoWebViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
    if (auto* nav = lmNavigationController()) {
        nav->setUpBackItem("返回");
        nav->setUpTitleView(LMLocalizedString("LMAppInfoWebViewController", "砸金蛋游戏规则"));
    }
    webView_ = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, pageHeight()));
    webView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    webView_->setDelegate(this);
    view().addSubview(webView_);
    loadWebData();
}

void LMAppInfoWebViewController::loadWebData() {
    // Before viewDidLoad there is no web view to load into.
    if (!webView_) return;
    if (webView_->isLoading()) webView_->stopLoading();
    webView_->loadRequest(ui::WebRequest{.url = url_});
}

void LMAppInfoWebViewController::loadingWebView() {
    // One page can ask for several loads; without this, covers would pile up while a finish
    // removes just one.
    if (auto* old = view().viewWithTag(kLoadingCoverTag); old && old != &view()) old->removeFromSuperview();
    auto cover = std::make_shared<ui::View>(ui::Rect(0, 0, 320, pageHeight()));
    cover->setBackgroundColor(ui::Color::blackColor());
    cover->setAlpha(0.5);
    cover->setTag(kLoadingCoverTag);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(ui::Rect(0, 0, 30, 30));
    spinner->setCenter(ui::Point{160, pageHeight() / 2});
    spinner->setUserInteractionEnabled(false);
    spinner->startAnimating();
    // As a child of the cover, the spinner goes away with it.
    cover->addSubview(spinner);
    view().addSubview(cover);
}

bool LMAppInfoWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest&,
                                                                   ui::WebNavigationType) {
    loadingWebView();
    return true;
}

void LMAppInfoWebViewController::webViewDidFinishLoad(ui::WebView&) {
    if (auto* cover = view().viewWithTag(kLoadingCoverTag); cover && cover != &view()) cover->removeFromSuperview();
}

void LMAppInfoWebViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError&) {
    if (webView.isLoading()) webView.stopLoading();
}
