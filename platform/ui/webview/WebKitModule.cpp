// The program's side of the WebKit module: loading it on the first engine, and the engine
// that stands in when there is no WebKit (no module, or no display).
#include "platform/ui/webview/WebKitEngine.h"

#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/webview/PageScript.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern const char kLumoraWebKitModulePath[];

namespace ui {

namespace {

// Answers every load, script and cookie call through the main run loop, never inside the call
// itself, so a caller sees its callback arrive later, as with a real engine. Sizes, page scripts
// and input are dropped.
class UnavailableEngine final : public WebEngine {
public:
    explicit UnavailableEngine(std::string reason) : reason_(std::move(reason)) {}

    void setClient(WebEngineClient* client) override { client_ = client; }
    void setSize(Size) override {}
    void setPageScripts(const PageScripts&) override {}
    // The client hears only the failure: it is not asked about the navigation and gets no
    // did-start before it.
    void loadRequest(const WebRequest&) override { failLater(); }
    void loadHTMLString(const std::string&, const std::string&) override { failLater(); }
    void stopLoading() override {}
    void reload() override {}
    bool isLoading() const override { return false; }
    std::string url() const override { return {}; }
    void evaluateJavaScript(const std::string&, ScriptResult done) override {
        // An empty callback posts nothing, since calling an empty std::function would throw.
        if (done) foundation::RunLoop::main().post(token_, [done] { done(std::nullopt, "no web engine"); });
    }
    void pointer(PointerPhase, Point) override {}
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    void setCookie(const WebCookie&, std::function<void()> done) override { later(std::move(done)); }
    void cookies(const std::string&, CookiesResult done) override {
        if (done) foundation::RunLoop::main().post(token_, [done] { done({}); });
    }
    void deleteCookies(const std::string&, std::function<void()> done) override { later(std::move(done)); }

private:
    void later(std::function<void()> done) {
        if (done) foundation::RunLoop::main().post(token_, std::move(done));
    }
    void failLater() {
        // The task uses this, so it is posted under token_, which belongs to the engine. client_
        // is read when the task runs, not when it is posted, because the view clears it as it
        // goes.
        foundation::RunLoop::main().post(token_, [this] {
            if (client_) client_->engineDidFail(WebError{"WebView", -1, reason_});
        });
    }
    WebEngineClient* client_ = nullptr;
    std::string reason_;
    // Declared last, so it is destroyed before the members a posted task reads.
    foundation::OwnerToken token_;
};

using MakeEngine = decltype(&lumora_webkit_make_engine);

// What the module calls in the program. Their addresses here keep the code that defines
// them in every program that can load the module, whatever else the program uses.
struct ModuleNeeds {
    foundation::RunLoop& (*mainLoop)();
    // Passed as a member function pointer with its signature written out, so the match stays exact
    // even if post has overloads.
    void (foundation::RunLoop::*post)(const foundation::OwnerToken&, foundation::RunLoop::Task);
    decltype(&foundation::json::parse) parseJson;
    decltype(&foundation::json::write) writeJson;
    decltype(&foundation::json::member) member;
    decltype(&foundation::isValidUtf8) isValidUtf8;
    decltype(&foundation::decodeUtf8At) decodeUtf8At;
    decltype(&foundation::percentDecodeBytes) percentDecodeBytes;
    decltype(&foundation::Url::parse) parseUrl;
    decltype(&Image::fromSurface) imageFromSurface;
    decltype(&javaScriptStringLiteral) stringLiteral;
    decltype(&externalObjectScript) externalObject;
    decltype(&isWebPageAddress) isWebPage;
    decltype(&readPagePrompt) readPrompt;
    decltype(&foundation::FreedMemory::release) releaseFreedMemory;
};
// Nothing in the program reads this table, so without the attribute the compiler could drop it and
// the references with it. The initialisers go by position and must keep the order of the fields
// above.
[[gnu::used]] const ModuleNeeds kModuleNeeds{
    &foundation::RunLoop::main, &foundation::RunLoop::post, &foundation::json::parse, &foundation::json::write,
    &foundation::json::member, &foundation::isValidUtf8, &foundation::decodeUtf8At, &foundation::percentDecodeBytes,
    &foundation::Url::parse, &Image::fromSurface, &javaScriptStringLiteral, &externalObjectScript, &isWebPageAddress,
    &readPagePrompt, &foundation::FreedMemory::release,
};

// Loaded once, on the first engine; null when the module cannot be loaded.
MakeEngine moduleEntry() {
    // The static keeps a null result too: a failed load is printed once and not tried again, and a
    // later change of the environment variable has no effect.
    static const MakeEngine entry = []() -> MakeEngine {
        const char* chosen = std::getenv("LUMORA_WEBKIT_MODULE");
        // A variable that is set but empty counts as unset.
        const std::string path = chosen && *chosen ? chosen : kLumoraWebKitModulePath;
        // RTLD_NOW resolves the module's functions here, so an undefined one fails the load with a
        // message instead of stopping the program at its first call. RTLD_LOCAL keeps the module's
        // symbols out of the lookups of libraries loaded later.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "WebView: the WebKit module could not be loaded: %s\n", ::dlerror());
            return nullptr;
        }
        // The entry is declared extern "C", so its plain name is the one to look up.
        auto* found = reinterpret_cast<MakeEngine>(::dlsym(module, "lumora_webkit_make_engine"));
        if (!found) {
            std::fprintf(stderr, "WebView: the WebKit module %s has no entry: %s\n", path.c_str(), ::dlerror());
            return nullptr;
        }
        return found;  // the module stays loaded until the process ends
    }();
    return entry;
}

}  // namespace

// Never returns null, which lets the view use its engine unchecked. Only the module's entry is
// remembered: when the entry gives null, the next web view calls it again.
std::unique_ptr<WebEngine> makeWebKitEngine() {
    const MakeEngine entry = moduleEntry();
    if (!entry) return std::make_unique<UnavailableEngine>("no web engine (the WebKit module is missing)");
    if (WebEngine* engine = entry()) return std::unique_ptr<WebEngine>(engine);
    return std::make_unique<UnavailableEngine>("no web engine (no display)");
}

}  // namespace ui
