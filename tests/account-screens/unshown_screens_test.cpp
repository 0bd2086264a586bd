// The account screens no other screen opens, each made and used directly: the Chirplet
// password form against the passport's microblog bridge, the new-features page, the empty
// version-update page, and the about screen's actions.
#include "tests/account-screens/AccountScreensFixture.h"

#include "account/login/LMChirpletLoginViewController.h"
#include "account/settings/LMLumoraAboutViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Puts account pages on the fixture's stack in a launched application and checks what they show
// and do. Every test launches first, then presents or pushes its page and lets the driver's time
// pass before looking at it. The login form is driven two ways: by tapping its button, which sends
// a request that the simulated service answers, and by handing result codes straight to
// OnLoginWithType. A tip outlives the step that raised it, so time is advanced between steps to
// keep one tip from being read as the next.
class UnshownScreensTest : public account_screens::AccountScreensTest {
protected:
    // The form as the root of a presented stack.
    LMChirpletLoginViewController* presentChirpletForm() {
        auto form = std::make_shared<LMChirpletLoginViewController>();
        stack()->presentViewController(std::make_shared<LMNavigationController>(form), false);
        driver->advance(1);
        driver->window().layoutIfNeeded();
        // The pointer does not own the form: the presented navigation controller keeps it alive,
        // so it must not be used once the stack has closed.
        return form.get();
    }
};

TEST_F(UnshownScreensTest, ChirpletFormLogsInThroughThePassport) {
    launch();
    // The saved account has to be in the defaults before the form is made, since the form fills
    // its fields from there.
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("chirpletUserName", "weibo@example.com");
    defaults.setString("chirpletPassword", "weibo-pw");
    LMChirpletLoginViewController* form = presentChirpletForm();
    ASSERT_TRUE(form && form->nameTextField() && form->passwordTextField());
    EXPECT_EQ(driver->navigationTitles(), std::vector<std::string>{"Chirplet帐号登录"});
    EXPECT_EQ(form->nameTextField()->text(), "weibo@example.com") << "the saved microblog account";
    EXPECT_EQ(form->passwordTextField()->text(), "weibo-pw");
    EXPECT_TRUE(form->passwordTextField()->isSecureTextEntry());
    EXPECT_EQ(form->tableView()->frame(), ui::Rect(5, 25, 310, 102));

    // Empty fields: the tip 30 points down, nothing sent.
    form->passwordTextField()->setText("");
    ASSERT_TRUE(tapButton("登录"));
    EXPECT_EQ(tip(), "帐户或密码不能为空！");
    driver->advance(2.5);

    // A bridge that fails in transport, held until the loading view has been seen.
    script({{"route", "passport/chirplet/clientsso.php"}, {"fault", "500"}, {"delay", 60}});
    form->passwordTextField()->setText("weibo-pw");
    ASSERT_TRUE(tapButton("登录"));
    EXPECT_TRUE(fullLoadingShown());
    // The release must come after the request has arrived, or there would be no held answer to let
    // go.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("passport", "chirplet/clientsso.php").empty(); }));
    webCommand("release");
    // This wait ends at whatever tip is showing, so it relies on the empty-field tip having gone
    // during the 2.5 s above.
    ASSERT_TRUE(waitUntil([&] { return !tip().empty(); }));
    EXPECT_EQ(tip(), "微博登录异常，请检查您的微博帐号和密码！");
    EXPECT_FALSE(fullLoadingShown());
    driver->advance(2.5);

    // Offline: the no-network tip.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    ASSERT_TRUE(tapButton("登录"));
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_FALSE(fullLoadingShown());
    // The network must be back before the last tap. No new script is queued for that tap, as the
    // 500 above was used up by one request.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    driver->advance(2.5);

    // The bridge's account logs in (the launch's guest was logged in already); the stack closes.
    ASSERT_TRUE(tapButton("登录"));
    ASSERT_TRUE(waitUntil([] { return account().isLogin() && !account().isGuest(); }));
    driver->advance(1);
    EXPECT_FALSE(presented());
    // The failed attempt went to the same route, so the last record is the one of the successful
    // login.
    const auto sent = webRequests("passport", "chirplet/clientsso.php").back();
    EXPECT_EQ(sent["query"][0], (account_screens::json{"username", "weibo@example.com"}));
}

TEST_F(UnshownScreensTest, ChirpletFormResultTable) {
    launch();
    LMChirpletLoginViewController* form = presentChirpletForm();
    ASSERT_TRUE(form);
    struct Case {
        int code;
        std::string tip;
    };
    const Case cases[] = {
        {2, "您的用户名或密码输入错误，请重试！"},
        {5, "对方理由"},
        {102, "微博登录异常，请检查您的微博帐号和密码！"},
        {1000, "登录超时，请您重新尝试！"},
        {105, "用户登录失败，请您重新尝试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The loading view is put up afresh in each round, so its absence afterwards shows that
        // the result took it down.
        form->addFullLoadView("正在登录...", 0.7);
        // The same reason goes in with each code, but only code 5 shows it; the other four codes
        // show fixed texts.
        form->OnLoginWithType(c.code, 0, std::string("对方理由"));
        EXPECT_FALSE(fullLoadingShown());
        EXPECT_EQ(tip(), c.tip);
        driver->advance(2.5);
    }
    // Success comes last because it closes the stack, and the form with it.
    form->OnLoginWithType(1, 20001, std::nullopt);
    driver->advance(1);
    EXPECT_FALSE(presented());
}

TEST_F(UnshownScreensTest, NewFeaturesAndVersionUpdatePages) {
    launch();
    auto features = std::make_shared<LMNewFunctionViewController>();
    stack()->pushViewController(features, false);
    driver->advance(1);
    EXPECT_EQ(features->title(), "新功能介绍");
    // No tip view may be there at the start, so that the one added below is the one that gets
    // removed.
    EXPECT_TRUE(features->view().subviews().empty() ||
                features->view().viewWithTag(LMNewFunctionViewController::kFirstTipTag) == nullptr);
    // The test keeps its own reference, so the view can still be asked for its superview after the
    // removal.
    auto tipView = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    tipView->setTag(LMNewFunctionViewController::kFirstTipTag);
    features->view().addSubview(tipView);
    features->removeFirstTipView();
    EXPECT_EQ(tipView->superview(), nullptr);
    features->removeFirstTipView();  // none left: nothing happens

    auto update = std::make_shared<LMVersionUpdateViewController>();
    stack()->pushViewController(update, false);
    driver->advance(1);
    EXPECT_EQ(update->title(), "");
    update->viewDidUnload();
    EXPECT_EQ(top(), update.get());
}

TEST_F(UnshownScreensTest, AboutActionsChangeNothingOutsideATabContainer) {
    launch();
    auto about = std::make_shared<LMLumoraAboutViewController>();
    stack()->pushViewController(about, false);
    driver->advance(1);
    auto stray = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    // The stray view carries the tag removeFirstTipView looks for but hangs in the navigation
    // stack's view, so its survival shows that the search does not reach there.
    stray->setTag(LMLumoraAboutViewController::kFirstTipTag);
    stack()->view().addSubview(stray);
    about->newFunctionAction();
    about->removeFirstTipView();
    EXPECT_EQ(stray->superview(), &stack()->view()) << "only a tab container's view is looked at";
    EXPECT_EQ(top(), about.get());
}

}  // namespace
