// The WebKit engine's page scripts and navigations against the simulated service's sites:
// window.external only in documents of admitted origins (links, redirects and reloads
// included), values read back verbatim, custom-scheme links decided by the view (those of
// the top document only), and taps and keys on a page field.
#include "WebKitTestSupport.h"

#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using webtest::WebKitTest;
using webtest::waitUntil;

std::string link(const std::string& url) { return "&link=" + foundation::percentEscape(url, foundation::PercentEscapeSet::Component); }

// The middle of link i of the sites' pages, in the view.
ui::Point linkCenter(int index) { return ui::Point{160, 85.0 + 60 * index}; }

class WebKitBridgeTest : public WebKitTest {
protected:
    void SetUp() override {
        WebKitTest::SetUp();
        delegate.admit = [](const ui::WebRequest& request) {
            return foundation::Url::sameOrigin(request.url, root("main")) ||
                   foundation::Url::sameOrigin(request.url, root("backpack"));
        };
    }
};

TEST_F(WebKitBridgeTest, ExternalReachesAdmittedSitesVerbatimAndNoOtherDocument) {
    const std::string tricky = "1001,p'w\\\"</script><script>x()</script>\u2028\u2029名";
    web->setExternalMethods({{"GetUserInfo", tricky}, {"Ask", std::nullopt}});
    web->setUserScripts({"window.userScriptRan = true;"});
    const std::string outside = root("outside") + "page.html?call=GetUserInfo&call=Ask";
    const std::string start = root("main") + "page.html?call=GetUserInfo&call=Ask&call=GetRoomID" + link(outside) +
                              "&frame=" + foundation::percentEscape(outside, foundation::PercentEscapeSet::Component) +
                              link(root("main") + "redirect?to=" +
                                   foundation::percentEscape(outside, foundation::PercentEscapeSet::Component));
    const nlohmann::json none = {{"GetUserInfo", nullptr}, {"Ask", nullptr}};
    const nlohmann::json given = {{"GetUserInfo", tricky}, {"Ask", "asked Ask"}, {"GetRoomID", nullptr}};

    // The admitted site: fixed values as written, the other method asks the view.
    web->loadRequest({.url = start});
    nlohmann::json report = this->report("main", 1);
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["results"], given);
    EXPECT_EQ(report["errors"], nlohmann::json::object());
    EXPECT_EQ(delegate.externalCalls, (std::vector<std::string>{"Ask[]"}));
    EXPECT_EQ(evaluate("window.userScriptRan === true"), "true");
    // nor in its frame of another origin
    report = this->report("outside", 1);
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["results"], none);

    // A link to another origin: nothing of the bridge there.
    ASSERT_TRUE(waitForFinish());
    driver->tap(linkCenter(0));
    report = this->report("outside", 2);
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["results"], none);
    EXPECT_EQ(evaluate("typeof window.userScriptRan"), "undefined");
    EXPECT_EQ(delegate.externalCalls.size(), 1u);
    EXPECT_EQ(delegate.asked.back().url, outside);

    // Back on the site, then a redirect from it to the other origin.
    web->loadRequest({.url = start});
    ASSERT_EQ(this->report("main", 2)["results"], given);
    ASSERT_TRUE(waitForFinish(3));
    driver->tap(linkCenter(1));
    report = this->report("outside", 4);  // the frame's, then the redirect's
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["results"], none);

    // The start page reloaded has the bridge again.
    web->loadRequest({.url = start});
    ASSERT_EQ(this->report("main", 3)["results"], given);
    ASSERT_TRUE(waitForFinish(5));
    web->reload();
    ASSERT_EQ(this->report("main", 4)["results"], given);
    const std::string reloaded = "should GET " + start + " " + std::to_string(static_cast<int>(ui::WebNavigationType::Reload));
    EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), reloaded), delegate.calls.end())
        << ::testing::PrintToString(delegate.calls);
    EXPECT_EQ(delegate.externalCalls.size(), 4u);
    // every document of the other origin, frames included, had nothing
    ASSERT_FALSE(this->report("outside", 6).is_null());
    for (const auto& entry : requests("outside", "report")) {
        EXPECT_EQ(nlohmann::json::parse(entry.value("body", ""))["results"], none);
    }
}

TEST_F(WebKitBridgeTest, CustomSchemeLinksAreTheViewsToDecide) {
    delegate.allow = [](const ui::WebRequest& request) {
        return !foundation::containsCaseInsensitive(request.url.substr(0, 16), "enterChatRoom://") &&
               request.url.rfind("enter://", 0) != 0;
    };
    web->loadRequest({.url = root("main") + "page.html?" + link("enterChatRoom://12,x").substr(1) +
                             link("enter://RechargeCenter") + link("unknown-scheme://x")});
    ASSERT_TRUE(waitForFinish());
    ASSERT_EQ(evaluate("window.marker = 7"), "7");

    struct Case {
        int link;
        const char* arrives;  // the scheme comes lower-cased, the rest as written
        bool fails;
    };
    const Case cases[] = {
        {0, "enterchatroom://12,x", false},
        {1, "enter://RechargeCenter", false},
        {2, "unknown-scheme://x", true},  // allowed, but WebKit cannot show it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrives);
        const size_t before = delegate.asked.size();
        const size_t errors = delegate.errors.size();
        driver->tap(linkCenter(c.link));
        ASSERT_TRUE(waitUntil([&] { return delegate.asked.size() > before; }, 10));
        EXPECT_EQ(delegate.asked.back().url, c.arrives);
        // The question's own record: a failing link's "fail" may already follow it.
        const auto question = std::find_if(delegate.calls.rbegin(), delegate.calls.rend(),
                                           [](const std::string& call) { return call.rfind("should ", 0) == 0; });
        ASSERT_NE(question, delegate.calls.rend());
        EXPECT_EQ(question->back(), '0' + static_cast<int>(ui::WebNavigationType::LinkClicked));
        if (c.fails) {
            EXPECT_TRUE(waitUntil([&] { return delegate.errors.size() > errors; }, 10));
        }
        waitUntil([] { return false; }, 0.2);
        EXPECT_EQ(delegate.errors.size(), errors + (c.fails ? 1 : 0));
        EXPECT_EQ(evaluate("window.marker"), "7") << "the page was replaced";
    }
    EXPECT_EQ(delegate.finished, 1);
}

// A tap on an app link inside a frame of another origin never reaches the view's
// delegate; the top document's own link, tapped next, does.
TEST_F(WebKitBridgeTest, AppLinksOfAFrameAreRefusedUnasked) {
    const ui::Point frameLink{160, 448};  // in link 0 of the frame at the bottom of the page
    for (const std::string inFrame : {"enterChatRoom://5,x", "enter://RechargeCenter"}) {
        SCOPED_TRACE(inFrame);
        delegate.asked.clear();
        const std::string framed = root("outside") + "page.html?" + link(inFrame).substr(1);
        const int finished = delegate.finished;
        web->loadRequest({.url = root("main") + "page.html?" + link("enterChatRoom://12,x").substr(1) + "&frame=" +
                                 foundation::percentEscape(framed, foundation::PercentEscapeSet::Component)});
        ASSERT_TRUE(waitForFinish(finished + 1));
        driver->tap(frameLink);
        driver->tap(linkCenter(0));
        ASSERT_TRUE(waitUntil([&] { return !delegate.asked.empty() && delegate.asked.back().url == "enterchatroom://12,x"; }, 10));
        for (const ui::WebRequest& request : delegate.asked) {
            EXPECT_TRUE(request.url.rfind("http", 0) == 0 || request.url == "enterchatroom://12,x") << request.url;
        }
    }
}

// Which navigations the view knows to be the top frame's own: its loads and their
// redirects, and links the top document follows; never a frame's, nor one a script sets.
TEST_F(WebKitBridgeTest, OnlyTheTopFramesOwnNavigationsAreMarkedAsSuch) {
    const ui::Point frameLink{160, 448};  // in link 0 of the frame at the bottom of the page
    const std::string inFrame = root("outside") + "page.html?title=inframe";
    const std::string framed = root("outside") + "page.html?" + link(inFrame).substr(1);
    const std::string topLink = root("main") + "page.html?title=toplink";
    const std::string page = root("main") + "page.html?" + link(topLink).substr(1) + "&frame=" +
                             foundation::percentEscape(framed, foundation::PercentEscapeSet::Component);
    const auto topFrameOf = [&](const std::string& url) -> std::string {
        for (const ui::WebRequest& request : delegate.asked)
            if (request.url == url) return request.topFrame ? "top" : "frame";
        return "not asked";
    };

    const std::string redirected = root("main") + "redirect?to=" +
                                   foundation::percentEscape(page, foundation::PercentEscapeSet::Component);
    web->loadRequest({.url = redirected});
    ASSERT_TRUE(waitForFinish());
    ASSERT_TRUE(waitUntil([&] { return topFrameOf(framed) != "not asked"; }, 10));
    EXPECT_EQ(topFrameOf(redirected), "top") << "the view's load";
    EXPECT_EQ(topFrameOf(page), "top") << "its redirect";
    EXPECT_EQ(topFrameOf(framed), "frame") << "the frame's page";

    driver->tap(frameLink);
    ASSERT_TRUE(waitUntil([&] { return topFrameOf(inFrame) != "not asked"; }, 10));
    EXPECT_EQ(topFrameOf(inFrame), "frame") << "a link in the frame";

    const std::string scripted = root("main") + "page.html?title=scripted";
    const int finished = delegate.finished;
    EXPECT_EQ(evaluate("location.href = '" + scripted + "'; 1"), "1");
    ASSERT_TRUE(waitForFinish(finished + 1));
    EXPECT_EQ(topFrameOf(scripted), "frame") << "a script's: the view cannot place it";

    web->loadRequest({.url = page});
    ASSERT_TRUE(waitForFinish(finished + 2));
    delegate.asked.clear();
    driver->tap(linkCenter(0));
    ASSERT_TRUE(waitUntil([&] { return topFrameOf(topLink) != "not asked"; }, 10));
    EXPECT_EQ(topFrameOf(topLink), "top") << "a link the top document followed";
}

TEST_F(WebKitBridgeTest, TapsAndKeysReachAPageField) {
    web->loadRequest({.url = root("main") + "page.html?field=1"});
    ASSERT_TRUE(waitForFinish());
    driver->tap(ui::Point{160, 30});
    ASSERT_TRUE(waitUntil([&] { return evaluate("document.activeElement.id") == "field"; }, 10));
    driver->typeText("abx");
    driver->deleteBackward();
    driver->typeText("c名");
    EXPECT_TRUE(waitUntil([&] { return evaluate("document.getElementById('field').value") == "abc名"; }, 10))
        << evaluate("document.getElementById('field').value");
}

}  // namespace
