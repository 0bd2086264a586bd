// The registration screen and its success screen with the real account manager against the
// simulated passport and gateway: the captcha picture and its cookie going with the form,
// the form's checks in order, the terms page, the server's answers, a request lost in
// transport, and the success screen's login with its bounded retries.
#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/login/LMRegisterSucViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/purse/MYWebViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/TestHome.h"

namespace {

using account_screens::json;

// Fixture for the form tests. openRegister hands back a bare pointer that the test does not own,
// good only while the screen stays on its stack, and null when the screen or its captcha did not
// come up, so each caller asserts it before use.
class RegisterScreenTest : public account_screens::AccountScreensTest {
protected:
    // The registration screen as the root of a modal stack, its captcha loaded.
    LMRegisterViewController* openRegister() {
        launch();
        LMViewUitily::defaultUitily().enterRegisterViewPush(false);
        driver->advance(1);
        auto* screen = dynamic_cast<LMRegisterViewController*>(top());
        driver->window().layoutIfNeeded();  // the table makes its rows' fields
        if (!screen || !screen->vcodeTextField()) return nullptr;
        // Waits for the cookie only. The picture may be set a moment later, so a test that looks
        // at the image has to wait for it as well.
        if (!waitUntil([&] { return screen->httpCookie().has_value(); })) return nullptr;
        return screen;
    }
    json captchaRecord() {
        // Takes the newest request, so after a reload this is the second captcha and not the
        // first. With no request yet it gives a null json, which callers can tell from an object.
        const json records = webRequests("passport", "vcode.php");
        return records.empty() ? json() : records.back();
    }
    // The one password goes into both password fields, so this helper cannot make a mismatch;
    // those cases are given straight to formError. Mind the order of the last two arguments:
    // mobile then captcha here, captcha then mobile in formError.
    void fill(LMRegisterViewController& screen, const std::string& name, const std::string& password,
              const std::string& nickName, const std::string& phone, const std::string& vcode) {
        screen.nameTextField()->setText(name);
        screen.passwordTextField()->setText(password);
        screen.confirmPasswordTextField()->setText(password);
        screen.nickNameTextField()->setText(nickName);
        screen.phoneTextField()->setText(phone);
        screen.vcodeTextField()->setText(vcode);
    }
    // Tests read an empty string as "no overlay is showing".
    std::string loadingText() const { return driver->textInViewWithTag(LMBaseViewController::kLoadingTag); }
    ui::Button* termsButton() const {
        // The button is found by its exact frame, so moving the link in the layout makes this
        // return null and the terms test stop at its assertion.
        for (ui::Button* button : driver->findAll<ui::Button>())
            if (button->frame() == ui::Rect(105, 35, 140, 25)) return button;  // over the link's text
        return nullptr;
    }
};

TEST_F(RegisterScreenTest, TheCaptchaAndItsCookieGoWithTheFormAndTheNewAccountLogsIn) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    const json captcha = captchaRecord();
    ASSERT_TRUE(captcha.is_object());
    EXPECT_EQ(screen->httpCookie()->name, "vcode_session");
    // The cookie must carry the session the server made for this very picture, or the code typed
    // from it would be checked against another one.
    EXPECT_EQ(screen->httpCookie()->value, captcha["session"]);
    ASSERT_TRUE(waitUntil([&] { return screen->vcodeImageView()->image() != nullptr; }));
    EXPECT_EQ(screen->vcodeImageView()->image()->pixelWidth(), 100);
    EXPECT_EQ(screen->vcodeImageView()->tag(), LMRegisterViewController::kCaptchaPictureTag);
    EXPECT_EQ(driver->navigationTitles(), std::vector<std::string>{"注册"});
    expectSnapshot("account-register-captcha", {"用户名:", "确认密码：", "验证码:", "Lumora用户服务条款"});

    // Each special character would damage the form if sent unescaped: "&" would cut the password
    // to "a" and start a new field "b", "#" would begin a fragment, and "+" would be read as a
    // blank. The comparison of the sent fields below proves that the whole text arrives.
    const std::string password = "a&b=c#d+e f";
    fill(*screen, "newcomer1", password, "新人", "13800000000", captcha["code"]);
    // The answer is held until the overlay has been seen.
    script({{"route", "passport/ios_reg_2.php"}, {"delay", 60}});
    ASSERT_TRUE(tapButton("注册"));
    EXPECT_EQ(loadingText(), "正在提交...");
    // The release comes only once the request has reached the server, so that there is a held
    // answer to let go.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("passport", "ios_reg_2.php").empty(); }));
    webCommand("release", json::object());
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMRegisterSucViewController*>(top()) != nullptr; }));
    const json sent = webRequests("passport", "ios_reg_2.php").back();
    EXPECT_EQ(sent["captchaSession"], captcha["session"]);
    // Compared as an array of pairs, so the order of the fields counts, and an extra, missing or
    // repeated field fails the test too.
    EXPECT_EQ(sent["query"], (json::array({{"account", "newcomer1"},
                                           {"nick_nm", "新人"},
                                           {"password", password},
                                           {"pid", "12"},
                                           {"vcode", captcha["code"]},
                                           {"type", "vcode"},
                                           {"source", "ios"},
                                           {"mobile", "13800000000"}})));
    driver->advance(1);
    auto* success = dynamic_cast<LMRegisterSucViewController*>(top());
    ASSERT_TRUE(success);
    EXPECT_EQ(success->idString(), "50001");
    EXPECT_EQ(success->userName(), "newcomer1");
    // The success screen needs the password as typed, not an escaped form, because it logs in with
    // it by itself.
    EXPECT_EQ(success->password(), password);
    EXPECT_EQ(loadingText(), "");

    // The success screen logs the new account in; then "完成" closes the stack.
    ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));
    // One login is enough when it succeeds; a retry started after a success would make this two.
    EXPECT_EQ(gatewayCount("login"), 1u);
    driver->advance(1);
    expectSnapshot("account-register-success", {"恭喜您，注册成功", "新人", "newcomer1", "50001", "快去完善个人资料吧"});
    ASSERT_TRUE(tapButton("完成"));
    driver->advance(1);
    EXPECT_FALSE(presented());
}

TEST_F(RegisterScreenTest, FormChecksInOrder) {
    // A valid value for each field. Nearly every row below spoils just one of them, so the tip
    // that comes back can be laid to a single check.
    const std::string name = "abc123", password = "secret", nick = "小明", vcode = "1234", phone = "138";
    const std::string nameTip = "用户名仅支持6-16字母或数字，以字母开头，请您重新输入！";
    const std::string passwordTip = "密码输入不符合规则，请您重新输入！";
    const std::string repeatTip = "两次密码输入不一致，请重新输入！";
    const std::string nickTip = "昵称仅支持1－20个字符，由汉字，字母，数字组成，请您重新输入！";
    const std::string vcodeTip = "请输入验证码";
    const std::string phoneTip = "手机号不正确";
    struct Case {
        const char* name;
        // Same order as the parameters of formError. The confirmation has its own place so that it
        // can differ from the password.
        std::array<std::string, 6> form;  // name, password, confirmation, nickname, captcha, mobile
        // No value means that the form passes every check.
        std::optional<std::string> tip;
    };
    // One character over the longest password allowed, and exactly the longest.
    const std::string p17(17, 'p'), p16(16, 'p');
    // Limits are tried from both sides: a name of five fails and of six passes, sixteen passes and
    // seventeen fails. Length is counted in characters, not bytes: six ideographs take 18 bytes in
    // UTF-8, over the limit of sixteen, yet pass as a password. The row with both captcha and
    // mobile empty fixes which of the two is reported first.
    const Case cases[] = {
        {"all valid", {name, password, password, nick, vcode, phone}, std::nullopt},
        {"name of six beginning with a letter", {"a23456", password, password, nick, vcode, phone}, std::nullopt},
        {"name of sixteen", {"a" + std::string(15, '1'), password, password, nick, vcode, phone}, std::nullopt},
        {"name beginning with a digit", {"1abcde", password, password, nick, vcode, phone}, nameTip},
        {"name of five", {"abcde", password, password, nick, vcode, phone}, nameTip},
        {"name of seventeen", {"a" + std::string(16, '1'), password, password, nick, vcode, phone}, nameTip},
        {"name with an ideograph", {"abcde中", password, password, nick, vcode, phone}, nameTip},
        {"empty name", {"", password, password, nick, vcode, phone}, nameTip},
        {"password of seventeen, confirmed", {name, p17, p17, nick, vcode, phone}, passwordTip},
        {"password of sixteen", {name, p16, p16, nick, vcode, phone}, std::nullopt},
        {"password of five", {name, "12345", "12345", nick, vcode, phone}, passwordTip},
        {"password of six ideographs", {name, "密码密码密码", "密码密码密码", nick, vcode, phone}, std::nullopt},
        {"empty password", {name, "", "", nick, vcode, phone}, passwordTip},
        {"confirmation differs", {name, password, "secreT", nick, vcode, phone}, repeatTip},
        {"empty confirmation", {name, password, "", nick, vcode, phone}, repeatTip},
        {"nickname of one ideograph", {name, password, password, "龙", vcode, phone}, std::nullopt},
        {"nickname of twenty", {name, password, password, std::string(20, 'n'), vcode, phone}, std::nullopt},
        {"nickname of twenty-one", {name, password, password, std::string(21, 'n'), vcode, phone}, nickTip},
        {"nickname with a blank", {name, password, password, "小 明", vcode, phone}, nickTip},
        {"nickname with punctuation", {name, password, password, "小明!", vcode, phone}, nickTip},
        {"empty nickname", {name, password, password, "", vcode, phone}, nickTip},
        {"captcha before mobile", {name, password, password, nick, "", ""}, vcodeTip},
        {"empty captcha", {name, password, password, nick, "", phone}, vcodeTip},
        {"empty mobile", {name, password, password, nick, vcode, ""}, phoneTip},
        {"any mobile text", {name, password, password, nick, vcode, "x"}, std::nullopt},
    };
    // formError needs no screen, so the whole table runs before anything is launched; the trace
    // names the row that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LMRegisterViewController::formError(c.form[0], c.form[1], c.form[2], c.form[3], c.form[4], c.form[5]),
                  c.tip);
    }

    // On the screen: one tip 30 points from the top, the texts stay, nothing is sent.
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    fill(*screen, "1abcde", password, nick, phone, vcode);
    ASSERT_TRUE(tapButton("注册"));
    // Read straight after the tap, without waiting: the check is made on the spot, before any
    // request could start.
    EXPECT_EQ(tip(), nameTip);
    ui::View* cover = driver->findByTag(LMBaseViewController::kTipTag);
    // The tip's box is the cover's first subview. An empty list has to be ruled out here, since
    // front() on it is undefined.
    ASSERT_TRUE(cover && !cover->subviews().empty());
    EXPECT_EQ(cover->subviews().front()->frame().y(), 30);
    EXPECT_EQ(screen->nameTextField()->text(), "1abcde");
    EXPECT_EQ(loadingText(), "");
    // A request sent by mistake would reach the server a little later, so the test gives it time
    // before claiming that there was none.
    settle(0.2);
    EXPECT_TRUE(webRequests("passport", "ios_reg_2.php").empty());
}

TEST_F(RegisterScreenTest, TheServersAnswers) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    // Read once and used for both submissions, as the refusal leaves the same form and captcha in
    // place.
    const std::string code = captchaRecord()["code"];

    // A refusal shows the server's message; the form stays.
    webCommand("registerNext", {{"code", 10000}, {"message", "注册太频繁，请稍后再试"}});
    fill(*screen, "refused1", "secret", "小明", "138", code);
    ASSERT_TRUE(tapButton("注册"));
    ASSERT_TRUE(waitUntil([&] { return !tip().empty(); }));
    EXPECT_EQ(tip(), "注册太频繁，请稍后再试");
    EXPECT_EQ(loadingText(), "");
    EXPECT_EQ(top(), screen);
    // The clock moves on between the two submissions so that the first tip does not linger over
    // the second.
    driver->advance(2.5);

    // The smallest id opens the success screen.
    webCommand("registerNext", {{"code", 10001}});
    fill(*screen, "accepted1", "secret", "小明", "138", code);
    ASSERT_TRUE(tapButton("注册"));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMRegisterSucViewController*>(top()) != nullptr; }));
    // The answer's code is itself the new account's id. 10000 was a refusal above and 10001 is an
    // account here, so the two submissions stand on either side of the boundary.
    EXPECT_EQ(dynamic_cast<LMRegisterSucViewController*>(top())->idString(), "10001");
}

TEST_F(RegisterScreenTest, ARequestLostInTransportEndsAtItsTimeOut) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    script({{"route", "passport/ios_reg_2.php"}, {"fault", "stall"}});
    fill(*screen, "lost1234", "secret", "小明", "138", captchaRecord()["code"]);
    ASSERT_TRUE(tapButton("注册"));
    // The clock may move only after the request is under way; otherwise the advance below would
    // not measure the request's own time.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("passport", "ios_reg_2.php").empty(); }));
    const double timeout = LMServiceConfig::httpTimeout();
    // The time-out is closed in from both sides: 0.1 seconds before it the overlay still stands,
    // and 0.2 seconds later, 0.1 past it, the overlay is gone and the tip is up.
    driver->advance(timeout - 0.1);
    EXPECT_EQ(loadingText(), "正在提交...");
    driver->advance(0.2);
    EXPECT_EQ(loadingText(), "");
    EXPECT_EQ(tip(), "连接服务器超时，请您稍后重新尝试！");
}

TEST_F(RegisterScreenTest, NothingIsSentOfflineOrWithAForbiddenNickname) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    // Five ideographs satisfy the length and character rules of formError, so this refusal comes
    // from a separate check of the words, with its own tip. The captcha code can be made up
    // because the form never reaches the server.
    fill(*screen, "clean123", "secret", "测试禁词一", "138", "1234");
    ASSERT_TRUE(tapButton("注册"));
    EXPECT_EQ(tip(), "用户昵称中存在非法字符，请重新输入！");
    driver->advance(2.5);

    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    // The nickname is put right first, leaving the missing network as the only thing in the way.
    screen->nickNameTextField()->setText("小明");
    ASSERT_TRUE(tapButton("注册"));
    // The offline message is shown in the view tagged for image tips, so tip() is not the place to
    // look for it.
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_EQ(loadingText(), "");
    settle(0.2);
    // Covers both attempts at once, the forbidden nickname and the offline one.
    EXPECT_TRUE(webRequests("passport", "ios_reg_2.php").empty());
}

TEST_F(RegisterScreenTest, AFailedCaptchaLoadKeepsThePictureAndItsCookie) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->vcodeImageView()->image() != nullptr; }));
    // Kept to compare pointers: the screen must go on showing this very picture object, not merely
    // a similar one.
    const ui::ImagePtr first = screen->vcodeImageView()->image();
    // A copy of the value, since the screen's cookie is replaced later in the test.
    const std::string cookie = screen->httpCookie()->value;

    // The fault serves one request only, which is why the second tap below succeeds without a new
    // script.
    script({{"route", "passport/vcode.php"}, {"fault", "500"}});
    ui::View* picture = screen->vcodeImageView();
    driver->tap(driver->centerInWindow(*picture));
    // The first request was made on opening and the second by the tap. The failed answer then gets
    // time to be handled, so that the unchanged picture means something.
    ASSERT_TRUE(waitUntil([&] { return webRequests("passport", "vcode.php").size() == 2; }));
    settle(0.3);
    EXPECT_EQ(screen->vcodeImageView()->image(), first);
    // Picture and cookie must stay a pair: a new cookie beside the old picture would make the code
    // the user reads wrong for the session.
    EXPECT_EQ(screen->httpCookie()->value, cookie);

    // Tapping again loads a new one, with its own session.
    driver->tap(driver->centerInWindow(*picture));
    ASSERT_TRUE(waitUntil([&] { return screen->httpCookie()->value != cookie; }));
    EXPECT_EQ(screen->httpCookie()->value, captchaRecord()["session"]);
    EXPECT_NE(screen->vcodeImageView()->image(), first);
}

// Leaving while the captcha loads costs the main thread nothing: the screen goes at once,
// and the load runs out its time afterwards with nobody to hand its result to.
TEST_F(RegisterScreenTest, LeavingWhileTheCaptchaLoadsNeverWaitsForIt) {
    // openRegister cannot be used here: it waits for the captcha's cookie, which a stalled load
    // never brings.
    launch();
    script({{"route", "passport/vcode.php"}, {"fault", "stall"}});
    auto screen = std::make_shared<LMRegisterViewController>();
    stack()->pushViewController(screen, false);
    driver->advance(1);
    driver->window().layoutIfNeeded();  // the captcha row asks for its picture
    // Leaving before the request has gone out would test nothing, as no load would be pending.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("passport", "vcode.php").empty(); }));
    // Capturing starts before the pop, so a time-out reported while the screen is leaving would be
    // seen.
    lumora::testing::LogCapture log;
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    std::weak_ptr<LMRegisterViewController> gone = screen;
    screen.reset();
    // The test's own reference is gone and the stack has dropped its one, so expiry proves that
    // the pending load does not keep the screen alive.
    ASSERT_TRUE(gone.expired());
    EXPECT_FALSE(log.contains("captcha picture not loaded")) << "the screen waited for the load to time out";
    // The load still ends in its own time-out, now with the screen destroyed; the short settle
    // after it lets any late hand-over run while the test is still watching.
    ASSERT_TRUE(waitUntil([&] { return log.contains("captcha picture not loaded"); }));
    settle(0.1);
}

TEST_F(RegisterScreenTest, TheTermsLinkOpensThePassportsTermsPage) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    ui::Button* terms = termsButton();
    ASSERT_TRUE(terms);
    ASSERT_TRUE(driver->tap(*terms));
    driver->advance(1);
    auto* page = dynamic_cast<MYWebViewController*>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlString(), LMServiceConfig::passportRoot() + "tk.php?con=2");
    EXPECT_EQ(page->title(), "用户服务条款");
    EXPECT_EQ(page->webFrame(), ui::Rect(0, 0, 320, 480 - 64));
    // The form is still below the page, so going back returns to it.
    EXPECT_EQ(presented()->viewControllers().size(), 2u) << "on the registration's own stack";
}

TEST_F(RegisterScreenTest, TheFormScrollsToTheFieldAndMakesRoomForTheKeyboard) {
    LMRegisterViewController* screen = openRegister();
    ASSERT_TRUE(screen);
    ui::TableView* table = screen->tableView();
    // 480 - 113 = 367 points without the keyboard; with a keyboard of 216 the table is left 151.
    const double full = 480 - 113;
    EXPECT_EQ(table->frame(), ui::Rect(20, 20, 280, full));
    // The delegate methods are called directly, so the scrolling is checked without a real
    // keyboard. Each advance of 0.6 seconds lets the scroll finish before the offset is read.
    screen->textFieldDidBeginEditing(*screen->confirmPasswordTextField());
    driver->advance(0.6);
    EXPECT_EQ(table->contentOffset().y, 42);
    screen->textFieldDidBeginEditing(*screen->vcodeTextField());
    driver->advance(0.6);
    EXPECT_EQ(table->contentOffset().y, 105);
    screen->keyboardWillShow(216);
    EXPECT_EQ(table->frame(), ui::Rect(20, 20, 280, full - 216));
    // Return has to undo both changes, the scroll offset and the shortened frame, or the form
    // would stay cut off after the keyboard has gone.
    EXPECT_TRUE(screen->textFieldShouldReturn(*screen->vcodeTextField()));
    driver->advance(0.6);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->frame(), ui::Rect(20, 20, 280, full));
}

// --- The success screen ---------------------------------------------------------------------------

class RegisterSuccessTest : public account_screens::AccountScreensTest {
protected:
    // The success screen on a modal stack above the login screen, as the road from the
    // login screen leaves it.
    // `gatewayAnswer`, when given, is set after the launch's own login.
    LMRegisterSucViewController* openSuccess(const std::string& name = "10086",
                                             const json& gatewayAnswer = nullptr) {
        launch();
        // A null answer leaves the gateway as it is. The order matters: set before the launch, the
        // answer could be used up by the launch's own login.
        if (!gatewayAnswer.is_null()) gateway("login", gatewayAnswer);
        // Opening the login screen presents the stack that the success screen is pushed on, so
        // presented() must not be used before this.
        if (!openLogin()) return nullptr;
        auto screen = std::make_shared<LMRegisterSucViewController>(name, "secret", "小明", "10086");
        presented()->pushViewController(screen, false);
        driver->advance(1);
        return screen.get();
    }
};

TEST_F(RegisterSuccessTest, FailedLoginsAreRetriedAtMostThreeTimesThenDoneCloses) {
    // Set before the launch and for every login, so no attempt in this test can succeed.
    gateway("login", {{"result", 3}, {"always", true}});
    launch();
    ASSERT_TRUE(openLogin());
    // Built here and not by openSuccess, which advances the clock a second after the push; that
    // second would eat into the first retry's delay.
    auto owned = std::make_shared<LMRegisterSucViewController>("10086", "secret", "小明", "10086");
    LMRegisterSucViewController* screen = owned.get();
    presented()->pushViewController(std::move(owned), false);
    // The clock stands still from each login to its failure and stops where the next retry
    // is due, so every retry is timed from the failure before it.
    ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") == 1 && !tip().empty(); }));
    EXPECT_EQ(tip(), "用户登录失败，请您重新尝试！");
    // The wait doubles with each failure: 2, 4, then 8 seconds.
    for (const double delay : {2.0, 4.0, 8.0}) {
        SCOPED_TRACE(delay);
        const size_t before = gatewayCount("login");
        ASSERT_TRUE(tapButton("完成"));
        EXPECT_EQ(tip(), "正在登录...") << "a retry is waiting: the screen stays";
        EXPECT_EQ(top(), screen);
        // The tap itself takes kTapDuration off the wait. For the delay of 2 the clock now stands
        // at 1.9 seconds after the failure, where no login may have been sent yet.
        driver->advance(delay - ui::TestDriver::kTapDuration - 0.1);
        settle(0.1);
        EXPECT_EQ(gatewayCount("login"), before);
        // Crosses the due time; the extra millionth keeps floating-point rounding from leaving the
        // clock just short of it.
        driver->advance(0.1 + 1e-6);
        ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") == before + 1; }));
        // The tap replaced the earlier failure tip with "正在登录...", so finding the failure tip
        // again means that this retry has failed, not the one before.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoggingIn() || tip() == "用户登录失败，请您重新尝试！"; }));
    }
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoggingIn(); }));
    // Far longer than the last delay of 8 seconds, so a fourth retry would show up in the count:
    // one first login and three retries make 4.
    driver->advance(30);
    settle(0.2);
    EXPECT_EQ(gatewayCount("login"), 4u) << "three retries, then none";
    ASSERT_TRUE(tapButton("完成"));
    driver->advance(1);
    EXPECT_FALSE(presented()) << "the user is not held on the screen";
}

TEST_F(RegisterSuccessTest, ResultTable) {
    // The gateway stays silent, leaving the test to hand each result to the screen itself.
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    launch();
    ASSERT_TRUE(openLogin());
    struct Case {
        int code;
        // The server's own words, shown in place of a fixed tip when given, as in the row for code
        // 5.
        std::optional<std::string> reason;
        std::string tip;
        // Whether a second login follows. Wrong credentials and a frozen account would fail again
        // just the same, so only the time-out and the general failures are tried anew.
        bool retried;
    };
    const Case cases[] = {
        {1, std::nullopt, "", false},
        {2, std::nullopt, "您的用户名或密码输入错误，请重试！", false},
        {5, "帐号已被冻结", "帐号已被冻结", false},
        {1000, std::nullopt, "登录超时，请您重新尝试！", true},
        {3, std::nullopt, "用户登录失败，请您重新尝试！", true},
        {107, std::nullopt, "用户登录失败，请您重新尝试！", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new screen each time: it logs in as it loads (the answer never comes, so the
        // kernel resends it; the unanswered guest login of the launch is resent too).
        const size_t logins = gatewayLogins("10086");
        auto screen = std::make_shared<LMRegisterSucViewController>("10086", "secret", "小明", "10086");
        // On the first round only the login screen is on the stack and must stay; later rounds
        // first take away the previous case's screen.
        if (presented()->viewControllers().size() > 1) presented()->popViewControllerAnimated(false);
        presented()->pushViewController(screen, false);
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] { return gatewayLogins("10086") == logins + 1; }));
        screen->OnLoginWithType(c.code, 0, c.reason);
        EXPECT_EQ(tip(), c.tip);
        // Just past the first retry's delay of 2 seconds.
        driver->advance(2.1);
        if (c.retried) {
            ASSERT_TRUE(waitUntil([&] { return gatewayLogins("10086") == logins + 2; }));
        } else {
            settle(0.1);
            EXPECT_EQ(gatewayLogins("10086"), logins + 1);
        }
    }
}

TEST_F(RegisterSuccessTest, AfterTheLoginDoneClosesTheWholeStackAndTheEditorOpens) {
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    // With no answer coming, the screen is still waiting for its login when the link is tapped, so
    // the tap may only show the tip and must not open the editor.
    LMRegisterSucViewController* screen = openSuccess();
    ASSERT_TRUE(screen);
    // Either there is no left button at all or its view is hidden; both count.
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem() &&
                 !screen->navigationItem().leftBarButtonItem()->customView()->isHidden())
        << "no way back to the form";
    ASSERT_TRUE(tapButton("快去完善个人资料吧"));
    EXPECT_EQ(tip(), "正在登录...");
    EXPECT_EQ(top(), screen);
    driver->advance(2.5);

    gateway("answer", {{"type", 102}, {"mode", "reply"}});
    // The first attempt went unanswered, so a new one is started now that the gateway replies.
    screen->loginAction();
    ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));
    driver->advance(1);
    ASSERT_TRUE(tapButton("快去完善个人资料吧"));
    driver->advance(1);
    auto* editor = dynamic_cast<LMChangeInfoViewController*>(top());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isPush());
    // Back to the success screen, whose "完成" is what closes the stack.
    presented()->popViewControllerAnimated(false);
    driver->advance(1);
    ASSERT_TRUE(tapButton("完成"));
    driver->advance(1);
    EXPECT_FALSE(presented()) << "the login screen below went too";
}

TEST_F(RegisterSuccessTest, NoRetryAfterAWrongPasswordOrOffline) {
    LMRegisterSucViewController* screen = openSuccess("10086", {{"result", 2}});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return tip() == "您的用户名或密码输入错误，请重试！"; }));
    // Longer than the three delays together, 2 + 4 + 8 = 14 seconds, so even a full run of retries
    // would have shown.
    driver->advance(20);
    settle(0.1);
    EXPECT_EQ(gatewayCount("login"), 1u);
    EXPECT_FALSE(screen->isLoggingIn());

    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    screen->loginAction();
    // Offline the attempt ends within the call and leaves no retry waiting, which is why "完成"
    // closes the stack at once instead of showing the login tip.
    EXPECT_FALSE(screen->isLoggingIn());
    ASSERT_TRUE(tapButton("完成"));
    driver->advance(1);
    EXPECT_FALSE(presented());
}

}  // namespace
