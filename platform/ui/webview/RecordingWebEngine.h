// A web engine for screen tests: no pages are fetched. It keeps what its view asked for
// (requests, HTML, scripts, stops, reloads, pointer and keys) and plays the page events a
// test scripts, asking the view exactly as the real engine does.
//
//   ui::RecordingWebEngine::install();                 // in the fixture's SetUp
//   ... the screen makes its web view and loads ...
//   auto* page = ui::RecordingWebEngine::newest();
//   loop.runUntilIdle();                               // the load's navigation is decided
//   page->finishLoad();                                // did-start, did-finish
//   page->navigate({.url = "enterChatRoom://12,x"});   // a link: the screen decides
//   page->callExternal("GetUserInfo");                 // as the page would
//
// Timing follows the real engine: loadRequest(), reload() and a stop's failure are posted
// to the main run loop (the navigation is decided there); the test ends loads itself.
// Cookies are one in-memory store for all views, emptied by install().
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/webview/WebView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class RecordingWebEngine : public WebEngine {
public:
    // Every web view made from now on gets a recording engine (WebView::setEngineFactory({})
    // undoes it); the cookie store is emptied.
    static void install();
    // The engines of the web views alive now, oldest first; newest() is null without one.
    static const std::vector<RecordingWebEngine*>& live();
    static RecordingWebEngine* newest();

    RecordingWebEngine();
    ~RecordingWebEngine() override;

    // --- What the view asked -------------------------------------------------------------
    struct HtmlLoad {
        std::string html;
        std::string baseURL;
        bool operator==(const HtmlLoad&) const = default;
    };
    const std::vector<WebRequest>& requests() const { return requests_; }
    const std::vector<HtmlLoad>& htmlLoads() const { return htmlLoads_; }
    const std::vector<std::string>& evaluatedScripts() const { return evaluated_; }
    int stopCount() const { return stops_; }
    int reloadCount() const { return reloads_; }
    const PageScripts& pageScripts() const { return scripts_; }
    Size size() const { return size_; }
    const std::vector<std::pair<PointerPhase, Point>>& pointerEvents() const { return pointer_; }
    // Typed text, a deleteBackward() as "\b".
    const std::string& typedText() const { return typed_; }

    // --- Page events -----------------------------------------------------------------------
    // A navigation the page starts: the view decides. True when it may start; a top-frame
    // one becomes the pending page (a load in progress until it finishes or fails).
    bool navigate(const WebRequest& request, WebNavigationType type = WebNavigationType::LinkClicked,
                  bool topFrame = true);
    // The pending page starts (did-start); its document gets the page scripts when its
    // navigation was admitted for them. False without a pending page.
    bool startLoad();
    // Did-finish (did-start first when the page has not started); false without a load.
    bool finishLoad();
    // Did-fail; false without a load.
    bool failLoad(int code, const std::string& domain = "WebKitNetworkError", const std::string& message = {});
    // A new picture of the page.
    void showPicture(ImagePtr picture);

    // The current document (the last one started).
    const std::string& documentURL() const { return documentUrl_; }
    const PageScripts& documentScripts() const { return documentScripts_; }
    bool documentHasExternalMethod(const std::string& name) const;
    // The page calls window.external[method](...): nullopt when the document has no such
    // method or the call gives undefined. `arguments` is a JSON array text.
    std::optional<std::string> callExternal(const std::string& method, const std::string& arguments = "[]");

    // Answers to evaluateJavaScript (nullopt, no error, when unset); posted like the
    // real engine's.
    void setScriptResponder(std::function<std::pair<std::optional<std::string>, std::string>(const std::string&)> f) {
        responder_ = std::move(f);
    }

    // --- WebEngine -------------------------------------------------------------------------
    void setClient(WebEngineClient* client) override { client_ = client; }
    void setSize(Size size) override { size_ = size; }
    void setPageScripts(const PageScripts& scripts) override { scripts_ = scripts; }
    void loadRequest(const WebRequest& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool isLoading() const override { return loading_; }
    std::string url() const override { return documentUrl_; }
    void evaluateJavaScript(const std::string& script, ScriptResult done) override;
    void pointer(PointerPhase phase, Point at) override { pointer_.emplace_back(phase, at); }
    void insertText(const std::string& text) override { typed_ += text; }
    void deleteBackward() override { typed_ += '\b'; }
    void setCookie(const WebCookie& cookie, std::function<void()> done) override;
    void cookies(const std::string& url, CookiesResult done) override;
    void deleteCookies(const std::string& url, std::function<void()> done) override;

private:
    void cancelCurrent();  // a load in progress fails as cancelled
    void navigateLater(WebRequest request, WebNavigationType type);
    void later(std::function<void()> task);

    WebEngineClient* client_ = nullptr;
    Size size_;
    PageScripts scripts_;
    std::vector<WebRequest> requests_;
    std::vector<HtmlLoad> htmlLoads_;
    std::vector<std::string> evaluated_;
    std::vector<std::pair<PointerPhase, Point>> pointer_;
    std::string typed_;
    int stops_ = 0;
    int reloads_ = 0;
    std::function<std::pair<std::optional<std::string>, std::string>(const std::string&)> responder_;

    bool loading_ = false;
    uint64_t generation_ = 0;  // a posted navigation runs only while it is the latest
    bool started_ = false;
    std::optional<WebRequest> pending_;  // the page being loaded
    bool pendingScripts_ = false;
    std::optional<WebRequest> document_;  // the page shown
    std::string documentUrl_;
    PageScripts documentScripts_;

    foundation::OwnerToken token_;
};

}  // namespace ui
