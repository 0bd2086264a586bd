/*
 * Drives a WebKit view in an offscreen window: the public calls go into WebKit, and its signals
 * come back through static handlers to the client. Each navigation passes decideNavigation, which
 * works out whether the top frame is meant, asks the client and sets the scripts for the document
 * to come. Damage and finished loads lead to takeSnapshot, whose pictures go to the client. A POST
 * is carried by a generated form page that is loaded and then submitted. Asynchronous replies test
 * a shared flag before they touch the engine, and calls that leave work for GLib end with a kick
 * of the pump.
 */
#include "platform/ui/webview/WebKitEngine.h"

#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/ui/webview/webkit/GLibPump.h"
#include "platform/ui/webview/webkit/OffscreenView.h"
#include "platform/ui/webview/PageScript.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

namespace ui {

namespace {

// --- Process-wide: GTK and the shared web context ---------------------------------------

struct Shared {
    // Stays false when GTK cannot start. The pointers below are then null, and the module's entry
    // makes no engine.
    bool ready = false;
    WebKitWebsiteDataManager* data = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitCookieManager* cookies = nullptr;
};

// The lambda runs on the first call only, so a failed start of GTK is not tried again: later calls
// get the same state with `ready` still false.
Shared& shared() {
    static Shared* const state = [] {
        auto* s = new Shared;  // lives as long as the process
        // Set before GTK starts, which is when it is read. FALSE leaves a value that the
        // environment already has.
        g_setenv("NO_AT_BRIDGE", "1", FALSE);  // no accessibility bus
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fprintf(stderr, "WebView: GTK could not start (no display?)\n");
            return s;
        }
        // Ephemeral: cookies and site data are kept in memory, shared by the views of this
        // context, and go with the process.
        s->data = webkit_website_data_manager_new_ephemeral();
        s->context = webkit_web_context_new_with_website_data_manager(s->data);
        // Borrowed from the data manager, which is not released, so the pointer stays good.
        s->cookies = webkit_website_data_manager_get_cookie_manager(s->data);
        webkit_cookie_manager_set_accept_policy(s->cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
        s->ready = true;
        return s;
    }();
    return *state;
}

// WebKit finishes a closed view's teardown (its ended web process reaped, the process's
// connection and the page let go) through GLib's loop: the pump keeps turning this long
// after the last view goes.
constexpr double kTeardownSeconds = 3.0;

// Each call starts the delay anew: with views closed at 0 and 2 seconds, the pump is let go at 5,
// not at 3. One Use is held however many views close, and a view opened meanwhile holds its own.
void keepPumpingForTeardown() {
    // Both live as long as the process: a timer left at exit owns nothing.
    static auto* const lingering = new std::unique_ptr<GLibPump::Use>();
    static auto* const owner = new foundation::OwnerToken();
    if (!*lingering) *lingering = std::make_unique<GLibPump::Use>();
    foundation::RunLoop::main().cancel(*owner, "teardown");
    foundation::RunLoop::main().schedule(*owner, "teardown", kTeardownSeconds, [] {
        lingering->reset();
        // The closed views' pages, surfaces and scripts are freed by now; the shared context
        // (its cookies and site data) stays.
        foundation::FreedMemory::release();
    });
}

// The low four bits of each draw pick one of sixteen digits, so the 32 digits carry up to 128
// bits. An engine takes two such tokens as the names of its prompt channels.
std::string randomToken() {
    std::random_device device;
    std::string token;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[device() & 15];
    return token;
}

// The same page, as WebKit may write an address it was given (case of the scheme and host,
// a default port, the root's "/"); the fragment does not count.
bool sameAddress(std::string_view a, std::string_view b) {
    // Equal texts match without parsing, so an address that Url cannot parse still matches itself.
    // Unequal texts match only when both parse.
    if (a == b) return true;
    const auto x = foundation::Url::parse(a);
    const auto y = foundation::Url::parse(b);
    return x && y && x->sameOrigin(*y) && x->path == y->path && x->query == y->query;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Made unsigned first: where char is signed, the bytes of a UTF-8 sequence would be
        // negative, pass for control characters below 0x20 and be escaped one by one. As it is,
        // they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20) {
            // A decimal reference, so a quote (34) cannot end the attribute it stands in. A
            // carriage return (13) written this way also survives, where the HTML parser would
            // turn a raw one into a newline.
            out += "&#" + std::to_string(c) + ";";
        } else {
            out += ch;
        }
    }
    return out;
}

// Form fields of an urlencoded body; nullopt when one is not UTF-8.
std::optional<std::vector<std::pair<std::string, std::string>>> formFields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    auto decode = [](std::string_view part) {
        std::string text(part);
        // Before the percent decoding, so that only a literal plus becomes a space: "a%2Bb+c"
        // gives "a+b c".
        std::replace(text.begin(), text.end(), '+', ' ');
        return foundation::percentDecodeBytes(text);
    };
    size_t start = 0;
    // For "a=1&b=2", 7 bytes long, the first item ends at 3 and the second starts at 4 and ends at
    // 7; start is then 8 and the loop stops. An empty body takes one pass with an empty item and
    // gives an empty list, not nullopt.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view item = body.substr(start, end - start);
        if (!item.empty()) {
            const size_t equals = item.find('=');
            // Only the first "=" divides: "a=b=c" is the name "a" with the value "b=c". Without
            // one, the whole item is the name and the value is empty.
            std::string name = decode(item.substr(0, equals));
            std::string value = equals == std::string_view::npos ? std::string() : decode(item.substr(equals + 1));
            // The form page is UTF-8 and submits UTF-8, so other bytes would not come out as they
            // went in. One such field refuses the whole body.
            if (!foundation::isValidUtf8(name) || !foundation::isValidUtf8(value)) return std::nullopt;
            fields.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return fields;
}

// One hidden input for each field, in order and with duplicates kept, so the submission repeats
// the body's fields. They are encoded afresh: a body of "a=%41" is sent as "a=A". The page does
// not submit itself; onLoadChanged does that once it has loaded.
std::string formPage(const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<form method=\"post\" accept-charset=\"utf-8\" enctype=\"application/x-www-form-urlencoded\" action=\"" +
        htmlEscape(action) + "\">";
    for (const auto& [name, value] : fields) {
        html += "<input type=\"hidden\" name=\"" + htmlEscape(name) + "\" value=\"" + htmlEscape(value) + "\">";
    }
    html += "</form></body></html>";
    return html;
}

WebNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebNavigationType::FormResubmitted;
    // Takes WebKit's own "other" type as well as values not listed above.
    default: return WebNavigationType::Other;
    }
}

// A copy of any cairo surface as an ARGB32 image.
ImagePtr imageOf(cairo_surface_t* surface, int width, int height) {
    // Null for a missing surface or an empty area; showPicture then reports nothing.
    if (!surface || width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    // SOURCE puts the page's colour and alpha in place of the new image's pixels instead of
    // blending them over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishes cairo's pending drawing before the pixels are used as an image.
    cairo_surface_flush(copy);
    ImagePtr image = Image::fromSurface(copy);
    cairo_surface_destroy(copy);
    return image;
}

// --- WebKit --------------------------------------------------------------------------------

class WebKitEngine final : public WebEngine {
public:
    WebKitEngine();
    ~WebKitEngine() override;

    void setClient(WebEngineClient* client) override { client_ = client; }
    void setSize(Size size) override;
    void setPageScripts(const PageScripts& scripts) override;
    void loadRequest(const WebRequest& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool isLoading() const override;
    std::string url() const override;
    void evaluateJavaScript(const std::string& script, ScriptResult done) override;
    void pointer(PointerPhase phase, Point at) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setCookie(const WebCookie& cookie, std::function<void()> done) override;
    void cookies(const std::string& url, CookiesResult done) override;
    void deleteCookies(const std::string& url, std::function<void()> done) override;

private:
    // A POST goes through a form page: loading it, then its submission on its way.
    enum class Post { None, FormPage, Submitting };

    // GObject calls plain functions, so the handlers are static and get the engine as the last
    // argument, given when they were connected. The destructor disconnects them before the engine
    // goes.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

    bool decideNavigation(WebKitNavigationPolicyDecision* decision);
    void installScripts(const std::string& admittedUrl);
    // Only the link watcher: the page scripts go.
    void resetScripts();
    void abandonForm();
    void sendKey(guint keyval, const std::string& text);
    // The page's picture as WebKit renders it (the offscreen window's own surface does not
    // hold the page).
    void takeSnapshot();
    void showPicture(ImagePtr picture);

    GLibPump::Use pump_;  // first: outlives everything below
    // Not owned. While it is null, events are dropped and navigations are refused, except for the
    // form page of a POST.
    WebEngineClient* client_ = nullptr;
    GtkWidget* window_ = nullptr;
    // The engine holds a reference of its own besides the window's; destroyOffscreenView drops it.
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    // Shared by the snapshots and script evaluations, and cancelled once, in the destructor.
    // Cookie calls do not use it, so they run to their end even when the engine goes.
    GCancellable* cancellable_ = nullptr;
    // Given to the script of the external object and to readPagePrompt, which needs it to tell
    // that object's calls from the page's own prompts.
    std::string channel_ = randomToken();
    // The top document's link watcher reports each link it follows in its own document, on
    // a channel of its own, just before WebKit asks for it.
    std::string linkChannel_ = randomToken();
    std::optional<std::string> followedLink_;  // reported and not yet asked for
    // WebKit does not say which frame a navigation is for. A navigation is known to be the
    // top frame's when the view started it (kept until WebKit asks for it), when the top
    // document followed it, or when it redirects one of those while on its way.
    std::optional<std::string> ownLoad_;
    // Set once the client admits a navigation known to be the top frame's; cleared when a load
    // commits, finishes or fails.
    bool topOnItsWay_ = false;
    std::string topOnItsWayUrl_;  // the latest admitted address of that navigation
    PageScripts scripts_;
    // Counts only while admitted_ is true.
    std::string admittedUrl_;  // the navigation whose document gets the page scripts
    bool admitted_ = false;
    // Whole pixels, at least 1 each way. The start value matches the size the constructor asks
    // for, so setSize can skip a size that is already set.
    Size size_{1, 1};

    // FormPage from loadRequest until the form page has loaded, Submitting until its POST is asked
    // for, then None. While it is not None, isLoading() is true and url() gives the POST's
    // address.
    Post post_ = Post::None;
    // The caller's request, handed to the client in place of the one WebKit makes from the form.
    WebRequest postRequest_;
    bool formAbandoned_ = false;  // a submission already on its way is refused
    bool failed_ = false;         // the finish that follows a failure is not reported
    bool snapshotting_ = false;
    bool changedMeanwhile_ = false;
    bool pointerDown_ = false;

    // Asynchronous replies keep a weak reference to it, which expires with the engine; the
    // destructor also sets it to false at its start, while the members still exist.
    // decideNavigation keeps a strong copy, so it can read the flag after the client has ended the
    // engine.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    foundation::OwnerToken token_;
};

WebKitEngine::WebKitEngine() {
    content_ = webkit_user_content_manager_new();
    // Before the view is made, so that its first document already has the link watcher.
    resetScripts();
    // Made through g_object_new because the context and the content manager are both fixed at
    // construction and have to be given together.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared().context, "user-content-manager",
                                         content_, nullptr));
    // A new widget's reference is floating. Sinking it makes it the engine's; otherwise the
    // container would take it over, and the unref at the end would be one too many.
    g_object_ref_sink(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    cancellable_ = g_cancellable_new();

    window_ = gtk_offscreen_window_new();
    gtk_widget_set_size_request(GTK_WIDGET(view_), 1, 1);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
    // Showing realizes the view, which gives it the GdkWindow that pointer() and sendKey() need.
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    GLibPump::kick();
}

WebKitEngine::~WebKitEngine() {
    *alive_ = false;
    // From here a callback finds no client and a false flag, so nothing reaches the client during
    // the teardown.
    client_ = nullptr;
    // The cancelled calls still answer later, through GLib's loop. They then find the flag expired
    // and only free what they hold.
    g_cancellable_cancel(cancellable_);
    // Before the load is stopped: stopping can emit load-failed, which would call back into an
    // engine that is being destroyed.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    webkit_web_view_stop_loading(view_);
    destroyOffscreenView(window_, view_);
    g_object_unref(content_);
    g_object_unref(cancellable_);
    // Takes its Use while pump_ still holds one. The other way round, the count of users could
    // fall to zero and stop the pump before WebKit has finished.
    keepPumpingForTeardown();
    GLibPump::kick();
}

void WebKitEngine::setSize(Size size) {
    // Fractions are cut and anything below 1 is raised to 1: 300.9 by 0 becomes 300 by 1.
    const int width = std::max(1, static_cast<int>(size.width));
    const int height = std::max(1, static_cast<int>(size.height));
    if (width == static_cast<int>(size_.width) && height == static_cast<int>(size_.height)) return;
    size_ = Size{static_cast<double>(width), static_cast<double>(height)};
    // The request is the view's least size and the resize sets the window around it, so both
    // follow the new size.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    GLibPump::kick();
}

void WebKitEngine::setPageScripts(const PageScripts& scripts) {
    scripts_ = scripts;
    // The scripts are injected when a document starts, so one that is already loaded keeps what it
    // had. Without an admitted navigation they are only stored, for decideNavigation to install
    // later.
    if (admitted_) installScripts(admittedUrl_);
}

// The scripts run only in a document of the admitted navigation's origin, as the page's
// own URL parser reads both; so a redirect elsewhere, or a decision taken for another
// frame meanwhile, never hands them to another origin.
void WebKitEngine::installScripts(const std::string& admittedUrl) {
    // The content manager adds to what it has, so the old scripts go first; otherwise they would
    // run twice. This also puts the link watcher back, even when there are no page scripts.
    resetScripts();
    if (scripts_.empty()) return;
    std::string body;
    // First, so that the user scripts below can already use the external object.
    if (!scripts_.externalMethods.empty()) body += externalObjectScript(scripts_.externalMethods, channel_);
    // A function for each script keeps its declarations out of the page's globals. The newline
    // before the closing brace ends a line comment on the script's last line, and the leading
    // semicolon parts the function from the code before it.
    for (const std::string& script : scripts_.userScripts) body += "\n;(function(){\n" + script + "\n})();\n";
    // Checked in the document itself, where the final address is known: admitted for https on one
    // host, the scripts do nothing after a redirect to http or to another host. An address without
    // an origin of its own, such as about:blank, reads as 'null' and gets none. One that does not
    // parse ends the function early.
    const std::string guarded = "(function(){var admitted;try{admitted=new URL(" + javaScriptStringLiteral(admittedUrl) +
                                ").origin;}catch(e){return;}if(admitted==='null'||location.origin!==admitted)return;\n" +
                                body + "\n})();";
    // Injected into the page's own world, so the page can see the external object. No address
    // lists are given, since the guard above decides.
    WebKitUserScript* script = webkit_user_script_new(guarded.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

// In a world of its own, out of the page's reach, in the top frame only: a click that
// follows a link in the top document (a web page's link only when it targets that
// document) is reported, synchronously, before its navigation is asked for. A frame's
// document has no watcher, so its links are never reported as the top document's.
void WebKitEngine::resetScripts() {
    // Takes the link watcher away too, so it is added again below on every call.
    webkit_user_content_manager_remove_all_scripts(content_);
    // The path runs from the clicked node outwards, so a click on an image inside a link finds the
    // link, and the first one with an address ends the search. The capture phase hears the click
    // before handlers further in can stop it. A mailto link is reported whatever its target; an
    // https link that targets "_blank" is not.
    const std::string watcher =
        "addEventListener('click',function(e){var p=e.composedPath?e.composedPath():[];"
        "for(var i=0;i<p.length;i++){var n=p[i];"
        "if(n&&(n.localName==='a'||n.localName==='area')&&n.href){"
        "if(!/^(https?|about|data|blob):/i.test(n.href)||!n.target||/^_(self|top|parent)$/i.test(n.target))prompt(" +
        javaScriptStringLiteral(linkChannel_) + ",n.href);return;}}},true);";
    WebKitUserScript* script =
        webkit_user_script_new_for_world(watcher.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "links", nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    // The content manager keeps its own reference.
    webkit_user_script_unref(script);
}

void WebKitEngine::abandonForm() {
    // The script that submits has already been started, so its POST may still be asked for. The
    // flag makes decideNavigation refuse it. A form page that is still loading needs none, as it
    // has not been submitted.
    if (post_ == Post::Submitting) formAbandoned_ = true;
    post_ = Post::None;
}

void WebKitEngine::loadRequest(const WebRequest& request) {
    abandonForm();
    if (request.method == "POST") {
        // WebKit's request object takes no body from here, so a POST goes through a form page.
        // That limits it to http and https addresses and to bodies that formFields can read.
        const std::optional<foundation::Url> target = foundation::Url::parse(request.url);
        const auto fields = formFields(request.body);
        if (!target || !fields || (target->scheme != "http" && target->scheme != "https")) {
            // Posted rather than called here, so the client does not hear of the failure from
            // inside its own call. It may have been unset by then, hence the test.
            foundation::RunLoop::main().post(token_, [this] {
                if (client_) client_->engineDidFail(WebError{"WebView", -1, "the POST cannot be loaded"});
            });
            return;
        }
        post_ = Post::FormPage;
        postRequest_ = request;
        // Gives the form page the target's own origin, so the submission is not a cross-origin
        // one. The port is written only when the address named it.
        const std::string base = target->scheme + "://" + target->host +
                                 (target->explicitPort ? ":" + std::to_string(target->port) : "") + "/";
        webkit_web_view_load_html(view_, formPage(request.url, *fields).c_str(), base.c_str());
    } else {
        // Noted before the load starts, so that decideNavigation can tell this navigation from
        // those of the page's frames.
        ownLoad_ = request.url;
        WebKitURIRequest* uri = webkit_uri_request_new(request.url.c_str());
        webkit_web_view_load_request(view_, uri);
        g_object_unref(uri);
    }
    GLibPump::kick();
}

void WebKitEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    abandonForm();
    // Without a base WebKit loads the text as about:blank, and that is the address
    // decideNavigation is asked about.
    ownLoad_ = baseURL.empty() ? std::string("about:blank") : baseURL;
    webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    GLibPump::kick();
}

void WebKitEngine::stopLoading() {
    // Read first, because abandonForm() sets post_ back to None.
    const bool submitting = post_ == Post::Submitting;
    abandonForm();
    webkit_web_view_stop_loading(view_);
    if (submitting) {
        // The form page had finished: no load of WebKit's is left to fail.
        foundation::RunLoop::main().post(token_, [this] {
            if (client_) client_->engineDidFail(WebError{"WebKitNetworkError", kWebErrorCancelled, "Load request cancelled"});
        });
    }
    GLibPump::kick();
}

void WebKitEngine::reload() {
    abandonForm();
    // After abandonForm(): until then url() would give the address of a POST under way, not that
    // of the page to be reloaded.
    ownLoad_ = url();
    webkit_web_view_reload(view_);
    GLibPump::kick();
}

// Between the end of the form page and the start of its submission WebKit has no load, yet the
// POST is still under way.
bool WebKitEngine::isLoading() const { return post_ != Post::None || webkit_web_view_is_loading(view_); }

std::string WebKitEngine::url() const {
    // The form page has only the target's root as its address; callers see that of the POST they
    // asked for.
    if (post_ != Post::None) return postRequest_.url;
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

// Returns whether the navigation may go on. What is known about the frame is gathered first, then
// the engine's own form page and its submission are dealt with, and only what is left reaches the
// client. The client's answer also decides which scripts are installed.
bool WebKitEngine::decideNavigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(uriRequest);
    const gchar* method = webkit_uri_request_get_http_method(uriRequest);
    WebRequest request{.url = uri ? uri : "", .method = method ? method : "GET"};
    WebNavigationType type = navigationType(webkit_navigation_action_get_navigation_type(action));
    // A report holds for the next navigation only.
    const std::optional<std::string> followed = std::exchange(followedLink_, std::nullopt);
    // The wider of two answers: it holds for a web address in any frame and is passed to the
    // client beside the request. knownTop is the strict one and goes into request.topFrame. A
    // frame that loads a web page gives true here and false there.
    const bool topFrame = isWebPageAddress(request.url) || (followed && *followed == request.url);
    const bool topRedirect = webkit_navigation_action_is_redirect(action) && topOnItsWay_;
    bool knownTop = (followed && *followed == request.url) || topRedirect;
    // Kept until its address comes by, so a frame's navigation in between does not use it up. Then
    // it is cleared, so a later navigation to the same address is not taken for the view's own.
    if (ownLoad_ && sameAddress(*ownLoad_, request.url)) {
        ownLoad_.reset();
        knownTop = true;
    }

    // Every navigation other than a POST is taken for the form page while that page is loading.
    if (post_ == Post::FormPage && request.method != "POST") {
        // the form page itself: no page scripts in it, and nothing for the view to decide
        admitted_ = false;
        resetScripts();
        return true;
    }
    // The form's submission. With post_ back at None, the load events that follow reach the
    // client. It is shown the request it made, as a navigation the view started, not WebKit's form
    // submission.
    if (request.method == "POST" && post_ != Post::None) {
        post_ = Post::None;
        request = postRequest_;
        type = WebNavigationType::Other;
        knownTop = true;
    } else if (request.method == "POST" && formAbandoned_) {
        // Refused once: with the flag cleared, the page's own later forms are put to the client
        // again.
        formAbandoned_ = false;
        return false;
    }
    if (!client_) return false;
    request.topFrame = knownTop;
    if (topRedirect) request.redirectedFrom = topOnItsWayUrl_;
    // The client may destroy this engine during the call. The copy keeps the flag readable, and no
    // member may be touched until it has been tested.
    const std::shared_ptr<bool> alive = alive_;
    bool scripts = false;
    const bool start = client_->engineShouldStart(request, type, topFrame, scripts);
    if (!*alive) return false;  // the view went meanwhile
    if (!start) return false;
    // Only after the client agrees. The address moves on with each redirect: from A to B to C, the
    // request for B names A as its source and the request for C names B.
    if (knownTop) {
        topOnItsWay_ = true;
        topOnItsWayUrl_ = request.url;
    }
    admitted_ = scripts;
    admittedUrl_ = scripts ? request.url : std::string();
    // Done before the decision is given, so the scripts are in place when the new document starts.
    if (scripts) {
        installScripts(request.url);
    } else {
        resetScripts();
    }
    return true;
}

// TRUE tells WebKit that the decision is taken here, so each branch has to use or ignore it.
gboolean WebKitEngine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);  // no other windows
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);  // never a download
        }
        return TRUE;
    }
    g_object_ref(decision);  // the view's delegate may end this engine meanwhile
    // The engine may be gone after this call, so what follows uses only the decision and the
    // static kick.
    if (self->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    g_object_unref(decision);
    GLibPump::kick();
    return TRUE;
}

void WebKitEngine::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    // The form page's events are kept from the client, for which the POST begins when the
    // submission starts.
    if (self->post_ == Post::FormPage) {
        if (event == WEBKIT_LOAD_FINISHED) {
            // Set before the script runs, so the POST it causes finds the state it expects. The
            // script's result is not asked for.
            self->post_ = Post::Submitting;
            webkit_web_view_evaluate_javascript(self->view_, "document.forms[0].submit();", -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
        }
        return;
    }
    // A committed load has its final address, so a redirect after this belongs to another
    // navigation.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) self->topOnItsWay_ = false;
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self->failed_ = false;
        if (self->client_) self->client_->engineDidStart();
        break;
    case WEBKIT_LOAD_FINISHED:
        // WebKit finishes a failed load as well, and the client has already been told of the
        // failure.
        if (self->failed_) {
            self->failed_ = false;
            break;
        }
        // Before the client's call, after which nothing of the engine is used here.
        self->takeSnapshot();
        if (self->client_) self->client_->engineDidFinish();
        break;
    default: break;
    }
}

gboolean WebKitEngine::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    // Ends the POST with its form page. The finish that follows is then not taken for a form ready
    // to be submitted, and the client gets the failure as that of its request.
    if (self->post_ == Post::FormPage) self->post_ = Post::None;
    self->failed_ = true;
    self->topOnItsWay_ = false;
    WebError failure{g_quark_to_string(error->domain), error->code, error->message ? error->message : ""};
    // The client tests for kWebErrorCancelled, so WebKit's own number is replaced; other codes are
    // passed on with their domain.
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        failure.code = kWebErrorCancelled;
    }
    if (self->client_) self->client_->engineDidFail(failure);
    return TRUE;  // no error page
}

gboolean WebKitEngine::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    // TRUE keeps WebKit from showing a dialog of its own. Alerts just return, and a confirm left
    // unanswered counts as refused.
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return TRUE;
    // The injected scripts reach the engine through prompt() because it holds the script until
    // this handler returns. A link is therefore noted before its navigation begins, and an
    // external call can return its answer as the prompt's text.
    const PagePrompt prompt =
        readPagePrompt(webkit_script_dialog_get_message(dialog), webkit_script_dialog_prompt_get_default_text(dialog),
                       self->linkChannel_, self->channel_, self->scripts_.externalMethods);
    switch (prompt.kind) {
    case PagePrompt::Kind::FollowedLink: self->followedLink_ = prompt.link; break;
    case PagePrompt::Kind::ExternalCall:
        if (self->client_) {
            const std::optional<std::string> answer =
                self->client_->engineExternalCall(prompt.method, prompt.arguments);
            if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
        }
        break;
    case PagePrompt::Kind::None: break;
    }
    return TRUE;
}

void WebKitEngine::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    // No submission can follow now, and isLoading() would otherwise stay true.
    self->post_ = Post::None;
    if (self->client_) self->client_->engineDidFail(WebError{"WebView", -1, "the web process ended"});
}

gboolean WebKitEngine::onDamage(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WebKitEngine*>(data)->takeSnapshot();
    // FALSE lets GTK go on with its own handling of the event.
    return FALSE;
}

// One snapshot at a time; a change of the page meanwhile asks for one more when it is done.
void WebKitEngine::takeSnapshot() {
    // However many changes come during one snapshot, they lead to a single further one: five
    // damages ask for one more picture, not five.
    if (snapshotting_) {
        changedMeanwhile_ = true;
        return;
    }
    snapshotting_ = true;
    // Cleared at the start, so only changes after this request count as missed by it.
    changedMeanwhile_ = false;
    struct Pending {
        std::weak_ptr<bool> alive;
        WebKitEngine* engine;
    };
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes over what was allocated for the call, so it is freed on every path, with the
            // engine alive or not.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            const auto alive = pending->alive.lock();
            if (alive && *alive) {
                WebKitEngine* engine = pending->engine;
                if (surface) {
                    // The surface's own pixel size, not the size asked for. A surface that is not
                    // an image reports 0, and imageOf then gives null.
                    engine->showPicture(imageOf(surface, cairo_image_surface_get_width(surface),
                                                cairo_image_surface_get_height(surface)));
                }
                // Also without a surface: left set after a failure, the flag would hold back every
                // later snapshot.
                engine->snapshotting_ = false;
                if (engine->changedMeanwhile_) engine->takeSnapshot();
            }
            // The finish call hands the surface over, so it is released here even when the engine
            // has gone.
            if (surface) cairo_surface_destroy(surface);
        },
        new Pending{alive_, this});
    GLibPump::kick();
}

void WebKitEngine::showPicture(ImagePtr picture) {
    if (picture && client_) client_->engineDisplayChanged(std::move(picture));
}

// `done` gets a text or a failure. Strings, numbers and booleans come as plain text, so "a"
// arrives without quotes; other values come as JSON, an array as [1,2] and null as "null". For
// undefined the text is nullopt and the failure is empty. Once the engine is gone, `done` is not
// called.
void WebKitEngine::evaluateJavaScript(const std::string& script, ScriptResult done) {
    struct Pending {
        std::weak_ptr<bool> alive;
        ScriptResult done;
    };
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<std::string> text;
            std::string failure;
            if (error) {
                failure = error->message ? error->message : "script failed";
                g_error_free(error);
            } else if (value && !jsc_value_is_undefined(value)) {
                gchar* converted = (jsc_value_is_string(value) || jsc_value_is_number(value) ||
                                    jsc_value_is_boolean(value))
                                       ? jsc_value_to_string(value)
                                       : jsc_value_to_json(value, 0);
                // A value that has no JSON form, such as a function, gives an empty text and not
                // nullopt.
                text = converted ? converted : "";
                g_free(converted);
            }
            if (value) g_object_unref(value);
            const auto alive = pending->alive.lock();
            if (alive && *alive && pending->done) pending->done(text, failure);
        },
        new Pending{alive_, std::move(done)});
    GLibPump::kick();
}

// Makes GDK events and hands them straight to the widget, without the display's own pointer. Press
// and release are each preceded by a motion to the same point, so the page knows where the pointer
// is.
void WebKitEngine::pointer(PointerPhase phase, Point at) {
    GtkWidget* widget = GTK_WIDGET(view_);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    auto send = [&](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        gdk_event_set_device(event, device);
        if (type == GDK_MOTION_NOTIFY) {
            // The event owns a reference to its window, which gdk_event_free drops; without the
            // extra one the view's own would be lost.
            event->motion.window = GDK_WINDOW(g_object_ref(window));
            event->motion.send_event = TRUE;
            event->motion.time = GDK_CURRENT_TIME;
            event->motion.x = event->motion.x_root = at.x;
            event->motion.y = event->motion.y_root = at.y;
            // GDK's state tells which buttons were held before the event. The motion ahead of a
            // press therefore shows none, and the one ahead of a release still shows the first
            // button, like the end of a drag.
            event->motion.state = pointerDown_ ? GDK_BUTTON1_MASK : 0;
        } else {
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.send_event = TRUE;
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = event->button.x_root = at.x;
            event->button.y = event->button.y_root = at.y;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        }
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    };
    switch (phase) {
    case PointerPhase::Down:
        send(GDK_MOTION_NOTIFY);
        send(GDK_BUTTON_PRESS);
        pointerDown_ = true;
        break;
    case PointerPhase::Move: send(GDK_MOTION_NOTIFY); break;
    case PointerPhase::Up:
        send(GDK_MOTION_NOTIFY);
        send(GDK_BUTTON_RELEASE);
        pointerDown_ = false;
        break;
    }
    GLibPump::kick();
}

void WebKitEngine::sendKey(guint keyval, const std::string& text) {
    GtkWidget* widget = GTK_WIDGET(view_);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    // The first key that the layout has for this value. A character that no key produces keeps
    // code 0 and is carried by its key value and text alone.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), keyval, &keys,
                                          &count) &&
        count > 0) {
        code = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    // Press and release both carry the same value, code and text, as one full stroke.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = code;
        // A copy of its own, because gdk_event_free frees it.
        event->key.string = g_strdup(text.c_str());
        event->key.length = static_cast<gint>(text.size());
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
}

void WebKitEngine::insertText(const std::string& text) {
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t start = offset;
        // Moves offset past the character. For a two-byte character at 0 it becomes 2, and those
        // two bytes are the text sent with the key.
        const char32_t c = foundation::decodeUtf8At(text, offset);
        // A line break is sent as the Return key with a carriage return, so "a\nb" makes three
        // strokes.
        if (c == '\n') {
            sendKey(GDK_KEY_Return, "\r");
        } else {
            sendKey(gdk_unicode_to_keyval(static_cast<guint32>(c)), text.substr(start, offset - start));
        }
    }
    GLibPump::kick();
}

void WebKitEngine::deleteBackward() {
    sendKey(GDK_KEY_BackSpace, "\b");
    GLibPump::kick();
}

// --- Cookies -----------------------------------------------------------------------------

struct CookieCall {
    // Allocated for each call and passed through the cookie manager as a plain pointer. The
    // callback takes ownership first, so it is freed even when the engine has gone.
    std::weak_ptr<bool> alive;
    std::function<void(GList*)> done;  // gets the cookies (or null); frees nothing
};

void WebKitEngine::setCookie(const WebCookie& cookie, std::function<void()> done) {
    // An age of -1 makes a session cookie, one without an expiry date.
    SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                       cookie.path.c_str(), -1);
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    webkit_cookie_manager_add_cookie(
        shared().cookies, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
            // The error is not asked for, so `done` means that the call has ended, not that the
            // cookie was stored.
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            const auto alive = call->alive.lock();
            if (alive && *alive && call->done) call->done(nullptr);
        },
        new CookieCall{alive_, [done = std::move(done)](GList*) {
                           if (done) done();
                       }});
    soup_cookie_free(soup);
    GLibPump::kick();
}

WebCookie cookieOf(SoupCookie* soup) {
    return WebCookie{soup_cookie_get_name(soup),  soup_cookie_get_value(soup),       soup_cookie_get_domain(soup),
                     soup_cookie_get_path(soup),  soup_cookie_get_secure(soup) != 0, soup_cookie_get_http_only(soup) != 0};
}

void WebKitEngine::cookies(const std::string& url, CookiesResult done) {
    webkit_cookie_manager_get_cookies(
        shared().cookies, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
            // Null on failure as well as for no cookies; both reach the caller as an empty vector.
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            const auto alive = call->alive.lock();
            if (alive && *alive && call->done) call->done(list);
            // After `done`, which has copied what it needs. The list is freed here even when
            // nobody is left to receive it.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        new CookieCall{alive_, [done = std::move(done)](GList* list) {
                           std::vector<WebCookie> found;
                           for (GList* item = list; item; item = item->next) {
                               found.push_back(cookieOf(static_cast<SoupCookie*>(item->data)));
                           }
                           if (done) done(std::move(found));
                       }});
    GLibPump::kick();
}

void WebKitEngine::deleteCookies(const std::string& url, std::function<void()> done) {
    // The cookies for the URL, then each deleted; `done` after the last.
    cookies(url, [this, done = std::move(done)](std::vector<WebCookie> found) {
        // Shared by the callbacks of all the deletions: with three cookies it goes from 3 to 2, 1
        // and 0, and the callback that reaches 0 calls `done`.
        auto remaining = std::make_shared<size_t>(found.size());
        // With nothing to delete no callback would come, so `done` is called here.
        if (found.empty()) {
            if (done) done();
            return;
        }
        for (const WebCookie& cookie : found) {
            SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                               cookie.path.c_str(), -1);
            webkit_cookie_manager_delete_cookie(
                shared().cookies, soup, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
                    // A failed deletion is counted like the others; otherwise `done` would wait
                    // for ever.
                    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                    const auto alive = call->alive.lock();
                    if (alive && *alive && call->done) call->done(nullptr);
                },
                new CookieCall{alive_, [remaining, done](GList*) {
                                   if (--*remaining == 0 && done) done();
                               }});
            soup_cookie_free(soup);
        }
        GLibPump::kick();
    });
}

}  // namespace

}  // namespace ui

// The module's entry: a new engine, or null when GTK cannot start.
extern "C" ui::WebEngine* lumora_webkit_make_engine() noexcept {
    // The function is noexcept, so an exception that left it would end the process. It is turned
    // into null here, which callers already have to expect.
    try {
        // The first call starts GTK and makes the shared context; it has to come before the
        // constructor, which uses that context.
        if (!ui::shared().ready) return nullptr;
        return new ui::WebKitEngine();
    } catch (...) {
        std::fprintf(stderr, "WebView: the WebKit engine could not be made\n");
        return nullptr;
    }
}
