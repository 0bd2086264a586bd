// The login screen with the real account manager and kernel against the simulated gateway
// and outside-login pages: own-account logins and their failures, the result table, the
// prefilled fields, where immediate tips show, the finish button, the password kept out of
// everything but the owner-only secrets file, and the QQ, Chirplet, Facebook and Twitter
// roads with their time-outs.
#include "tests/account-screens/AccountScreensFixture.h"

#include "account/login/LMRegisterViewController.h"
#include "account/login/TwitterAuthorizationViewController.h"
#include "widgets/LMImageCategory.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarItem.h"
#include "tests/support/TestHome.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

using account_screens::json;

// Drives the login screen from outside, by taps, typed text and scripted answers, and checks what
// is shown, what was requested and what was stored. Each test launches the app first and then
// opens the login stack. Answers are prepared on the gateway or the web pages before the tap that
// asks for them. After it, waitUntil covers work that ends with an answer, while driver->advance
// moves slides, tips and time-outs along. The user defaults and the account outlive a single login
// screen, so tests that loop over cases set them again or order their rows to suit.
class LoginScreenTest : public account_screens::AccountScreensTest {
protected:
    // Types into both fields, letting the form's slide end before each tap.
    void typeAccount(LMLoginViewController& login, const std::string& name, const std::string& password) {
        // A fatal assertion here returns from this helper only; the calling test runs on after it.
        ASSERT_TRUE(typeInto(*login.nameTextField(), name));
        driver->advance(0.5);
        ASSERT_TRUE(typeInto(*login.passwordTextField(), password));
        driver->advance(0.5);
    }
    // The tip box's top edge on the screen (the tip cover holds the box first).
    double tipTop() const {
        // With no tip, or a cover without its box, the result is -1000. No test expects that
        // position, so a missing tip fails the comparison instead of reading through a null
        // pointer.
        ui::View* cover = driver->findByTag(LMBaseViewController::kTipTag);
        if (!cover || cover->subviews().empty()) return -1000;
        return cover->subviews().front()->frame().y();
    }
    // Returns null when there is no left item or its custom view is not a button, so callers
    // assert on the result before using it. The pointer is borrowed from the navigation item and
    // must not be kept after the screen is gone.
    ui::Button* finishButton(LMLoginViewController& login) {
        const auto& item = login.navigationItem().leftBarButtonItem();
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
    static std::string readAll(const std::filesystem::path& file) { return lumora::testing::readFile(file); }
};

TEST_F(LoginScreenTest, OwnAccountLandsInTheHallAndThePasswordStaysInTheSecretsFile) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(driver->navigationTitles(), std::vector<std::string>{"登录"});
    expectSnapshot("account-login-empty", {"使用以下帐号登录", "注册"});
    EXPECT_EQ(login->nameTextField()->placeholder(), "Lumora帐号/用户名");
    EXPECT_EQ(login->passwordTextField()->placeholder(), "密码");

    // The text is distinctive enough that the substring searches below in the view tree, the files
    // and the log cannot match it by chance.
    const std::string password = "Pw#7355608 s3cret";
    // Capturing starts before the first key is typed, so the check at the end also covers the
    // typing and not just the login request.
    lumora::testing::LogCapture log;
    typeAccount(*login, "10086", password);
    EXPECT_EQ(login->theContentView()->frame().y(), -44) << "the form rises while a field is edited";
    EXPECT_EQ(driver->viewTree().find(password), std::string::npos) << "the view tree shows no password";

    ASSERT_TRUE(tapButton("登录"));
    // Checked before any time is advanced: the loading view has to be up as a direct result of the
    // tap, not after the first answer.
    EXPECT_TRUE(fullLoadingShown());
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kFullLoadingTag), "正在登录...");
    driver->advance(0.5);
    EXPECT_EQ(login->theContentView()->frame().y(), 0);
    ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));
    driver->advance(1);
    EXPECT_FALSE(presented()) << "the login stack is dismissed";
    EXPECT_FALSE(fullLoadingShown());
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("isLogin"));
    EXPECT_FALSE(dynamic_cast<LMLoginViewController*>(top()));

    // The user information and the saved accounts are written after the login.
    ASSERT_TRUE(waitUntil([] {
        // The user item may still be null and its name unset while the information is on its way;
        // both count as "not yet" and keep the wait going.
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user && user->name().value_or("") == "tester";
    }));
    driver->advance(1);
    // Flushes the defaults to disk first, so the search below reads what was really saved and not
    // an earlier state of the files.
    foundation::UserDefaults::standard().synchronize();
    std::vector<std::filesystem::path> holding;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home().root()))
        if (entry.is_regular_file() && readAll(entry.path()).find(password) != std::string::npos)
            holding.push_back(entry.path());
    // Exactly one match is required, which also makes the reads of holding[0] below valid. None
    // would mean the password was not saved, two that it leaked into another file.
    ASSERT_EQ(holding.size(), 1u) << "only the secrets file holds the password";
    EXPECT_EQ(holding[0].filename(), "secrets.json");
    struct stat info {};
    ASSERT_EQ(::stat(holding[0].c_str(), &info), 0);
    // The mask drops the file type bits that stat keeps in the same field. What is left must be
    // 0600: read and write for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_FALSE(log.contains(password)) << "never logged";
}

// One login screen serves all the cases. The name and password are typed once and stay in the
// fields after a refusal, so each round only needs another tap on the button.
TEST_F(LoginScreenTest, RefusedLoginsShowTheirTipsAndTheScreenStays) {
    launch();
    struct Case {
        const char* name;
        json answer;
        std::string tip;
    };
    // The rows separate three sources of the tip: a fixed text for result 2, the gateway's own
    // reason for result 5, and the general text for result 3, which comes without a reason.
    const Case cases[] = {
        {"wrong password", {{"result", 2}}, "您的用户名或密码输入错误，请重试！"},
        {"refused with a reason", {{"result", 5}, {"reason", "帐号已被冻结"}}, "帐号已被冻结"},
        {"another refusal", {{"result", 3}}, "用户登录失败，请您重新尝试！"},
    };
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    typeAccount(*login, "10086", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gateway("login", c.answer);
        ASSERT_TRUE(tapButton("登录"));
        ASSERT_TRUE(waitUntil([&] { return !tip().empty(); }));
        EXPECT_EQ(tip(), c.tip);
        EXPECT_FALSE(fullLoadingShown());
        EXPECT_EQ(top(), login);
        // Clearing the tip matters for the next round as well: its waitUntil accepts any text, so
        // a tip left over from this case would end that wait too early.
        driver->advance(2.5);
        EXPECT_EQ(tip(), "") << "tips last 2 s";
    }

    // An answer that never comes: the account manager's 20 s timer.
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    ASSERT_TRUE(tapButton("登录"));
    // The three cases above sent one login each, so the fourth is the one left unanswered. A row
    // added to the table must raise this number, or the wait ends before the request has arrived.
    ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") >= 4; }));
    // The two steps stand on either side of the 20 s limit: at 19.9 s the wait must still be on,
    // and at 20.1 s the tip must have replaced it.
    driver->advance(19.9);
    EXPECT_TRUE(fullLoadingShown());
    EXPECT_EQ(tip(), "");
    driver->advance(0.2);
    EXPECT_EQ(tip(), "登录超时，请您重新尝试！");
    EXPECT_FALSE(fullLoadingShown());
}

// Hands result codes straight to the screen's login callback, without a gateway, so codes can be
// tried whatever the server would send.
TEST_F(LoginScreenTest, ResultTable) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    struct Case {
        int code;
        std::string tip;  // "" for none
    };
    // Every row is called with the same reason text. A row that expects another tip therefore also
    // shows that the reason is ignored for its code: 5 and -97 display it, 3 shows the general
    // text in spite of it, and 104, 106 and -50 show nothing.
    const Case cases[] = {
        {2, "您的用户名或密码输入错误，请重试！"}, {5, "对方理由"}, {-97, "对方理由"},
        {104, ""}, {106, ""}, {-50, ""}, {1000, "登录超时，请您重新尝试！"},
        {3, "用户登录失败，请您重新尝试！"}, {4, "用户登录失败，请您重新尝试！"},
        {105, "用户登录失败，请您重新尝试！"}, {107, "用户登录失败，请您重新尝试！"},
        {-96, "用户登录失败，请您重新尝试！"}, {1001, "用户登录失败，请您重新尝试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // No login was started here, so the loading view is put up by hand; otherwise the check
        // that the result takes it down would pass without testing anything.
        login->addFullLoadView("正在登录...", 0.7);
        login->OnLoginWithType(c.code, 0, std::string("对方理由"));
        EXPECT_FALSE(fullLoadingShown());
        EXPECT_EQ(tip(), c.tip);
        EXPECT_TRUE(presented());
        EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("isLogin"));
        driver->advance(2.5);
    }
    // A failure with no reason shows no empty tip.
    login->OnLoginWithType(5, 0, std::nullopt);
    // Looks for the tip view itself, because an empty box on the screen and no box at all could
    // both read as empty text.
    EXPECT_EQ(driver->findByTag(LMBaseViewController::kTipTag), nullptr);

    // Success has to come last: it dismisses the login stack, and the login pointer must not be
    // used after that.
    login->addFullLoadView("正在登录...", 0.7);
    login->OnLoginWithType(1, 10086, std::nullopt);
    driver->advance(1);
    EXPECT_FALSE(fullLoadingShown());
    EXPECT_FALSE(presented());
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("isLogin"));
}

TEST_F(LoginScreenTest, PrefilledFromTheSavedAccountUnlessAddingOne) {
    launch();
    struct Case {
        const char* name;
        std::string savedName, savedPassword;
        int type;
        std::string shownName, shownPassword;
    };
    // Name and password are filled in independently, so one shows without the other. With type 1
    // both stay empty although an account is saved.
    const Case cases[] = {
        {"saved account", "10086", "pw-1", 0, "10086", "pw-1"},
        {"adding an account", "10086", "pw-1", 1, "", ""},
        {"no saved password", "10086", "", 0, "10086", ""},
        {"no saved name", "", "pw-1", 0, "", "pw-1"},
        {"nothing saved", "", "", 0, "", ""},
    };
    auto& defaults = foundation::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written in every round before the screen is opened, so no value remains
        // from the row before and the new screen finds them in place.
        defaults.setString("UDID", c.savedName);
        defaults.setString("Password", c.savedPassword);
        LMLoginViewController* login = openLogin(c.type);
        ASSERT_TRUE(login);
        EXPECT_EQ(login->viewType(), c.type);
        EXPECT_EQ(login->nameTextField()->text(), c.shownName);
        EXPECT_EQ(login->passwordTextField()->text(), c.shownPassword);
        // Only the first row meets all three conditions, so the prefilled picture is compared
        // once.
        if (c.type == 0 && !c.savedName.empty() && !c.savedPassword.empty())
            expectSnapshot("account-login-prefilled", {"10086"});
        presented()->dismissViewControllerAnimated(false);
        driver->advance(1);
    }
}

TEST_F(LoginScreenTest, ImmediateTipsShowHigherWhileAFieldIsEdited) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    // The top edge of a box 150 high in the middle of the view. A view 480 high, for example,
    // gives (480 - 150) / 2 = 165.
    const double centred = (login->view().bounds().height() - 150) / 2;

    // An empty field: the utility's tip, no loading view.
    ASSERT_TRUE(typeInto(*login->nameTextField(), "10086"));
    driver->advance(0.5);
    ASSERT_TRUE(tapButton("登录"));
    // The password is still empty, so the tap is refused on the spot. The name field is still
    // being edited, which puts the box at 60; after the return key the same refusal appears in the
    // centre.
    EXPECT_EQ(tip(), "用户登录失败，请您重新尝试！");
    EXPECT_EQ(tipTop(), 60);
    EXPECT_FALSE(fullLoadingShown());
    driver->pressReturn();
    driver->advance(2.5);
    ASSERT_TRUE(tapButton("登录"));
    EXPECT_EQ(tip(), "用户登录失败，请您重新尝试！");
    EXPECT_EQ(tipTop(), centred);
    driver->advance(2.5);

    // No network: the no-network tip, nothing sent.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    // With both fields filled, the empty-field refusal no longer comes first and the tap gets as
    // far as the network check.
    login->passwordTextField()->setText("pw");
    const size_t logins = gatewayCount("login");
    ASSERT_TRUE(tapButton("登录"));
    // This tip has a tag of its own, so it is read by that tag and not through tip().
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_FALSE(fullLoadingShown());
    // Leaves time for a login sent by mistake to reach the gateway before the counts are compared.
    settle(0.2);
    EXPECT_EQ(gatewayCount("login"), logins);
}

TEST_F(LoginScreenTest, TheChosenInAppKeyboardTypesIntoTheFieldBeingEdited) {
    launch();
    // The choice is stored before the login and registration screens are made, so their fields can
    // pick up the keyboard as they are built.
    foundation::UserDefaults::standard().setBool(iFlyInputUtil::kInputMethodKey, true);
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    const auto keyboard = iFlyInputUtil::sharedInstance().getKeyboardView();
    ASSERT_TRUE(tapButton("注册"));
    driver->advance(1);
    auto* form = dynamic_cast<LMRegisterViewController*>(top());
    ASSERT_TRUE(form);
    driver->window().layoutIfNeeded();
    const std::pair<const char*, XXYTextField*> fields[] = {
        {"registration captcha", form->vcodeTextField()},
        {"registration name", form->nameTextField()},
    };
    // One shared keyboard serves all the fields, so its responder has to follow the tapped field
    // before the text is typed. The return key ends the editing, so the next field starts from a
    // form at rest.
    const auto typeWithTheKit = [&](XXYTextField* field) {
        ASSERT_TRUE(field);
        EXPECT_EQ(field->inputView(), keyboard) << "the kit keyboard, not the system's";
        ASSERT_TRUE(driver->tap(*field));
        driver->advance(0.6);
        EXPECT_EQ(keyboard->responder(), field);
        keyboard->typeText("a1");
        EXPECT_EQ(field->text(), "a1");
        driver->pressReturn();  // the form moves back
        driver->advance(0.6);
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        typeWithTheKit(field);
    }
    // Pops only the registration form. The login screen below it is still the same object, so its
    // two fields can be tested through the pointer taken earlier.
    presented()->popViewControllerAnimated(false);
    driver->advance(1);
    for (XXYTextField* field : {login->nameTextField(), login->passwordTextField()}) {
        SCOPED_TRACE(field == login->nameTextField() ? "login name" : "login password");
        typeWithTheKit(field);
    }
}

TEST_F(LoginScreenTest, TheFinishButtonLetsOnlyTheLoggedInOrTheOfflineLeave) {
    launch();
    // The home screen logged a guest in at launch; the table starts from nobody logged in.
    account().logOut();
    driver->advance(1);
    struct Case {
        const char* name;
        bool loggedIn;
        bool online;
        bool shown;
    };
    // The button shows when somebody is logged in or there is no network. The logged-in row stays
    // last because nothing logs out between rounds, and it is online so that the login can reach
    // the gateway.
    const Case cases[] = {
        {"not logged in, online", false, true, false},
        {"not logged in, offline", false, false, true},
        {"logged in", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::Reachability::shared().setOverride(c.online ? foundation::NetworkStatus::ReachableViaWiFi
                                                                : foundation::NetworkStatus::NotReachable);
        if (c.loggedIn) logInMember("10086", "pw");
        LMLoginViewController* login = openLogin();
        ASSERT_TRUE(login);
        ui::Button* finish = finishButton(*login);
        ASSERT_TRUE(finish);
        // The button exists even when it may not be used; it is hidden, not left out, which is why
        // the assertion above holds for every row.
        EXPECT_EQ(!finish->isHidden(), c.shown);
        if (c.shown) {
            ASSERT_TRUE(driver->tap(*finish));
            driver->advance(1);
            EXPECT_FALSE(presented());
        } else {
            // With the button hidden the screen offers no such way out, so the test closes the
            // stack itself to give the next row a fresh one.
            presented()->dismissViewControllerAnimated(false);
            driver->advance(1);
        }
    }
}

TEST_F(LoginScreenTest, TheRegisterButtonPushesOnTheLoginStack) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(tapButton("注册"));
    driver->advance(1);
    ASSERT_TRUE(presented());
    // Two controllers on the presented stack show that registration was pushed over the login and
    // not presented as a stack of its own.
    EXPECT_EQ(presented()->viewControllers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<LMRegisterViewController*>(top()));
    EXPECT_EQ(driver->navigationTitles(), (std::vector<std::string>{"登录", "注册"}));
}

// --- Outside services -------------------------------------------------------------------------

struct OutsideCase {
    // Becomes the last part of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    // Forms the route of the authorization page to stall, and picks out the Twitter road, which
    // needs an extra step.
    const char* service;
    const char* button;  // the button's picture
    json next;           // control outsideLoginNext; null: success
    bool stall;          // the authorization page does not answer
    // What the screen shows: logged in, or the tip at once (after the answers), or the
    // time-out tip after `timeout` seconds (0: none).
    bool loggedIn;
    std::string tip;
    double timeout;
    // The default lets rows leave it out; only the refused Facebook login sets it.
    bool alert = false;
};

// Inherits the login helpers and adds the parameter, so one test body runs once for each row of
// the table below.
class OutsideLoginTest : public LoginScreenTest, public ::testing::WithParamInterface<OutsideCase> {};

// Finds the button by its background picture. The check on the picture itself keeps a name without
// a picture from matching some button that has no background. Returns null when nothing matches.
ui::Button* outsideButton(ui::TestDriver& driver, const std::string& image) {
    const auto picture = LMImageCategory::imageWithName(image);
    for (ui::Button* button : driver.findAll<ui::Button>())
        if (button->backgroundImageForState(ui::kControlStateNormal) == picture && picture) return button;
    return nullptr;
}

TEST_P(OutsideLoginTest, FollowsTheResultTable) {
    const OutsideCase& c = GetParam();
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    // Set before the tap, as it decides the outcome of the next outside login. Rows with null set
    // nothing and get a success, or silence if the page is stalled.
    if (!c.next.is_null()) webCommand("outsideLoginNext", c.next);
    if (c.stall) script({{"route", std::string("outsideLogin/") + c.service + "/authorize"}, {"fault", "stall"}});
    // Counted before the tap, so the wait below needs a new request and is not satisfied by an
    // earlier one.
    const size_t requests = webRequests("outsideLogin").size();
    ui::Button* button = outsideButton(*driver, c.button);
    ASSERT_TRUE(button) << c.button;
    ASSERT_TRUE(driver->tap(*button));
    // Twitter asks from its authorisation screen once that is on screen.
    if (std::string(c.service) == "twitter") driver->advance(1);
    ASSERT_TRUE(waitUntil([&] { return webRequests("outsideLogin").size() > requests; }));

    if (c.loggedIn) {
        // The launch's guest is logged in already: wait for the outside account.
        ASSERT_TRUE(waitUntil([] { return account().isLogin() && !account().isGuest(); }));
        driver->advance(1);
        EXPECT_FALSE(presented());
        EXPECT_EQ(account().userLoginType(), 1) << "an outside account";
        driver->advance(40);
        EXPECT_EQ(driver->findByText("登录超时，请您重新尝试！"), nullptr) << "no time-out after a login";
        return;
    }
    // A login that fails can end in three ways: a tip brought by the answer, a quiet end with
    // neither tip nor loading view, or no result yet, which leaves the loading view up until the
    // time-out.
    if (!c.tip.empty()) {
        ASSERT_TRUE(waitUntil([&] { return tip() == c.tip; })) << tip();
    } else if (c.timeout == 0) {
        ASSERT_TRUE(waitUntil([&] { return !fullLoadingShown(); }));
        // The extra wait gives a tip that follows the end of loading a chance to appear before its
        // absence is checked.
        settle(0.2);
        EXPECT_EQ(driver->findByTag(LMBaseViewController::kTipTag), nullptr);
    } else {
        settle(0.3);
        EXPECT_EQ(tip(), "");
    }
    if (c.alert) {
        ASSERT_TRUE(driver->visibleAlert());
        EXPECT_EQ(driver->visibleAlert()->message(), "授权应用失败，请确定设置中是否允许授权应用");
        driver->tapAlertButton(0);
    }
    // Steps to either side of the limit: for 10 s it advances 9.9 and then 0.2, ending at 10.1.
    // This relies on the settle(0.3) above not counting towards the limit, since 0.3 + 9.9 would
    // already be past it.
    if (c.timeout > 0) {
        EXPECT_TRUE(fullLoadingShown());
        driver->advance(c.timeout - 0.1);
        EXPECT_NE(tip(), "登录超时，请您重新尝试！");
        driver->advance(0.2);
        EXPECT_EQ(tip(), "登录超时，请您重新尝试！");
    } else {
        driver->advance(2.5);
        driver->advance(40);
        EXPECT_EQ(tip(), "") << "no time-out tip after an answer";
    }
    EXPECT_FALSE(fullLoadingShown());
    EXPECT_TRUE(presented());
}

// The services differ in how they fail. A cancel ends quietly for QQ, Chirplet and Twitter, but on
// the Facebook road both cancel and failure leave the screen waiting for its 30 s limit. QQ and
// Chirplet give up after 10 s, and a Twitter failure brings no tip. In qq_silence, for example,
// nothing is armed, the page stalls and the tip is empty, so the test takes the time-out branch
// with 10.
const OutsideCase kOutsideCases[] = {
    {"qq_success", "qq", "Btn_qq_login", nullptr, false, true, "", 0},
    {"qq_cancel", "qq", "Btn_qq_login", {{"service", "qq"}, {"outcome", "cancel"}}, false, false, "", 0},
    {"qq_failure", "qq", "Btn_qq_login", {{"service", "qq"}, {"outcome", "failure"}}, false, false,
     "用户登录失败，请您重新尝试！", 0},
    {"qq_silence", "qq", "Btn_qq_login", nullptr, true, false, "", 10},
    {"chirplet_success", "chirplet", "Btn_chirplet_login", nullptr, false, true, "", 0},
    {"chirplet_cancel", "chirplet", "Btn_chirplet_login", {{"service", "chirplet"}, {"outcome", "cancel"}}, false,
     false, "", 0},
    {"chirplet_failure", "chirplet", "Btn_chirplet_login", {{"service", "chirplet"}, {"outcome", "failure"}}, false,
     false, "用户登录失败，请您重新尝试！", 0},
    {"chirplet_silence", "chirplet", "Btn_chirplet_login", nullptr, true, false, "", 10},
    {"facebook_success", "facebook", "Btn_fb_login", nullptr, false, true, "", 0},
    {"facebook_cancel", "facebook", "Btn_fb_login", {{"service", "facebook"}, {"outcome", "cancel"}}, false, false,
     "", 30},
    {"facebook_refused", "facebook", "Btn_fb_login", {{"service", "facebook"}, {"outcome", "refused"}}, false, false,
     "用户登录失败，请您重新尝试！", 0, true},
    {"facebook_failure", "facebook", "Btn_fb_login", {{"service", "facebook"}, {"outcome", "failure"}}, false, false,
     "", 30},
    {"facebook_silence", "facebook", "Btn_fb_login", nullptr, true, false, "", 30},
    {"twitter_success", "twitter", "Btn_tt_login", nullptr, false, true, "", 0},
    {"twitter_cancel", "twitter", "Btn_tt_login", {{"service", "twitter"}, {"outcome", "cancel"}}, false, false, "",
     0},
    {"twitter_failure", "twitter", "Btn_tt_login", {{"service", "twitter"}, {"outcome", "failure"}}, false, false,
     "", 0},
    // No loading view before the authorization answers, so no time-out either.
    {"twitter_silence", "twitter", "Btn_tt_login", nullptr, true, false, "", 0},
};

// Names each run after its row instead of its index, as in
// Services/OutsideLoginTest.FollowsTheResultTable/qq_cancel, so one case can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Services, OutsideLoginTest, ::testing::ValuesIn(kOutsideCases),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

TEST_F(LoginScreenTest, ABridgeRefusalShowsItsReasonAndEndsTheWait) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    // The QQ authorization itself is left to succeed; the refusal comes one step later, from the
    // bridge, and its reason must reach the tip word for word.
    script({{"route", "qqBridge/qqApp/mInterface.php"},
            {"body", R"({"result": "fail", "code": 5, "reason": "该QQ未绑定"})"},
            {"type", "json"}});
    ui::Button* qq = outsideButton(*driver, "Btn_qq_login");
    ASSERT_TRUE(qq);
    ASSERT_TRUE(driver->tap(*qq));
    ASSERT_TRUE(waitUntil([&] { return tip() == "该QQ未绑定"; }));
    driver->advance(12);
    EXPECT_EQ(tip(), "") << "the answer cancelled the time-out";
}

TEST_F(LoginScreenTest, ATwitterLoginStartsWithoutAnOldTokenAndACancelChangesNothing) {
    launch();
    auto& defaults = foundation::UserDefaults::standard();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    webCommand("outsideLoginNext", {{"service", "twitter"}, {"outcome", "cancel"}});
    // The old token is planted just before the tap and looked for right after it, with no time
    // advanced between, so the tap itself has to remove it.
    defaults.setString(LMOMGWebClientManager::kTwitterTokenKey, "oauth_token=old-1&oauth_token_secret=s");
    ui::Button* twitter = outsideButton(*driver, "Btn_tt_login");
    ASSERT_TRUE(twitter);
    ASSERT_TRUE(driver->tap(*twitter));
    EXPECT_FALSE(defaults.stringForKey(LMOMGWebClientManager::kTwitterTokenKey).has_value());
    driver->advance(1);
    // First the request must be out, then the cancel needs time to come back, and only then is
    // time advanced for the screen to close. Checking sooner would find the authorisation screen
    // still on top.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("outsideLogin", "twitter/authorize").empty(); }));
    settle(0.3);
    driver->advance(1);  // the authorisation screen closes
    EXPECT_FALSE(fullLoadingShown());
    EXPECT_EQ(driver->findByTag(LMBaseViewController::kTipTag), nullptr);
    EXPECT_EQ(top(), login);
    // After a cancel there is no account to register, so nothing may be sent to the passport's
    // Twitter page.
    EXPECT_TRUE(webRequests("passport", "twitter/twitter_reg.php").empty());
}

}  // namespace

TEST_F(LoginScreenTest, TheTwitterRoadShowsTheAuthorisationScreenOverTheLogin) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    // A page that does not answer keeps the authorisation screen open and asking, so it can be
    // examined and then left with its own cancel button. An answer could close it before the
    // checks.
    script({{"route", "outsideLogin/twitter/authorize"}, {"fault", "stall"}});
    ui::Button* twitter = outsideButton(*driver, "Btn_tt_login");
    ASSERT_TRUE(twitter);
    ASSERT_TRUE(driver->tap(*twitter));
    driver->advance(1);
    ASSERT_TRUE(waitUntil([&] { return !webRequests("outsideLogin", "twitter/authorize").empty(); }));
    auto* authorization = dynamic_cast<TwitterAuthorizationViewController*>(top());
    ASSERT_TRUE(authorization);
    EXPECT_TRUE(authorization->isAsking());
    ASSERT_TRUE(tapButton(TwitterAuthorizationViewController::kCancelTitle));
    driver->advance(1);
    EXPECT_EQ(top(), login);
    EXPECT_FALSE(fullLoadingShown());
    EXPECT_EQ(driver->findByTag(LMBaseViewController::kTipTag), nullptr);
}
