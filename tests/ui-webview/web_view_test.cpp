// The web view with the recording engine that screen tests use: the delegate's decisions
// and load calls, page scripts per navigation, window.external calls, stops, touches,
// keys, pictures and cookies. No page is fetched.
#include "platform/ui/Canvas.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/webview/RecordingWebEngine.h"
#include "platform/ui/webview/WebView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using foundation::RunLoop;
using namespace ui;

// Keeps every call in order, one line each.
class Delegate : public WebViewDelegate {
public:
    // One line per call, in the order heard: "should METHOD url type", "start", "finish" or "fail
    // code". Tests compare the whole list, so a missing, extra or reordered call shows up.
    std::vector<std::string> calls;
    // The requests in full, the body included, which the lines in `calls` leave out.
    std::vector<WebRequest> asked;
    std::vector<std::string> refuse;  // URLs refused
    std::string admitOrigin;          // navigations starting with it get the page scripts
    // The method's name with the arguments' JSON straight after it, as in Ask["a",1].
    std::vector<std::string> externalCalls;
    // Run as the last step of the finish call, after the line is recorded, so it may drop the
    // view: nothing here touches the view afterwards.
    std::function<void()> onFinish;

    // Recorded before the answer is worked out, so refused navigations are listed too. A refusal
    // needs the exact URL, not a prefix.
    bool webViewShouldStartLoadWithRequest(WebView&, const WebRequest& request, WebNavigationType type) override {
        asked.push_back(request);
        calls.push_back("should " + request.method + " " + request.url + " " + std::to_string(static_cast<int>(type)));
        return std::find(refuse.begin(), refuse.end(), request.url) == refuse.end();
    }
    bool webViewShouldInstallScripts(WebView&, const WebRequest& request) override {
        return !admitOrigin.empty() && request.url.rfind(admitOrigin, 0) == 0;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override {
        calls.push_back("finish");
        if (onFinish) onFinish();
    }
    void webViewDidFailLoadWithError(WebView&, const WebError& error) override {
        calls.push_back("fail " + std::to_string(error.code));
    }
    // "Nothing" stands for a delegate that has no answer; other names get a text that tells which
    // call was answered.
    std::optional<std::string> webViewExternalCall(WebView&, const std::string& method,
                                                   const std::string& arguments) override {
        externalCalls.push_back(method + arguments);
        if (method == "Nothing") return std::nullopt;
        return "answer to " + method;
    }
};

// The navigation types as the numbers that end the "should" lines.
constexpr int kOther = static_cast<int>(WebNavigationType::Other);
constexpr int kLink = static_cast<int>(WebNavigationType::LinkClicked);
constexpr int kReload = static_cast<int>(WebNavigationType::Reload);

class WebViewTest : public ::testing::Test {
protected:
    // The recording engine is installed before the view is made, so that the view gets one;
    // newest() is then read straight away, while it is this view's page.
    void SetUp() override {
        RecordingWebEngine::install();
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        driver = std::make_unique<TestDriver>(window);
        web = std::make_shared<WebView>(Rect(0, 64, 320, 416));
        window->addSubview(web);
        web->setDelegate(&delegate);
        page = RecordingWebEngine::newest();
        ASSERT_NE(page, nullptr);
    }
    // The delegate is cleared by hand because `window` is declared before `delegate` and so
    // destroyed after it, and the window may still hold the view. `web` is null when a test has
    // dropped the view itself.
    void TearDown() override {
        if (web) web->setDelegate(nullptr);
        WebView::setEngineFactory({});
    }
    // Questions to the delegate after loadRequest() or reload(), and the answers about cookies,
    // arrive only when the loop runs.
    void runPosted() { RunLoop::main().runUntilIdle(); }

    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    Delegate delegate;
    std::shared_ptr<WebView> web;
    // Borrowed, not owned: it belongs to the view's engine and is of no use once the view is gone.
    RecordingWebEngine* page = nullptr;
};

// isLoading() turns true within loadRequest(), before the delegate has been asked; the question
// comes with the loop's next run.
TEST_F(WebViewTest, ALoadIsDecidedLaterThenStartsAndFinishes) {
    web->loadRequest({.url = "http://site/a", .method = "POST", .body = "k=v"});
    EXPECT_TRUE(delegate.calls.empty()) << "the decision comes from the engine, not from loadRequest";
    EXPECT_TRUE(web->isLoading());
    runPosted();
    ASSERT_TRUE(page->finishLoad());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should POST http://site/a " + std::to_string(kOther),
                                                         "start", "finish"}));
    EXPECT_EQ(page->requests(), (std::vector<WebRequest>{{"http://site/a", "POST", "k=v"}}));
    EXPECT_EQ(delegate.asked.back().body, "k=v");
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->url(), "http://site/a");
    EXPECT_EQ(page->size(), (Size{320, 416}));
}

TEST_F(WebViewTest, ARefusedNavigationNeitherStartsNorReplacesThePage) {
    web->loadRequest({.url = "http://site/a"});
    runPosted();
    page->finishLoad();
    delegate.calls.clear();
    delegate.refuse = {"enterchatroom://12,x"};
    // navigate() asks at once, without a run of the loop, and counts as a clicked link unless told
    // otherwise, hence kLink below.
    EXPECT_FALSE(page->navigate({.url = "enterchatroom://12,x"}));
    EXPECT_FALSE(page->startLoad());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should GET enterchatroom://12,x " + std::to_string(kLink)}));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->url(), "http://site/a");

    // loadRequest() has already marked the view as loading when the refusal comes, so the refusal
    // has to take that back.
    delegate.refuse = {"http://site/b"};
    web->loadRequest({.url = "http://site/b"});
    runPosted();
    EXPECT_FALSE(web->isLoading()) << "a refused load leaves nothing loading";
}

// In the top frame an app's own scheme reaches the delegate. In a subframe only http, https,
// about, data and blob do, in upper or lower case; the rest are turned down without a question.
TEST_F(WebViewTest, AnAppLinkIsAskedOnlyWhenTheTopDocumentFollowedIt) {
    web->loadRequest({.url = "http://site/a"});
    runPosted();
    page->finishLoad();
    const struct {
        const char* url;
        bool topFrame;
        bool asked;
    } cases[] = {
        {"enterchatroom://5,x", true, true},
        {"enterchatroom://5,x", false, false},
        {"enter://RechargeCenter", false, false},
        {"unknown-scheme://x", false, false},
        {"http://other/frame", false, true},
        {"HTTPS://other/frame", false, true},
        {"about:blank", false, true},
        {"data:text/html,x", false, true},
        {"blob:http://other/1", false, true},
        {"no scheme", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        delegate.asked.clear();
        // The delegate refuses nothing here, so navigate() returns true exactly when it was asked.
        EXPECT_EQ(page->navigate({.url = c.url}, WebNavigationType::LinkClicked, c.topFrame), c.asked);
        EXPECT_EQ(delegate.asked.size(), c.asked ? 1u : 0u);
    }
    EXPECT_EQ(web->url(), "http://site/a");
}

TEST_F(WebViewTest, StopsAndNewerLoadsFailTheLoadInProgressAsCancelled) {
    web->stopLoading();  // nothing loading: nothing heard
    runPosted();
    EXPECT_TRUE(delegate.calls.empty());

    web->loadRequest({.url = "http://site/slow"});
    runPosted();
    page->startLoad();
    web->stopLoading();
    EXPECT_FALSE(web->isLoading());
    runPosted();
    EXPECT_FALSE(page->finishLoad()) << "a stopped load cannot finish";

    web->loadRequest({.url = "http://site/one"});
    runPosted();
    page->startLoad();
    web->loadRequest({.url = "http://site/two"});
    runPosted();
    page->finishLoad();
    // The question about "two" comes before the failure of "one": the running load is cancelled
    // only after its successor has been admitted, and its failure is heard before the new start.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{
                                  "should GET http://site/slow " + std::to_string(kOther), "start", "fail -999",
                                  "should GET http://site/one " + std::to_string(kOther), "start",
                                  "should GET http://site/two " + std::to_string(kOther), "fail -999", "start",
                                  "finish"}));
    EXPECT_EQ(page->stopCount(), 2);
}

TEST_F(WebViewTest, PageScriptsGoOnlyToDocumentsOfAdmittedNavigations) {
    delegate.admitOrigin = "http://main/";
    web->setExternalMethods({{"GetUserInfo", "1001,x"}, {"Ask", std::nullopt}});
    web->setUserScripts({"window.flag = 1;"});

    struct Step {
        const char* url;
        bool reload;
        bool scripts;
    };
    // The steps build on each other: the outside page between two admitted ones shows that scripts
    // do not linger, and the reload acts on the page of the step before it.
    const Step steps[] = {
        {"http://main/start", false, true},
        {"http://outside/page", false, false},
        {"http://main/start", false, true},
        {"", true, true},  // the start page reloaded gets them again
        {"http://main.evil/x", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.url);
        if (step.reload) {
            web->reload();
            runPosted();
            // The load has not started yet, so the question is still the last line, and its type
            // must be Reload.
            EXPECT_EQ(delegate.calls[delegate.calls.size() - 1].substr(0, 6), "should");
            EXPECT_NE(delegate.calls.back().find(" " + std::to_string(kReload)), std::string::npos);
        } else {
            ASSERT_TRUE(page->navigate({.url = step.url}));
        }
        page->finishLoad();
        EXPECT_EQ(page->documentHasExternalMethod("GetUserInfo"), step.scripts);
        EXPECT_EQ(page->documentScripts().userScripts.size(), step.scripts ? 1u : 0u);
        EXPECT_EQ(page->callExternal("GetUserInfo"), step.scripts ? std::optional<std::string>("1001,x") : std::nullopt);
    }
    EXPECT_TRUE(delegate.externalCalls.empty()) << "fixed values never reach the delegate";
}

TEST_F(WebViewTest, ExternalCallsWithoutAValueAskTheDelegate) {
    delegate.admitOrigin = "http://main/";
    web->setExternalMethods({{"Ask", std::nullopt}, {"Nothing", std::nullopt}});
    page->navigate({.url = "http://main/p"});
    page->finishLoad();
    // The arguments are passed on as JSON text, "[]" when none are given. "Missing" is not in the
    // list of methods, so it gets no answer and the delegate does not hear of it.
    EXPECT_EQ(page->callExternal("Ask", R"(["a",1])"), "answer to Ask");
    EXPECT_EQ(page->callExternal("Nothing"), std::nullopt);
    EXPECT_EQ(page->callExternal("Missing"), std::nullopt);
    EXPECT_EQ(delegate.externalCalls, (std::vector<std::string>{R"(Ask["a",1])", "Nothing[]"}));

    web->setDelegate(nullptr);
    EXPECT_EQ(page->callExternal("Ask"), std::nullopt) << "no delegate, no answer";
}

TEST_F(WebViewTest, ADelegateMayDropTheViewWhenTheLoadFinishes) {
    web->loadRequest({.url = "http://site/a"});
    runPosted();
    // Both the window's and the test's references go while finishLoad() is still running, so the
    // engine and the view must not use themselves after this callback.
    delegate.onFinish = [this] {
        web->removeFromSuperview();
        web.reset();
    };
    page->finishLoad();
    EXPECT_EQ(web, nullptr);
    EXPECT_EQ(RecordingWebEngine::newest(), nullptr);
    // Work still posted for the dropped view must run out harmlessly.
    runPosted();
}

TEST_F(WebViewTest, TapsReachThePageAsPointerEventsAndKeysFollow) {
    // The view starts at y 64, so window point (100, 164) is (100, 100) to the page. The tap also
    // makes the view first responder, which the keys below rely on.
    driver->tap(Point{100, 164});  // 100 below the view's top
    ASSERT_EQ(page->pointerEvents().size(), 2u);
    EXPECT_EQ(page->pointerEvents()[0], (std::pair<PointerPhase, Point>{PointerPhase::Down, Point{100, 100}}));
    EXPECT_EQ(page->pointerEvents()[1], (std::pair<PointerPhase, Point>{PointerPhase::Up, Point{100, 100}}));
    EXPECT_TRUE(web->isFirstResponder());
    EXPECT_TRUE(driver->typeText("ab"));
    EXPECT_TRUE(driver->deleteBackward());
    EXPECT_TRUE(driver->pressReturn());
    EXPECT_EQ(page->typedText(), "ab\b\n");
}

TEST_F(WebViewTest, ThePagesPictureIsDrawnInTheView) {
    Canvas red(Size{320, 416});
    red.setFillColor(Color::redColor());
    red.fillRect(Rect(0, 0, 320, 416));
    page->showPicture(red.makeImage());
    ImagePtr shown = driver->host().render();
    // The view covers y 64 to 480: row 300 lies inside it and shows opaque red, row 30 lies above
    // it.
    EXPECT_EQ(shown->pixel(160, 300), 0xFFFF0000u);
    EXPECT_NE(shown->pixel(160, 30), 0xFFFF0000u) << "only inside the view";
}

// Name, domain and path together identify a cookie, so the second "host" replaces the first, while
// the same name under another path would be a separate one.
TEST_F(WebViewTest, CookiesAreKeptPerDomainAndPath) {
    web->setCookie({.name = "host", .value = "1", .domain = "main.example", .path = "/"});
    web->setCookie({.name = "domain", .value = "2", .domain = ".main.example", .path = "/"});
    web->setCookie({.name = "site", .value = "3", .domain = "main.example", .path = "/site"});
    web->setCookie({.name = "host", .value = "4", .domain = "main.example", .path = "/"});  // replaces
    struct Case {
        const char* url;
        std::vector<std::string> names;
    };
    // A leading dot lets subdomains match, but only at a dot, so evilmain.example gets nothing.
    // Path /site covers /site/page and not /sitex. "host" comes last because replacing it moved it
    // to the end.
    const Case cases[] = {
        {"http://main.example/", {"domain", "host"}},
        {"http://main.example/site/page", {"domain", "site", "host"}},
        {"http://main.example/sitex", {"domain", "host"}},
        {"http://www.main.example/", {"domain"}},
        {"http://evilmain.example/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::string> names;
        web->cookies(c.url, [&](std::vector<WebCookie> found) {
            for (const WebCookie& cookie : found) names.push_back(cookie.name + "=" + cookie.value);
        });
        runPosted();
        std::vector<std::string> want;
        for (const std::string& name : c.names) want.push_back(name + "=" + (name == "host" ? "4" : name == "domain" ? "2" : "3"));
        EXPECT_EQ(names, want);
    }
    bool deleted = false;
    // Deletes what that URL would be sent, here only the ".main.example" cookie; the two kept for
    // main.example itself stay.
    web->deleteCookies("http://www.main.example/", [&] { deleted = true; });
    runPosted();
    EXPECT_TRUE(deleted);
    std::vector<WebCookie> left;
    web->cookies("http://main.example/site/", [&](std::vector<WebCookie> found) { left = found; });
    runPosted();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name, "site");
    EXPECT_EQ(left[1].name, "host");
}

// With no display and no recording engine, a load fails with -1 without the delegate being asked
// first, and a script's callback still runs, with an error text.
TEST(WebViewWithoutDisplayTest, EveryLoadFailsAndScriptsAnswerWithAnError) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    WebView::setEngineFactory({});
    // This test has no fixture, so it sets up the loop itself before making the view.
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().useVirtualClock(true);
    Delegate delegate;
    WebView web(Rect(0, 0, 320, 416));
    web.setDelegate(&delegate);
    web.loadRequest({.url = "http://site/a"});
    std::string error;
    web.evaluateJavaScript("1", [&](std::optional<std::string>, std::string e) { error = e; });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"fail -1"}));
    EXPECT_FALSE(error.empty());
    web.setDelegate(nullptr);
}

}  // namespace
