// The in-app web page over the recording web engine, with the real managers and the
// simulated service: the start address and its language, the one loading cover, cookies
// of the start page, the bridge for documents of the service's sites only (member, guest,
// backpack), result pages, room and recharge links by the page they come from, a room
// entered from the main site, the room manager's answers, and nothing left of the page
// when the screen goes.
#include "RechargeTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/WebPasswordScrambler.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/MYWebViewController.h"
#include "room/LMNewMediaViewController.h"

namespace {

using namespace recharge_test;

// Fixture for the page over the recording engine, in which the test plays the site's part. open()
// takes the screen through the hall's own entry and keeps the engine it created in page.
// navigate() then asks the screen whether an address may load, finishLoad() or failLoad() ends the
// load, and callExternal() calls a bridge method as the page's script would. Work the screen
// leaves queued runs only when the driver or the main run loop is advanced, so tests do that
// before they check.
class WebPageTest : public ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so without this
        // check launch() and logIn() would run on a half-prepared fixture.
        if (HasFatalFailure()) return;
        launch();
        logIn();
    }

    // The page opened as the hall opens it (or the room screen, with a web type).
    MYWebViewController* open(const std::string& url, int webType = 0,
                              const std::vector<std::shared_ptr<LMUserItem>>& users = {}) {
        // Type 0 passes neither type nor users and so covers the call's defaults; the users
        // argument is ignored on this path.
        if (webType == 0)
            LMViewUitily::defaultUitily().enterWebViewWithTitle("活动", url, ui::Rect(0, 0, 320, 416));
        else
            LMViewUitily::defaultUitily().enterWebViewWithTitle("背包", url, ui::Rect(0, 0, 320, 416), webType, users);
        driver->advance(0.5);
        // The newest engine belongs to the web view just opened, so it is read only after the
        // screen has come up. The loop then runs whatever the opening queued, and tests find the
        // first request recorded.
        page = ui::RecordingWebEngine::newest();
        foundation::RunLoop::main().runUntilIdle();
        // Null when some other screen is on top, so callers check the result before using it.
        return dynamic_cast<MYWebViewController*>(top());
    }
    // The page shows a document of that address.
    void show(const std::string& url) {
        // Both steps are needed: the screen must allow the navigation, and the load must end
        // before the address counts as the shown document. A failed assertion here leaves only
        // show(), not the calling test.
        ASSERT_TRUE(page->navigate({.url = url}));
        ASSERT_TRUE(page->finishLoad());
    }
    // Counts the covers among the direct subviews instead of looking for one, because a second
    // cover under the same tag would otherwise go unnoticed.
    int covers(MYWebViewController& screen) {
        int n = 0;
        for (const auto& sub : screen.view().subviews()) n += sub->tag() == MYWebViewController::kLoadingCoverTag;
        return n;
    }
    // The password a GetUserInfo value carries, found by its salt.
    static std::optional<std::string> passwordOf(const std::string& info, const std::string& password) {
        // The value has the form "id,hex". Without a comma, find() gives npos, adding 1 wraps to
        // 0, and the whole string is compared.
        const std::string hex = info.substr(info.find(',') + 1);
        const auto key = webPasswordScramblerKey();
        if (!key) return std::nullopt;
        // Nothing is unscrambled here: the expected password is scrambled with each salt from 0 to
        // 999 until one result equals the page's value. No match gives nullopt, which differs from
        // every expected password.
        for (int salt = 0; salt < 1000; ++salt)
            if (scramblePasswordForWebPage(password, *key, salt) == hex) return password;
        return std::nullopt;
    }
    static std::shared_ptr<LMUserItem> backpackUser(int64_t id, const std::string& name) {
        auto item = std::make_shared<LMUserItem>();
        item->setID(id);
        item->setName(name);
        return item;
    }

    // Not owned: the engine goes away with its screen, so the pointer is good only until that
    // screen is popped, and the next open() replaces it.
    ui::RecordingWebEngine* page = nullptr;
};

TEST_F(WebPageTest, StartAddressOneCoverAndTheLoadsEnds) {
    // A cookie of the start page from an earlier visit is gone; another site's stays.
    {
        ui::WebView jar;
        jar.setCookie({.name = "old", .value = "1", .domain = "127.0.0.1", .path = "/main/"});
    }
    auto& defaults = foundation::UserDefaults::standard();
    // The row without a language has to come first. The second row writes "localizedString", and
    // the setting stays until it is removed after the loop.
    const struct {
        std::optional<std::string> language;
        const char* parameter;
    } languages[] = {{std::nullopt, "?LANG=zh_cn"}, {"zh-Hant", "?LANG=zh_tw"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.parameter);
        if (l.language) defaults.setString("localizedString", *l.language);
        MYWebViewController* screen = open(root("main") + "page.html");
        ASSERT_TRUE(screen && page);
        EXPECT_EQ(screen->urlString(), root("main") + "page.html" + l.parameter);
        ASSERT_EQ(page->requests().size(), 1u);
        // The whole request is compared, so the start page must be asked for with nothing but its
        // address set.
        EXPECT_EQ(page->requests()[0], (ui::WebRequest{.url = screen->urlString()}));
        EXPECT_FALSE(screen->shouldShowTabBar());
        EXPECT_EQ(screen->title(), "活动");
        EXPECT_EQ(covers(*screen), 1);
        // The first load has not been finished at this point, so this second one overlaps it.
        screen->loadWebData();
        EXPECT_EQ(covers(*screen), 1) << "one cover, however loads overlap";
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    // The outside page below must stay free of a LANG parameter in the default state, and the
    // setting must not reach later tests.
    defaults.removeObjectForKey("localizedString");
    std::vector<ui::WebCookie> left;
    ui::WebView jar;
    jar.cookies(root("main") + "page.html", [&](std::vector<ui::WebCookie> c) { left = std::move(c); });
    // The cookies are handed over through a callback, so the loop runs before left is read.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(left.empty());

    // Other sites keep the language out; the cover shows until the load ends.
    MYWebViewController* screen = open(root("outside") + "page.html?a=1");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->urlString(), root("outside") + "page.html?a=1");
    // The picture has to be taken before finishLoad(), which removes the cover.
    widget_test::expectSnapshotWithContent(*driver, "web-page-loading", 4);
    ASSERT_TRUE(page->finishLoad());
    EXPECT_EQ(covers(*screen), 0);
    const struct {
        int code;
        std::string tip;
    } failures[] = {{ui::kWebErrorCancelled, ""}, {-1001, "网页加载失败，请您稍后重新尝试！"}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.code);
        // Lets an earlier tip disappear, so that the text read at the end of the round belongs to
        // this failure.
        driver->advance(3);
        ASSERT_TRUE(page->navigate({.url = root("outside") + "next.html"}));
        EXPECT_EQ(covers(*screen), 0) << "only the screen's own loads are covered";
        // The page's own navigation puts up no cover, so the screen's loading state is started by
        // hand to give failLoad() something to clear.
        screen->loadingWebView();
        ASSERT_TRUE(page->failLoad(f.code));
        EXPECT_EQ(covers(*screen), 0);
        EXPECT_EQ(tip(), f.tip);
    }
}

TEST_F(WebPageTest, TheBridgeGoesOnlyToDocumentsOfTheServiceSites) {
    MYWebViewController* screen = open(root("main") + "page.html");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(page->finishLoad());
    EXPECT_TRUE(screen->isLoadUser());
    EXPECT_FALSE(screen->isLoadBox());
    const std::optional<std::string> info = page->callExternal("GetUserInfo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->substr(0, 6), "10086,");
    // The id and comma take 6 characters, then come two for each character of the password and for
    // three more: 6 + 2 * (6 + 3) = 24.
    EXPECT_EQ(info->size(), 6 + 2 * (std::string("secret").size() + 3));
    EXPECT_EQ(passwordOf(*info, "secret"), "secret");
    EXPECT_FALSE(page->documentHasExternalMethod("GetRoomID")) << "a plain page has the user bridge only";

    // Rows with and without the bridge alternate, so it must be both withdrawn and given again as
    // the document changes. The pay and development rows show that being one of the configured
    // roots is not enough. Without a roomId the development address loads as an ordinary document.
    const struct {
        std::string url;
        bool bridge;
    } documents[] = {
        {root("outside") + "page.html", false},
        {root("backpack") + "page.html", true},
        {root("main") + "other.html", true},
        {root("pay") + "wiresucc.php", false},
        {root("development") + "enterRoom.html?x", false},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.url);
        show(d.url);
        EXPECT_EQ(page->documentHasExternalMethod("GetUserInfo"), d.bridge);
        EXPECT_EQ(page->callExternal("GetUserInfo").has_value(), d.bridge);
    }
    // The start page again (it loads on every appearance) has it again.
    stack()->pushViewController(std::make_shared<shell_test::CountingScreen>(), false);
    // Covering the screen and uncovering it makes it appear again. The last document shown was the
    // development page, so the request checked below must come from the reappearance.
    driver->advance(0.5);
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->requests().back().url, screen->urlString());
    ASSERT_TRUE(page->finishLoad());
    EXPECT_EQ(page->callExternal("GetUserInfo"), screen->bridgeMethods(screen->urlString())[0].value);
}

TEST_F(WebPageTest, ThePasswordGoesOnlyToPagesServedOverHttpsOrFromALoopbackAddress) {
    // The loopback sites get it (above); here the sites are elsewhere.
    nlohmann::json config = this->config();
    // Neither host is a loopback address, and the two differ in scheme: plain http for main, https
    // for backpack. The config is written before open(), so the page is opened under the changed
    // roots.
    config["roots"]["main"] = "http://www.site.example/main/";
    config["roots"]["backpack"] = "https://show.site.example/";
    writeConfig(config);
    ASSERT_TRUE(open(root("main") + "page.html"));
    // The third row goes back to http after the https page, so a password given to one document
    // must not carry over to the next.
    const struct {
        std::string url;
        bool password;
    } documents[] = {
        {"http://www.site.example/main/a.html", false},
        {"https://show.site.example/box.html", true},
        {"http://www.site.example/main/a.html?again", false},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.url);
        show(d.url);
        const std::optional<std::string> info = page->callExternal("GetUserInfo");
        ASSERT_TRUE(info);
        if (d.password) {
            EXPECT_EQ(passwordOf(*info, "secret"), "secret");
        } else {
            // The bridge itself stays, and so do the id and the comma; only the part after the
            // comma is empty.
            EXPECT_EQ(*info, "10086,");
        }
    }
}

TEST_F(WebPageTest, BackpackAndGuestValues) {
    auto room = std::make_shared<LMCurrentRoomItem>();
    // The id is larger than 32 bits can hold (4294967295), so a narrowing anywhere on its way to
    // the page would change the text.
    room->setID(5000000002LL);
    user()->setCurrentRoomItem(room);
    // Holds characters that could break a script or the list format: a quote, a closing script
    // tag, the line separator U+2028 and a non-ASCII letter.
    const std::string name = "O'B </script>\u2028中";
    MYWebViewController* screen =
        open(root("backpack") + "box.html", 1,
             {backpackUser(500, "a"), backpackUser(2000, name), backpackUser(3000, "c")});
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->packageUserArray().size(), 3u);
    ASSERT_TRUE(page->finishLoad());
    EXPECT_TRUE(screen->isLoadBox());
    // The user with id 500 is left out, and the others are joined as "id|name" with the name
    // percent-escaped.
    EXPECT_EQ(page->callExternal("GetUserIDandName"),
              "2000|" + foundation::percentEscape(name) + ",3000|c");
    EXPECT_EQ(page->callExternal("GetRoomID"), "5000000002");
    EXPECT_EQ(page->callExternal("GetUserInfo")->substr(0, 6), "10086,");
    stack()->popViewControllerAnimated(false);
    driver->advance(1);

    // Without a current room GetRoomID answers "0", not an empty text.
    user()->setCurrentRoomItem(nullptr);
    user()->setIsGuest(true);
    screen = open(root("backpack") + "box.html", 1, {backpackUser(2000, "a"), backpackUser(500, "b")});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(page->finishLoad());
    EXPECT_EQ(page->callExternal("GetUserInfo"), ",");
    // User 500 is left out again, this time from the end of the list, and the comma after user
    // 2000 remains. In the first list it stood in front and left no comma behind.
    EXPECT_EQ(page->callExternal("GetUserIDandName"), "2000|a,");
    EXPECT_EQ(page->callExternal("GetRoomID"), "0");
    EXPECT_EQ(screen->userID(), "");
    EXPECT_EQ(screen->userPass(), "");
}

TEST_F(WebPageTest, ResultPagesReloadWithTheirTips) {
    // The screen starts on a pay page because a result counts only when it is asked for from
    // there.
    MYWebViewController* screen = open(root("pay") + "order.php");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(page->finishLoad());
    // The order of the rows matters. The refused results leave the pay page in place for the next
    // row, while the last row moves to another site, from which no result would count.
    const struct {
        std::string url;
        bool loads;
        std::string tip;
    } cases[] = {
        {root("pay") + "phonepay.php?result=succ", false, "提交成功！"},
        {root("pay") + "phonepay.php?result=fail", false, "提交失败，请您重新尝试！"},
        {root("pay") + "phonepay.php?result=error", false, "提交失败，请您重新尝试！"},
        {root("pay") + "phonepay.php?result=other", true, ""},
        {root("outside") + "pay/phonepay.php?result=succ", true, ""},
    };
    int reloads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        driver->advance(3);
        EXPECT_EQ(page->navigate({.url = c.url}), c.loads);
        foundation::RunLoop::main().runUntilIdle();
        if (c.loads) {
            ASSERT_TRUE(page->finishLoad());
        } else {
            // The expected count runs on over the rows: each refused result adds exactly one
            // reload, ending at 3. A reload caused by a row that loads would show in the checks
            // after the loop.
            EXPECT_EQ(page->reloadCount(), ++reloads);
            // The reload is a load of its own and is ended before the next row navigates.
            ASSERT_TRUE(page->finishLoad());
        }
        EXPECT_EQ(tip(), c.tip);
    }
    // Nor can a frame of the pay page: the result page loads in the frame, nothing else.
    driver->advance(3);
    // The last argument marks the navigation as a frame's and not the main document's.
    EXPECT_TRUE(page->navigate({.url = root("pay") + "phonepay.php?result=succ"}, ui::WebNavigationType::Other, false));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->reloadCount(), reloads);
    EXPECT_EQ(tip(), "");
    // A page of another site cannot tell a success: nothing is loaded, reloaded or shown.
    ASSERT_TRUE(page->navigate({.url = root("main") + "page.html"}));
    ASSERT_TRUE(page->finishLoad());
    driver->advance(3);
    EXPECT_FALSE(page->navigate({.url = root("pay") + "phonepay.php?result=succ"}));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->reloadCount(), reloads);
    EXPECT_EQ(tip(), "");
    // The event travels to the simulated service, so the test waits for it. Of all the success
    // addresses tried above only the first row's may report, hence exactly one.
    ASSERT_TRUE(waitUntil([&] { return webRequests("analytics", "event").size() == 1; }));
    EXPECT_EQ(pairValue(webRequests("analytics", "event")[0]["form"], "event"), "RECHARGE_SUC");
}

TEST_F(WebPageTest, RoomAndRechargeLinksCountOnlyOnTheServiceSites) {
    MYWebViewController* screen = open(root("main") + "page.html");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(page->finishLoad());

    // The recharge centre from the main site, and the page again when it comes back.
    EXPECT_FALSE(page->navigate({.url = "enter://RechargeCenter"}));
    driver->advance(0.5);
    ASSERT_TRUE(dynamic_cast<LMRechargeViewController*>(top()));
    // Taken while the recharge centre is on top, so the one further request must come from the
    // page's reappearance.
    const size_t loads = page->requests().size();
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(page->requests().size(), loads + 1);
    ASSERT_TRUE(page->finishLoad());

    // A development room page for a room the user does not have: the entry fails.
    driver->advance(3);
    // The navigation is refused because the screen takes the address as a request to enter a room;
    // the tip tells how that entry ended.
    EXPECT_FALSE(page->navigate({.url = root("development") + "enterRoom.html?roomId=4242"}));
    driver->settle();
    EXPECT_EQ(tip(), "进入房间失败，请您重新尝试！");
    // Malformed chat-room links do nothing and load nothing.
    driver->advance(3);
    // Three ways to be malformed: no comma and second part, an id that is not a number, and an id
    // of zero. A second part need not be a number: "10001,x" enters a room in a later test.
    for (const std::string url : {"enterChatRoom://12", "enterChatRoom://x,1", "enterChatRoom://0,1"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(page->navigate({.url = url}));
        driver->settle();
        EXPECT_EQ(tip(), "");
        EXPECT_EQ(top(), screen);
    }

    // On another site's page no link does anything.
    show(root("outside") + "page.html");
    // Counted after the outside page is shown, so any request beyond this number would come from
    // the links.
    const size_t before = page->requests().size();
    for (const std::string& url : {std::string("enter://RechargeCenter"), std::string("enterChatRoom://12,x"),
                                  root("development") + "enterRoom.html?roomId=4242"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(page->navigate({.url = url}));
        driver->advance(0.5);
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(tip(), "");
        EXPECT_EQ(driver->visibleAlert(), nullptr);
    }
    EXPECT_EQ(page->requests().size(), before);

    // A guest asking for the recharge centre gets the login prompt.
    show(root("backpack") + "page.html");
    // The user becomes a guest only after the page is shown, so the check must happen when the
    // link is followed. The address is also written in another case than before, which must make
    // no difference.
    user()->setIsGuest(true);
    EXPECT_FALSE(page->navigate({.url = "ENTER://rechargecenter"}));
    driver->advance(0.5);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(shell_test::alertsWithTag(LMViewUitily::kLoginAlertTag), 1);
}

TEST_F(WebPageTest, TheRoomManagersAnswers) {
    MYWebViewController* screen = open(root("main") + "page.html");
    ASSERT_TRUE(screen);
    // The manager's reason is shown when there is one, otherwise a general text. Code 1001 ignores
    // the reason and uses the image tip, which is why each row names the tag to look under.
    const struct {
        int code;
        std::optional<std::string> reason;
        std::string tip;
        int tag;
    } cases[] = {
        {5, "房间已满", "房间已满", LMBaseViewController::kTipTag},
        {5, std::nullopt, "进入房间失败，请您重新尝试！", LMBaseViewController::kTipTag},
        {1001, "ignored", "无法连接网络，请配置您的网络重新尝试！", LMBaseViewController::kImageTipTag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        driver->advance(3);
        // The overlay is put up anew in each round, as a started entry would, so that its removal
        // by the answer can be checked.
        screen->addFullLoadView("加载中....", 0.7);
        screen->OnLoginRoomFailed(c.code, c.reason);
        driver->settle();
        EXPECT_EQ(driver->textInViewWithTag(c.tag), c.tip);
        EXPECT_FALSE(driver->findByTag(LMBaseViewController::kFullLoadingTag));
    }
    screen->addFullLoadView("加载中....", 0.7);
    // OnLoginRoomSucc() is called directly, with no link having started an entry, so the test has
    // to begin one itself before giving the answer.
    LMViewUitily::defaultUitily().beginRoomEntry(*screen);  // the page's own entry
    screen->OnLoginRoomSucc();
    driver->advance(0.5);
    EXPECT_FALSE(driver->findByTag(LMBaseViewController::kFullLoadingTag));
    EXPECT_TRUE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
}

TEST_F(WebPageTest, AChatRoomLinkFromTheMainSiteEntersTheRoom) {
    constexpr int64_t kRoom = 10001;  // an open room of the simulated directory
    MYWebViewController* screen = open(root("main") + "page.html");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(page->finishLoad());
    const size_t loads = page->requests().size();
    EXPECT_FALSE(page->navigate({.url = "enterChatRoom://" + std::to_string(kRoom) + ",x"}));
    driver->settle();
    // The overlay is checked before waiting for the room, while the entry is still under way.
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kFullLoadingTag), "加载中....");
    // The entry needs answers from the simulated service, so the room screen is waited for and not
    // expected at once.
    ASSERT_TRUE(waitUntil([&] {
        return dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()) != nullptr;
    })) << "the room screen did not open";
    driver->advance(1);
    auto current = user()->currentRoomItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->ID(), kRoom);
    EXPECT_EQ(current->currentMicIndex(), 1u);
    EXPECT_EQ(page->requests().size(), loads) << "the link itself loads nothing";
}

TEST_F(WebPageTest, NothingOfThePageOutlivesTheScreen) {
    std::weak_ptr<ui::ViewController> weak;
    {
        MYWebViewController* screen = open(root("main") + "page.html");
        ASSERT_TRUE(screen);
        // The block keeps the raw screen pointer from being used after the pop; only the weak
        // pointer is left to tell whether the screen still exists.
        weak = screen->shared_from_this();
        // Exactly one live engine here gives the empty list at the end its meaning.
        ASSERT_EQ(ui::RecordingWebEngine::live().size(), 1u);
    }
    stack()->popViewControllerAnimated(false);
    // Gives pending work that still holds the screen time to finish. A lasting strong reference,
    // for instance from a bridge method back to its screen, would fail the checks below.
    driver->advance(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(ui::RecordingWebEngine::live().empty());
}

}  // namespace
