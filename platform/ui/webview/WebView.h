// The in-app web view: a view that shows web pages and tells its delegate about their
// navigations and loads.
//
//   auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 416));
//   web->setDelegate(this);
//   web->loadRequest({.url = "http://site/page"});
//   web->loadRequest({.url = "http://pay/order", .method = "POST", .body = "a=1&b=2"});
//
// The pages come from an engine made by the engine factory: WebKitGTK rendered offscreen
// by default (see WebKitEngine.h), a RecordingWebEngine in screen tests. Engines report
// on the main thread, in real time.
//
// Delegate calls, in the platform's shape:
// - webViewShouldStartLoadWithRequest for every navigation (the first load, links, form
//   submissions, reloads, redirects, frames); false refuses it and nothing more is heard.
// - webViewDidStartLoad, then webViewDidFinishLoad or webViewDidFailLoadWithError (one of
//   them) for each page the top frame loads. A load cancelled by stopLoading() or by a
//   newer load fails with kWebErrorCancelled (-999).
//
// Scripts in the page: setUserScripts() and setExternalMethods() describe what runs at the
// start of a document in the top frame (window.external is replaced by an object with
// exactly the given methods). They run only in documents whose navigation the delegate
// admitted with webViewShouldInstallScripts, asked for each navigation it let start
// (redirects included), and only when the document has that navigation's origin, so a
// page of another origin never sees them. WebKit does not tell a frame's navigation from
// the top frame's: both are asked, and WebRequest::topFrame is true only for those the
// view can place in the top frame; an address that is no web page's (an app's link such
// as "enter://...": a scheme other than http, https, about, data and blob) is asked only
// when the top frame's own document followed it (a link there was clicked), so a frame's
// app link, or one a script sets, is refused unasked. A method without a fixed value asks the delegate
// (webViewExternalCall) while the page waits, and the page gets the answer as a string
// (undefined for nullopt).
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebRequest {
    std::string url{};
    std::string method = "GET";
    // POST: an application/x-www-form-urlencoded body ("a=1&b=x%20y"), sent as UTF-8 form
    // fields (names and values percent-decoded, then encoded again by the page).
    std::string body{};
    // Known to be the top frame's own navigation: the view's load, a link its document
    // followed, or their redirects. False for a frame's, and for one the engine cannot
    // place (a script of the page changing its address); page rules act only on true.
    bool topFrame = true;
    // A redirect of the top frame's navigation on its way: the address that redirected it.
    // The page rules take it as the page asking, since the view's url() is then already
    // the redirect's target. Empty for any other navigation.
    std::string redirectedFrom{};
    // The page asking for it: the address that redirected it, else the page shown.
    std::string askedBy(std::string shownPage) const {
        return redirectedFrom.empty() ? std::move(shownPage) : redirectedFrom;
    }
    bool operator==(const WebRequest&) const = default;
};

// The address is a web page's: its scheme is http, https, about, data or blob (any case).
bool isWebPageAddress(std::string_view url);

// A load cancelled by stopLoading() or replaced by a newer load.
inline constexpr int kWebErrorCancelled = -999;

struct WebError {
    std::string domain{};  // the engine's error domain ("WebKitNetworkError", ...)
    int code = 0;
    std::string message{};
};

// A method of window.external: a fixed value, or nullopt to ask the delegate each call.
struct ExternalMethod {
    std::string name{};
    std::optional<std::string> value{};
    bool operator==(const ExternalMethod&) const = default;
};

struct WebCookie {
    std::string name{};
    std::string value{};
    std::string domain{};  // as the cookie store keeps it (a leading '.' for domain cookies)
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    bool operator==(const WebCookie&) const = default;
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const WebRequest&, WebNavigationType) { return true; }
    // Asked for each navigation that may start: whether its document gets the user
    // scripts and window.external. No by default.
    virtual bool webViewShouldInstallScripts(WebView&, const WebRequest&) { return false; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const WebError&) {}
    // A page called a window.external method that has no fixed value; `arguments` is the
    // call's arguments as a JSON array text.
    virtual std::optional<std::string> webViewExternalCall(WebView&, const std::string& /*method*/,
                                                           const std::string& /*arguments*/) {
        return std::nullopt;
    }
};

// What an engine reports to its view. All on the main thread.
class WebEngineClient {
public:
    virtual ~WebEngineClient() = default;
    // A navigation is about to start; false refuses it. `topFrame`: the top frame's own
    // document asked for it, or the engine cannot place it. For such a navigation that may
    // start, `scripts` tells whether its document gets the page scripts.
    virtual bool engineShouldStart(const WebRequest& request, WebNavigationType type, bool topFrame,
                                   bool& scripts) = 0;
    virtual void engineDidStart() = 0;
    virtual void engineDidFinish() = 0;
    virtual void engineDidFail(const WebError& error) = 0;
    virtual std::optional<std::string> engineExternalCall(const std::string& method, const std::string& arguments) = 0;
    // The page's picture changed.
    virtual void engineDisplayChanged(ImagePtr picture) = 0;
};

// What runs at the start of an admitted document.
struct PageScripts {
    std::vector<std::string> userScripts{};
    std::vector<ExternalMethod> externalMethods{};
    bool empty() const { return userScripts.empty() && externalMethods.empty(); }
    bool operator==(const PageScripts&) const = default;
};

enum class PointerPhase { Down, Move, Up };

class WebEngine {
public:
    using ScriptResult = std::function<void(std::optional<std::string> value, std::string error)>;
    using CookiesResult = std::function<void(std::vector<WebCookie>)>;

    virtual ~WebEngine() = default;
    virtual void setClient(WebEngineClient* client) = 0;
    virtual void setSize(Size size) = 0;
    virtual void setPageScripts(const PageScripts& scripts) = 0;

    virtual void loadRequest(const WebRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual bool isLoading() const = 0;
    // The top frame's document address ("" before the first load).
    virtual std::string url() const = 0;

    virtual void evaluateJavaScript(const std::string& script, ScriptResult done) = 0;

    virtual void pointer(PointerPhase phase, Point at) = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;

    virtual void setCookie(const WebCookie& cookie, std::function<void()> done) = 0;
    virtual void cookies(const std::string& url, CookiesResult done) = 0;
    virtual void deleteCookies(const std::string& url, std::function<void()> done) = 0;
};

using WebEngineFactory = std::function<std::unique_ptr<WebEngine>()>;

class WebView : public View, public KeyInput, private WebEngineClient {
public:
    // The factory every new web view takes its engine from; an empty one restores the
    // default (WebKitGTK).
    static void setEngineFactory(WebEngineFactory factory);

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    // Not owned; cleared before it goes.
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* delegate() const { return delegate_; }

    void loadRequest(const WebRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void stopLoading();
    void reload();
    bool isLoading() const;
    std::string url() const;

    // Runs a script in the top frame's document; `done` gets the result as text (strings
    // as they are, other values as JSON, undefined as nullopt) or an error text. Not called
    // once the view is gone.
    void evaluateJavaScript(const std::string& script, WebEngine::ScriptResult done = {});

    void setUserScripts(std::vector<std::string> scripts);
    void setExternalMethods(std::vector<ExternalMethod> methods);
    const PageScripts& pageScripts() const { return scripts_; }

    // The process's web cookie store (shared by every web view; it lives as long as the
    // process and is never written to disk). `done` is not called once the view is gone.
    void setCookie(const WebCookie& cookie, std::function<void()> done = {});
    void cookies(const std::string& url, WebEngine::CookiesResult done);
    void deleteCookies(const std::string& url, std::function<void()> done = {});

    // The latest picture of the page (null before the first).
    ImagePtr picture() const { return picture_; }
    WebEngine& engine() const { return *engine_; }

    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

    // Taps go to the page; a touched web view takes typed keys.
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool hasText() const override { return false; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

private:
    bool engineShouldStart(const WebRequest& request, WebNavigationType type, bool topFrame, bool& scripts) override;
    void engineDidStart() override;
    void engineDidFinish() override;
    void engineDidFail(const WebError& error) override;
    std::optional<std::string> engineExternalCall(const std::string& method, const std::string& arguments) override;
    void engineDisplayChanged(ImagePtr picture) override;

    void pointerFrom(const TouchSet& touches, PointerPhase phase);

    WebViewDelegate* delegate_ = nullptr;
    std::unique_ptr<WebEngine> engine_;
    PageScripts scripts_;
    ImagePtr picture_;
    int pointerTouch_ = -1;  // the finger that drives the page's pointer
};

}  // namespace ui
