// The WebKit engine against the simulated service's sites: loads in the view's order with
// the page's picture in the view, scripts, a POST through the form page, cookies, and a
// stopped load.
#include "ChildProcesses.h"
#include "WebKitTestSupport.h"

#include "tests/support/CountedReleases.h"
#include "tests/support/RefusingPort.h"
#include "platform/ui/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using webtest::WebKitTest;
using webtest::waitUntil;

// The navigation type as the decimal number that closes each expected "should" record, so a whole
// record can be compared as one string.
std::string other() { return std::to_string(static_cast<int>(ui::WebNavigationType::Other)); }

// The web processes of this process.
int webProcesses() { return webtest::childProcessesNamed("WebKitWebProcess"); }

// A closed view's web process ends, the last view's too: WebKit's teardown runs to its end.
TEST_F(WebKitTest, TheWebProcessEndsWithItsView) {
    web->loadRequest({.url = root("main") + "page.html"});
    ASSERT_TRUE(waitForFinish());
    // Exactly one process here proves that the count sees the view's web process; without it, the
    // zero expected below could also mean that the name was never matched.
    ASSERT_EQ(webProcesses(), 1);
    web->setDelegate(nullptr);
    web->removeFromSuperview();
    web.reset();
    EXPECT_TRUE(waitUntil([] { return webProcesses() == 0; }, 10)) << webProcesses() << " web processes stay";
}

// Counts the hand-backs of freed memory while it lives.
using lumora::testing::CountedReleases;

// A closed view's teardown ends by handing the freed memory back; the shared context keeps
// the cookies its pages set, for the next view.
TEST_F(WebKitTest, AClosedViewsMemoryGoesBackAndTheSitesCookiesStay) {
    CountedReleases releases;
    const std::string site = root("backpack");
    web->loadRequest({.url = site + "cookie?name=bag&value=kept"});
    ASSERT_TRUE(waitForFinish());
    // The predicate is never true, so this simply waits out its 0.1 seconds. Releases still due
    // from the load land before the baseline is taken and cannot pass for the teardown's.
    waitUntil([] { return false; }, 0.1);
    const int whileOpen = releases.count;
    web->setDelegate(nullptr);
    web->removeFromSuperview();
    web.reset();
    waitUntil([] { return false; }, 0.5);
    driver->advance(5.0);  // the teardown's time on the driver's clock
    EXPECT_GT(releases.count, whileOpen) << "nothing went back after the view closed";

    // The second view reports to the same delegate, whose count of finishes carries on; hence the
    // wait for finish 2 below.
    web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
    window->addSubview(web);
    web->setDelegate(&delegate);
    web->loadRequest({.url = site + "page.html"});
    ASSERT_TRUE(waitForFinish(2));
    const auto sent = requests("backpack", "page.html");
    ASSERT_FALSE(sent.empty());
    // The cookie entry is null when a request carried none. Its dump is then the text "null", so a
    // lost cookie fails the search instead of throwing.
    EXPECT_NE(sent.back()["cookie"].dump().find("bag=kept"), std::string::npos) << sent.back()["cookie"];
}

TEST_F(WebKitTest, AGetLoadsInOrderAndThePageIsDrawnInTheView) {
    // %23 is an escaped '#'. Written plainly it would begin the URL's fragment, and the colour
    // would never be sent to the service.
    const std::string url = root("main") + "page.html?title=Hello&color=%23ff0000";
    web->loadRequest({.url = url});
    ASSERT_TRUE(waitForFinish()) << ::testing::PrintToString(delegate.calls);
    // The whole list is compared, so a repeated question, a second start or a stray failure breaks
    // the test as surely as a missing call.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should GET " + url + " " + other(), "start", "finish"}));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->url(), url);

    // Finishing a load does not mean its picture has arrived, so the pixel is polled, with a null
    // check for the time before the first picture. Pixels read as alpha, red, green, blue:
    // 0xFFFF0000 is opaque red. The point lies well below the heading, on bare background.
    ASSERT_TRUE(waitUntil([&] { return web->picture() && web->picture()->pixel(160, 400) == 0xFFFF0000u; }, 10))
        << "the page's red never reached the view";
    // The check above read the view's own picture; this one reads what the host composes from it.
    ui::ImagePtr shown = driver->host().render();
    EXPECT_EQ(shown->pixel(160, 400), 0xFFFF0000u);
    EXPECT_NE(shown->pixel(20, 20), 0xFFFF0000u) << "the heading is drawn too";
    driver->snapshot("webview-red-page");

    // A change the page makes by itself reaches the view too (no new load).
    EXPECT_EQ(evaluate("document.body.style.background = '#0000ff'; document.title"), "Hello");
    EXPECT_TRUE(waitUntil([&] { return web->picture()->pixel(160, 400) == 0xFF0000FFu; }, 10));
    // Three kinds of answer: an object comes back as compact JSON, undefined as a fixed marker,
    // and a thrown error as text holding "(error)".
    EXPECT_EQ(evaluate("({a: [1, 'x']})"), R"({"a":[1,"x"]})");
    EXPECT_EQ(evaluate("undefined"), "(undefined)");
    EXPECT_NE(evaluate("throw new Error('broken')").find("(error)"), std::string::npos);
}

TEST_F(WebKitTest, APostGoesOutThroughTheFormPageWithItsFieldsAndCookies) {
    bool set = false;
    const std::string host = foundation::Url::parse(root("main"))->host;
    // Setting a cookie completes later, through the callback. Posting before that could send the
    // request without the session cookie.
    web->setCookie({.name = "session", .value = "s1", .domain = host, .path = "/"}, [&] { set = true; });
    ASSERT_TRUE(waitUntil([&] { return set; }));

    const std::string target = root("main") + "form?from=query";
    // The name decodes to 小明 '</script>: the plus is a space, %27 a quote. Quote and closing tag
    // would break a form page that pasted values in unescaped. The other fields cover an empty
    // value and a literal plus, %2B.
    const std::string body = "a=1&name=%E5%B0%8F%E6%98%8E+%27%3C%2Fscript%3E&empty=&plus=1%2B1";
    web->loadRequest({.url = target, .method = "POST", .body = body});
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(web->url(), target);
    ASSERT_TRUE(waitForFinish()) << ::testing::PrintToString(delegate.calls);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should POST " + target + " " + other(), "start", "finish"}))
        << "the form page is not the caller's business";
    EXPECT_EQ(delegate.asked[0].body, body);

    const auto posted = requests("main", "form");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["method"], "POST");
    // The target's own query must arrive apart from the posted fields, neither dropped nor merged
    // into them.
    EXPECT_EQ(posted[0]["query"], nlohmann::json::parse(R"([["from","query"]])"));
    EXPECT_EQ(posted[0]["form"], nlohmann::json::parse(R"([["a","1"],["name","小明 '</script>"],["empty",""],["plus","1+1"]])"));
    EXPECT_EQ(posted[0]["formCharset"], "utf-8");
    EXPECT_EQ(posted[0]["cookie"], "session=s1");
    EXPECT_EQ(evaluate("document.body.innerText"), "POST\na=1\nname=小明 '</script>\nempty=\nplus=1+1");

    // A body the form page cannot carry fails without loading anything.
    delegate.calls.clear();
    // The byte FF never occurs in valid UTF-8, so this value has no text to put in a field. The
    // single "fail -1" expected below also means that the delegate is not asked about the load.
    web->loadRequest({.url = target, .method = "POST", .body = "bad=%FF"});
    ASSERT_TRUE(waitUntil([&] { return !delegate.calls.empty(); }));
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"fail -1"}));
}

TEST_F(WebKitTest, CookiesThePageSetsCanBeReadAndDeletedForItsAddress) {
    const std::string site = root("backpack");
    web->loadRequest({.url = site + "cookie?name=bag&value=full"});
    ASSERT_TRUE(waitForFinish());
    std::vector<ui::WebCookie> found;
    bool read = false;
    // The address asked about is not the page that set the cookie, but it lies under the cookie's
    // path, /backpack/, and so matches.
    web->cookies(site + "page.html", [&](std::vector<ui::WebCookie> cookies) {
        found = std::move(cookies);
        read = true;
    });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    const auto bag = std::find_if(found.begin(), found.end(), [](const ui::WebCookie& c) { return c.name == "bag"; });
    ASSERT_NE(bag, found.end());
    EXPECT_EQ(bag->value, "full");
    EXPECT_EQ(bag->path, "/backpack/");

    bool deleted = false;
    web->deleteCookies(site + "page.html", [&] { deleted = true; });
    ASSERT_TRUE(waitUntil([&] { return deleted; }));
    // The service's record of this second request is the proof of deletion: a surviving cookie
    // would have been sent along as bag=full.
    web->loadRequest({.url = site + "cookie?name=other&value=1"});
    ASSERT_TRUE(waitForFinish(2));
    const auto sent = requests("backpack", "cookie");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1]["cookie"].is_null()) << sent[1]["cookie"];
}

TEST_F(WebKitTest, StoppingASlowLoadFailsItAsCancelledAndNothingFinishes) {
    ASSERT_TRUE(service().post("/web/script", {{"route", "main/page.html"}, {"fault", "stall"}}).ok);
    web->loadRequest({.url = root("main") + "page.html"});
    // Once the service has recorded the request, the load is truly in flight and held by the
    // stall, so the stop cannot come before anything was sent.
    ASSERT_TRUE(waitUntil([&] { return !requests("main", "page.html").empty(); }, 10));
    ASSERT_TRUE(web->isLoading());
    web->stopLoading();
    ASSERT_TRUE(waitUntil([&] { return !delegate.errors.empty(); }, 10)) << ::testing::PrintToString(delegate.calls);
    waitUntil([] { return false; }, 0.3);  // a finish would come now
    service().post("/web/release");
    EXPECT_EQ(delegate.calls.back(), "fail -999");
    EXPECT_EQ(delegate.finished, 0);
    EXPECT_EQ(delegate.errors[0].code, ui::kWebErrorCancelled);
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebKitTest, AFailedLoadShowsNoErrorPage) {
    const std::string page = root("outside") + "page.html?title=Before";
    web->loadRequest({.url = page});
    ASSERT_TRUE(waitForFinish());
    // Kept in scope to the end of the test, so the port goes on refusing while the load is tried.
    const lumora::testing::RefusingPort closed;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/page.html";
    web->loadRequest({.url = refused});
    ASSERT_TRUE(waitUntil([&] { return !delegate.errors.empty(); }, 15)) << ::testing::PrintToString(delegate.calls);
    waitUntil([] { return false; }, 0.3);
    EXPECT_NE(delegate.errors[0].code, ui::kWebErrorCancelled);
    // The one finish belongs to the first page; an error page loaded in its place could add a
    // second.
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(evaluate("document.title"), "Before") << "WebKit's error page replaced the page";
}

}  // namespace
