#include "account/purse/MYWebViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/WebPasswordScrambler.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMWebPageRules.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "hall/LMHallRoomEntry.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "room/LMNewMediaViewController.h"

#include <cmath>

MYWebViewController::MYWebViewController(std::string urlString, std::string title, const ui::Rect& frame)
    : urlString_(LMWebPageRules::startUrlWithLanguage(urlString, LMWebPageRules::Sites::configured(),
                                                      foundation::UserDefaults::standard().stringForKey("localizedString"))),
      titleString_(std::move(title)),
      webFrame_(frame) {
    packageUserArray_.reserve(10);
}

MYWebViewController::~MYWebViewController() {
    if (webView_) {
        webView_->stopLoading();
        webView_->setDelegate(nullptr);
    }
}

// --- Bridge ----------------------------------------------------------------------------------------

std::string MYWebViewController::userIDandNameText(const std::vector<std::shared_ptr<LMUserItem>>& users) {
    std::string text;
    for (size_t i = 0; i < users.size(); ++i) {
        const std::shared_ptr<LMUserItem>& user = users[i];
        if (!user || user->ID() < 1001) continue;
        text += std::to_string(user->ID()) + "|" + foundation::percentEscape(user->name().value_or(""));
        if (i + 1 != users.size()) text += ",";
    }
    return text;
}

std::string MYWebViewController::userInfoText(const std::string& userID, const std::string& userPass) {
    return userID + "," + userPass;
}

std::vector<ui::ExternalMethod> MYWebViewController::bridgeMethods(const std::string& pageUrl) const {
    const std::string info = userInfoText(userID_, LMWebPageRules::mayReadPassword(pageUrl) ? userPass_ : std::string());
    if (webViewType_ != 1) return {{"GetUserInfo", info}};
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    auto room = user ? user->currentRoomItem() : nullptr;
    return {{"GetUserIDandName", userIDandNameText(packageUserArray_)},
            {"GetUserInfo", info},
            {"GetRoomID", std::to_string(room ? room->ID() : 0)}};
}

// --- View ------------------------------------------------------------------------------------------

void MYWebViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(titleString_);
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(titleString_);
    webView_ = std::make_shared<ui::WebView>(webFrame_);
    // The service's cookies of an earlier visit do not carry over.
    webView_->deleteCookies(urlString_);
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->setOpaque(false);
    webView_->setDelegate(this);
    view().addSubview(webView_);
}

void MYWebViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    if (auto* nav = lmNavigationController()) nav->showNavigationbar(false);
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!user || user->isGuest()) {
        userID_.clear();
        userPass_.clear();
    } else {
        userID_ = std::to_string(user->ID());
        userPass_ = scramblePasswordForWebPage(user->password().value_or("")).value_or("");
    }
    if (webView_) webView_->setExternalMethods(bridgeMethods(urlString_));
    loadWebData();
}

void MYWebViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    LMNavigationController* nav = LMViewUitily::defaultUitily().currentNavigationController();
    if (nav && dynamic_cast<LMNewMediaViewController*>(nav->topViewController())) {
        ui::Application::sharedApplication().setStatusBarHidden(true);
        nav->hideNavigationBar(false);
    }
}

void MYWebViewController::loadWebData() {
    loadingWebView();
    if (webView_) webView_->loadRequest({.url = urlString_});
}

void MYWebViewController::loadingWebView() {
    // One cover at most, whatever loads overlap.
    removeLoadingCover();
    auto cover = std::make_shared<ui::View>(webFrame_);
    cover->setTag(kLoadingCoverTag);
    cover->setBackgroundColor(ui::Color::blackColor());
    cover->setAlpha(0.5);
    cover->setUserInteractionEnabled(true);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(ui::Rect(std::trunc((webFrame_.width() - 30) / 2), std::trunc((webFrame_.height() - 30) / 2), 30, 30));
    spinner->startAnimating();
    cover->addSubview(spinner);
    view().addSubview(cover);
}

void MYWebViewController::removeLoadingCover() {
    auto cover = view().sharedViewWithTag(kLoadingCoverTag);
    if (cover && cover.get() != &view()) cover->removeFromSuperview();
}

// --- Web view --------------------------------------------------------------------------------------

// The bridge's values go with the navigation's document.
bool MYWebViewController::webViewShouldInstallScripts(ui::WebView& webView, const ui::WebRequest& request) {
    if (!LMWebPageRules::hasServiceSiteOrigin(request.url, LMWebPageRules::Sites::configured())) return false;
    std::vector<ui::ExternalMethod> methods = bridgeMethods(request.url);
    if (methods != webView.pageScripts().externalMethods) webView.setExternalMethods(std::move(methods));
    return true;
}

bool MYWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::WebRequest& request,
                                                            ui::WebNavigationType) {
    // A frame's navigation (or one the view cannot place) loads in its frame; no rule acts on it.
    if (!request.topFrame) return true;
    const std::string from = request.askedBy(webView.url());
    const LMWebPageRules::PageAction action =
        LMWebPageRules::pageAction(request.url, from, LMWebPageRules::Sites::configured());
    using Kind = LMWebPageRules::PageAction::Kind;
    if (action.kind == Kind::Load) return true;
    if (action.kind == Kind::Ignore) return false;
    // Acted on once the engine's decision is over.
    foundation::RunLoop::main().post(performToken(), [this, action] { perform(action); });
    return false;
}

void MYWebViewController::perform(const LMWebPageRules::PageAction& action) {
    using Kind = LMWebPageRules::PageAction::Kind;
    switch (action.kind) {
        case Kind::PaySucceeded:
            if (webView_) webView_->reload();
            kits::Analytics::shared().event("RECHARGE_SUC");
            addTipView(LMLocalizedString("ERROR_RECHARGE_RESULT_SUC", "提交成功！"));
            break;
        case Kind::PayFailed:
            if (webView_) webView_->reload();
            addTipView(LMLocalizedString("ERROR_RECHARGE_RESULT_2", "提交失败，请您重新尝试！"));
            break;
        case Kind::EnterRoomOfTree: {
            auto user = LMWebClientManager::defaultWebClient().currentUserItem();
            enterRoom(user && action.roomId > 0 ? user->roomItemWithRoomID(action.roomId) : nullptr);
            break;
        }
        case Kind::EnterRoom: {
            auto room = std::make_shared<LMRoomItem>();
            room->setID(action.roomId);
            enterRoom(room);
            break;
        }
        case Kind::OpenRecharge: LMViewUitily::defaultUitily().enterRechargeViewPush(true); break;
        case Kind::Load:
        case Kind::Ignore: break;
    }
}

void MYWebViewController::webViewDidStartLoad(ui::WebView&) {
    // The bridge goes with every admitted document as a user script; these tell that a
    // page has started with this screen's bridge.
    if (webViewType_ == 1)
        isLoadBox_ = true;
    else
        isLoadUser_ = true;
}

void MYWebViewController::webViewDidFinishLoad(ui::WebView&) { removeLoadingCover(); }

void MYWebViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) {
    if (webView.isLoading()) webView.stopLoading();
    removeLoadingCover();
    if (error.code != ui::kWebErrorCancelled)
        addTipView(LMLocalizedString("ERROR_LOAD_WEBVIEW_DATA_FAIL", "网页加载失败，请您稍后重新尝试！"));
}

// --- Room entry ------------------------------------------------------------------------------------

void MYWebViewController::enterRoom(const std::shared_ptr<LMRoomItem>& room) {
    // A room id that is not in the user's rooms gives no room: the utility says the entry failed.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(room, this, kRoomMicIndex);
}

void MYWebViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void MYWebViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    if (!LMViewUitily::defaultUitily().endRoomEntry(*this)) roomSessionChanged();
    if (code == 1001)
        LMViewUitily::defaultUitily().noNetWorkTip();
    else if (error && !error->empty())
        addTipView(*error);
    else
        addTipView(LMLocalizedString("ERROR_CBY_LOGIN_ROOM_ERROR", "进入房间失败，请您重新尝试！"));
    removeFullLoadView();
}
