/*
 * Joins a view to a web engine: calls on the view are forwarded to the engine, and the engine's
 * reports come back through WebEngineClient to the delegate, or to the screen as a picture. The
 * engine is chosen once, in the constructor, and kept until the destructor, so it is used without
 * null checks. The view holds the page scripts and hands them over whole at each change, and
 * passes on its size whenever its frame or bounds are set.
 */
#include "platform/ui/webview/WebView.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/webview/WebKitEngine.h"

namespace ui {

namespace {

// Built on first use, so it can be set even while other static objects are being initialised.
WebEngineFactory& factory() {
    static WebEngineFactory current;
    return current;
}

std::unique_ptr<WebEngine> makeEngine() {
    if (factory()) {
        // The first call gets the stored factory, the second runs it. A factory that returns null
        // falls through to WebKit.
        if (std::unique_ptr<WebEngine> engine = factory()()) return engine;
    }
    return makeWebKitEngine();
}

}  // namespace

bool isWebPageAddress(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    for (const std::string_view web : {"http", "https", "about", "data", "blob"}) {
        if (foundation::equalsCaseInsensitive(scheme, web)) return true;
    }
    return false;
}

// Views that already exist keep the engine they have.
void WebView::setEngineFactory(WebEngineFactory make) { factory() = std::move(make); }

WebView::WebView() : WebView(Rect()) {}

WebView::WebView(const Rect& frame) : View(frame), engine_(makeEngine()) {
    engine_->setClient(this);
    engine_->setSize(frame.size);
}

WebView::~WebView() {
    // The client goes first, so an engine that reports while it is being destroyed finds no view
    // to call. The reset then ends the engine while the view's other members still exist;
    // picture_, declared after engine_, would otherwise go before it.
    engine_->setClient(nullptr);
    engine_.reset();
}

void WebView::loadRequest(const WebRequest& request) { engine_->loadRequest(request); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    engine_->loadHTMLString(html, baseURL);
}

void WebView::stopLoading() { engine_->stopLoading(); }
void WebView::reload() { engine_->reload(); }
bool WebView::isLoading() const { return engine_->isLoading(); }
std::string WebView::url() const { return engine_->url(); }

void WebView::evaluateJavaScript(const std::string& script, WebEngine::ScriptResult done) {
    engine_->evaluateJavaScript(script, std::move(done));
}

void WebView::setUserScripts(std::vector<std::string> scripts) {
    scripts_.userScripts = std::move(scripts);
    // The engine takes both lists as one value, so each setter sends the other list along
    // unchanged.
    engine_->setPageScripts(scripts_);
}

void WebView::setExternalMethods(std::vector<ExternalMethod> methods) {
    scripts_.externalMethods = std::move(methods);
    engine_->setPageScripts(scripts_);
}

void WebView::setCookie(const WebCookie& cookie, std::function<void()> done) {
    engine_->setCookie(cookie, std::move(done));
}

void WebView::cookies(const std::string& url, WebEngine::CookiesResult done) {
    engine_->cookies(url, std::move(done));
}

void WebView::deleteCookies(const std::string& url, std::function<void()> done) {
    engine_->deleteCookies(url, std::move(done));
}

void WebView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // Read after the base class has applied the frame, as the bounds are the space the picture is
    // drawn in.
    engine_->setSize(bounds().size);
}

void WebView::setBounds(const Rect& bounds) {
    View::setBounds(bounds);
    engine_->setSize(this->bounds().size);
}

// Not the base drawRect: a view whose base drawRect ran and drew nothing is never drawn
// again, and the page's picture comes after the first drawing.
void WebView::drawRect(Canvas& canvas, const Rect&) {
    if (picture_) canvas.drawImage(*picture_, Rect(Point(), bounds().size));
}

// Follows one finger at a time. If finger 4 goes down and then 7, only 4 reaches the page; when 4
// lifts, 7 does not take over, and the next finger to go down becomes the pointer. Identifiers
// must not be negative, since -1 means no finger.
void WebView::pointerFrom(const TouchSet& touches, PointerPhase phase) {
    for (const auto& touch : touches) {
        if (phase == PointerPhase::Down) {
            if (pointerTouch_ >= 0) continue;  // one pointer: the first finger
            pointerTouch_ = touch->identifier();
        } else if (touch->identifier() != pointerTouch_) {
            continue;
        }
        engine_->pointer(phase, touch->locationInView(this));
        if (phase == PointerPhase::Up) pointerTouch_ = -1;
    }
}

void WebView::touchesBegan(const TouchSet& touches, const Event&) {
    becomeFirstResponder();
    pointerFrom(touches, PointerPhase::Down);
}

void WebView::touchesMoved(const TouchSet& touches, const Event&) { pointerFrom(touches, PointerPhase::Move); }
void WebView::touchesEnded(const TouchSet& touches, const Event&) { pointerFrom(touches, PointerPhase::Up); }
// There is no cancel phase for the page, so a cancelled touch is a release. Without it
// pointerTouch_ would stay set and every later touch would be skipped.
void WebView::touchesCancelled(const TouchSet& touches, const Event&) { pointerFrom(touches, PointerPhase::Up); }

void WebView::insertText(const std::string& text) { engine_->insertText(text); }
void WebView::deleteBackward() { engine_->deleteBackward(); }

bool WebView::engineShouldStart(const WebRequest& request, WebNavigationType type, bool topFrame, bool& scripts) {
    scripts = false;
    if (!topFrame && !isWebPageAddress(request.url)) return false;  // an app's link from a frame
    if (delegate_ && !delegate_->webViewShouldStartLoadWithRequest(*this, request, type)) return false;
    if (topFrame) scripts = delegate_ && delegate_->webViewShouldInstallScripts(*this, request);
    return true;
}

void WebView::engineDidStart() {
    if (delegate_) delegate_->webViewDidStartLoad(*this);
}

void WebView::engineDidFinish() {
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::engineDidFail(const WebError& error) {
    if (delegate_) delegate_->webViewDidFailLoadWithError(*this, error);
}

std::optional<std::string> WebView::engineExternalCall(const std::string& method, const std::string& arguments) {
    // The page gets undefined, as for a delegate that does not answer.
    if (!delegate_) return std::nullopt;
    return delegate_->webViewExternalCall(*this, method, arguments);
}

void WebView::engineDisplayChanged(ImagePtr picture) {
    // Stored even without a delegate; the redraw asked for next reads it in drawRect.
    picture_ = std::move(picture);
    setNeedsDisplay();
}

}  // namespace ui
