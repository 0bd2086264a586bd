// A web view on the real engine (WebKitGTK on the shared Xvfb) with the simulated
// service's sites, for the engine's own tests.
#pragma once

#include "platform/foundation/Url.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/webview/WebView.h"
#include "tests/support/PeerService.h"
#include "tests/support/TestDisplay.h"

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webtest {

// Keeps the view's calls, one line each, and decides as it is told.
class RecordingDelegate : public ui::WebViewDelegate {
public:
    // Loads, finishes and failures share this list, so tests can check their order; script
    // questions are not logged, and external calls go to their own list.
    std::vector<std::string> calls;
    std::vector<ui::WebRequest> asked;
    std::vector<ui::WebError> errors;
    std::vector<std::string> externalCalls;
    // By default each load is allowed and, below, script installation is refused; a test assigns
    // its own function to decide otherwise.
    std::function<bool(const ui::WebRequest&)> allow = [](const ui::WebRequest&) { return true; };
    std::function<bool(const ui::WebRequest&)> admit = [](const ui::WebRequest&) { return false; };
    // Counts up over the delegate's whole life and is not reset between loads.
    int finished = 0;

    bool webViewShouldStartLoadWithRequest(ui::WebView&, const ui::WebRequest& request,
                                           ui::WebNavigationType type) override {
        // The request is kept before the decision, so refused loads are recorded too.
        asked.push_back(request);
        calls.push_back("should " + request.method + " " + request.url + " " + std::to_string(static_cast<int>(type)));
        return allow(request);
    }
    bool webViewShouldInstallScripts(ui::WebView&, const ui::WebRequest& request) override { return admit(request); }
    void webViewDidStartLoad(ui::WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(ui::WebView&) override {
        calls.push_back("finish");
        ++finished;
    }
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebError& error) override {
        calls.push_back("fail " + std::to_string(error.code));
        errors.push_back(error);
    }
    // Always answers, and the answer names the method, so a page can be checked for having
    // received it: method "f" with arguments "[1]" is logged as "f[1]" and answered with "asked
    // f".
    std::optional<std::string> webViewExternalCall(ui::WebView&, const std::string& method,
                                                   const std::string& arguments) override {
        externalCalls.push_back(method + arguments);
        return "asked " + method;
    }
};

class WebKitTest : public ::testing::Test {
protected:
    // One service is started for the whole suite, and SetUp resets it before each test.
    static void SetUpTestSuite() { service_ = new lumora::testing::PeerService(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, which is why it
        // checks `web` first.
        ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
        ASSERT_TRUE(service_->started()) << service_->error();
        ASSERT_TRUE(service_->reset().ok);
        // Set before the view is made, so that it gets the real engine and not a substitute set
        // earlier in the process.
        ui::WebView::setEngineFactory({});
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        driver = std::make_unique<ui::TestDriver>(window);
        web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
        window->addSubview(web);
        web->setDelegate(&delegate);
    }

    void TearDown() override {
        if (web) {
            // The delegate is taken off first, so closing the page reports nothing to it; then the
            // window's hold on the view and the fixture's own are both dropped.
            web->setDelegate(nullptr);
            web->removeFromSuperview();
            web.reset();
        }
        waitUntil([] { return false; }, 0.05);  // WebKit lets the page go
    }

    // "http://127.0.0.1:<port>/<site>/"
    static std::string root(const std::string& site) {
        return service_->addresses()["web"][0]["roots"][site].get<std::string>();
    }
    static lumora::testing::PeerService& service() { return *service_; }

    // The requests the service received for <site>/<path>, in order.
    static std::vector<nlohmann::json> requests(const std::string& site, const std::string& path) {
        std::vector<nlohmann::json> found;
        for (const auto& entry : service_->received("web")) {
            // `value` with a default lets entries that lack a key be passed over instead of
            // throwing.
            if (entry.value("kind", "") == "request" && entry.value("role", "") == site &&
                entry.value("path", "") == path) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // Waits (real time, the main loop running) for the n-th report of a site's page; the
    // report's JSON, or null.
    static nlohmann::json report(const std::string& site, size_t n = 1, double seconds = 10) {
        std::vector<nlohmann::json> got;
        int polls = 0;
        waitUntil(
            [&] {
                // Only every 20th poll asks the service; the others return at once and leave the
                // loop free to run the page.
                if (++polls % 20 != 0) return false;  // the control channel every 20 ms or so
                got = requests(site, "report");
                return got.size() >= n;
            },
            seconds);
        // `n` counts from 1, so n = 2 returns `got[1]`. Too few reports when the time is up gives
        // null.
        if (got.size() < n) return nullptr;
        // Parsing with exceptions off turns a malformed body into a discarded value, which is not
        // the same as the null of a timeout.
        return nlohmann::json::parse(got[n - 1].value("body", ""), nullptr, false);
    }

    // The page's answer to a script (its error text when it failed).
    std::string evaluate(const std::string& script) {
        std::optional<std::string> value;
        std::string error;
        bool done = false;
        web->evaluateJavaScript(script, [&](std::optional<std::string> v, std::string e) {
            value = std::move(v);
            error = std::move(e);
            done = true;
        });
        if (!waitUntil([&] { return done; }, 10)) return "(no answer)";
        // A value wins over an error. With neither, the script gave no result, and the text in
        // brackets keeps that apart from a real answer.
        return value ? *value : error.empty() ? "(undefined)" : "(error) " + error;
    }

    // `count` is the total since the test began, not the number of new loads: after one finished
    // page, waiting for the next takes a count of 2.
    bool waitForFinish(int count = 1, double seconds = 15) {
        return waitUntil([&] { return delegate.finished >= count; }, seconds);
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    RecordingDelegate delegate;
    std::shared_ptr<ui::WebView> web;

private:
    // Being `inline`, it is defined here in the header, and the test files that include it share
    // one pointer.
    static inline lumora::testing::PeerService* service_ = nullptr;
};

}  // namespace webtest
