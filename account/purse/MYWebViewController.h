// The in-app web page: one page of the service shown inside the application, with a small
// bridge for its scripts (window.external: the user's id and scrambled password, and on
// the room's backpack page the current room and the room's recent users). Navigations to
// the pay service's result pages, to a room and to the recharge centre are handled here
// instead of being loaded.
//
// Only documents of the service's main and backpack sites get the bridge (every such
// document, the start page loaded again included), the password only those served over
// https or from a loopback address; and only links on their pages may
// enter a room or open the recharge centre; another site's page gets nothing and its links
// do nothing. Main thread.
#pragma once

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "account/purse/LMWebPageRules.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/webview/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MYWebViewController : public LMHallBaseViewController, public ui::WebViewDelegate {
public:
    static constexpr int kLoadingCoverTag = 1005;
    static constexpr int kRoomMicIndex = 1;

    // initWithURLString:title:frame:
    MYWebViewController(std::string urlString, std::string title, const ui::Rect& frame);
    ~MYWebViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::string& urlString() const { return urlString_; }
    const std::string& titleString() const { return titleString_; }
    const std::string& userID() const { return userID_; }
    const std::string& userPass() const { return userPass_; }
    const ui::Rect& webFrame() const { return webFrame_; }
    int webViewType() const { return webViewType_; }
    void setWebViewType(int type) { webViewType_ = type; }
    std::vector<std::shared_ptr<LMUserItem>>& packageUserArray() { return packageUserArray_; }
    bool isLoadBox() const { return isLoadBox_; }
    bool isLoadUser() const { return isLoadUser_; }

    void loadWebData();
    void loadingWebView();

    // window.external as this screen offers it now to a document of `pageUrl`:
    // GetUserInfo (the password only when the page may read it), and on the backpack page
    // (type 1) GetUserIDandName and GetRoomID too.
    std::vector<ui::ExternalMethod> bridgeMethods(const std::string& pageUrl) const;
    // The backpack users as "<id>|<name percent-escaped>" for every user whose id is at
    // least 1001, a "," after each one that is not the list's last element.
    static std::string userIDandNameText(const std::vector<std::shared_ptr<LMUserItem>>& users);
    // "<user id>,<scrambled password>" ("," for a guest).
    static std::string userInfoText(const std::string& userID, const std::string& userPass);

    // Web view.
    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::WebRequest& request,
                                           ui::WebNavigationType type) override;
    bool webViewShouldInstallScripts(ui::WebView& webView, const ui::WebRequest& request) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebError& error) override;

    // Room manager.
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

private:
    void perform(const LMWebPageRules::PageAction& action);
    void enterRoom(const std::shared_ptr<LMRoomItem>& room);
    void removeLoadingCover();

    std::shared_ptr<ui::WebView> webView_;
    std::string urlString_;
    std::string titleString_;
    std::string userID_;
    std::string userPass_;
    ui::Rect webFrame_;
    int webViewType_ = 0;
    std::vector<std::shared_ptr<LMUserItem>> packageUserArray_;
    bool isLoadBox_ = false;
    bool isLoadUser_ = false;
};
