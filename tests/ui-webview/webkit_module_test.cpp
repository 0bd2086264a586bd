// The WebKit engine is a module that the first web view on WebKit loads: nothing of WebKit
// or GTK is mapped before it, and a program that links only the web view's library can load
// it. Without a display, or without the module, every load fails as ("WebView", -1) and
// scripts and cookie calls still get their answers; the process carries on.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/webview/WebView.h"

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using foundation::RunLoop;

// Whether a file whose path contains `part` is mapped into this process.
bool mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

struct Failures : ui::WebViewDelegate {
    std::vector<ui::WebError> errors;
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebError& error) override { errors.push_back(error); }
};

// What every call of a view without WebKit comes to; empty when each answered as it must.
std::string failuresOfAViewWithoutWebKit() {
    RunLoop::main().bindToCurrentThread();
    Failures delegate;
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
    web->setDelegate(&delegate);
    web->loadRequest({.url = "http://127.0.0.1:9/page"});
    web->loadHTMLString("<p>hello</p>", "http://127.0.0.1:9/");
    bool scriptAnswered = false;
    std::string scriptError;
    web->evaluateJavaScript("1+1", [&](std::optional<std::string> value, std::string error) {
        scriptAnswered = !value;
        scriptError = error;
    });
    bool cookiesAnswered = false;
    web->cookies("http://127.0.0.1:9/", [&](std::vector<ui::WebCookie> found) { cookiesAnswered = found.empty(); });
    webtest::waitUntil([&] { return delegate.errors.size() == 2 && scriptAnswered && cookiesAnswered; }, 10);
    web->setDelegate(nullptr);
    web.reset();

    std::string wrong;
    if (delegate.errors.size() != 2) wrong += "failed loads: " + std::to_string(delegate.errors.size()) + "; ";
    for (const ui::WebError& error : delegate.errors) {
        if (error.domain != "WebView" || error.code != -1) {
            wrong += "failure " + error.domain + " " + std::to_string(error.code) + "; ";
        }
    }
    if (!scriptAnswered || scriptError.empty()) wrong += "the script got no error; ";
    if (!cookiesAnswered) wrong += "the cookies got no answer; ";
    return wrong;
}

TEST(WebKitModuleTest, LoadedByTheFirstWebViewOnly) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("LUMORA_WEBKIT_MODULE");
    for (const char* library : {"liblumora_webkit", "libwebkit2gtk", "libgtk-3"}) {
        EXPECT_FALSE(mapped(library)) << library << " is loaded before any web view";
    }
    EXPECT_EQ(failuresOfAViewWithoutWebKit(), "") << "(no display)";
    EXPECT_TRUE(mapped("liblumora_webkit"));
    EXPECT_TRUE(mapped("libwebkit2gtk"));
}

TEST(WebKitModuleTest, WithoutItsModuleEveryLoadFailsAndTheProcessGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing loaded yet
    EXPECT_EXIT(
        {
            ::setenv("LUMORA_WEBKIT_MODULE", "/nonexistent/liblumora_webkit.so", 1);
            const std::string wrong = failuresOfAViewWithoutWebKit();
            std::fprintf(stderr, "wrong: [%s]\n", wrong.c_str());
            std::exit(wrong.empty() && !mapped("libwebkit2gtk") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "WebKit module could not be loaded: /nonexistent/liblumora_webkit.so.*wrong: \\[\\]");
}

}  // namespace
