// The saved-accounts screen with the real account manager: accounts logged in on the device
// listed with the one in use marked (by id or by name), also after registering another from
// the footer, a tap switching, the current one refused, the result table, and an explicit
// logout taking the account off the list.
#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "account/login/LMMoreAccountMangerViewController.h"
#include "account/login/LMRegisterSucViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "widgets/LMImageCategory.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

namespace {

using account_screens::json;

class SavedAccountsTest : public account_screens::AccountScreensTest {
protected:
    // Logs in and waits for the user information, which names the saved entry.
    void logInNamed(const std::string& name, const std::string& password, const std::string& nickName) {
        json info = {{"name", nickName}, {"photo", 3}};
        gateway("user_info", info);
        logInMember(name, password);
        ASSERT_TRUE(waitUntil([&] {
            auto user = LMWebClientManager::defaultWebClient().currentUserItem();
            return user && user->name().value_or("") == nickName;
        }));
        driver->advance(1);
    }
    LMMoreAccountMangerViewController* pushScreen() {
        auto screen = std::make_shared<LMMoreAccountMangerViewController>();
        stack()->pushViewController(screen, false);
        driver->advance(1);
        driver->window().layoutIfNeeded();
        return screen.get();
    }
    // The row showing the name, and whether it carries the in-use mark.
    std::optional<bool> markOf(LMMoreAccountMangerViewController& screen, const std::string& name) {
        for (const auto& cell : screen.tableView()->visibleCells())
            if (cell->textLabel()->text() == name)
                return cell->imageView()->image() == LMImageCategory::imageWithName("Icon_online");
        return std::nullopt;
    }
    int rowOf(LMMoreAccountMangerViewController& screen, const std::string& name) {
        for (const auto& cell : screen.tableView()->visibleCells())
            if (cell->textLabel()->text() == name) return screen.tableView()->indexPathForCell(*cell)->row;
        return -1;
    }
};

TEST_F(SavedAccountsTest, ListsMarksSwitchesAndForgetsOnLogout) {
    launch();
    logInNamed("alice01", "pw-alice", "爱丽丝");
    logInNamed("10086", "pw-number", "号码君");
    LMMoreAccountMangerViewController* screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver->navigationTitles().back(), "多帐号管理");
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    // Logged in by number: marked through the id.
    EXPECT_EQ(markOf(*screen, "号码君"), true);
    EXPECT_EQ(markOf(*screen, "爱丽丝"), false);
    expectSnapshot("account-saved-accounts", {"号码君", "爱丽丝", "注册", "添加帐号"});
    EXPECT_EQ(driver->viewTree().find("pw-alice"), std::string::npos);

    // The account in use: a tip, no login.
    const size_t logins = gatewayCount("login");
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath{0, rowOf(*screen, "号码君")}));
    EXPECT_EQ(tip(), "已登录");
    settle(0.2);
    EXPECT_EQ(gatewayCount("login"), logins);
    driver->advance(2.5);

    // Another one switches.
    gateway("user_info", {{"name", "爱丽丝"}, {"photo", 3}});
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath{0, rowOf(*screen, "爱丽丝")}));
    EXPECT_TRUE(fullLoadingShown());
    ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") == logins + 1; }));
    const json login = service().received("gateway").back();
    ASSERT_TRUE(waitUntil([&] {
        return driver->textInViewWithTag(LMBaseViewController::kImageTipTag) == "切换帐号成功！";
    }));
    EXPECT_FALSE(fullLoadingShown());
    driver->advance(1);  // the information is asked for half a second after the login
    // Logged in by name: marked through the user name once the information is in.
    ASSERT_TRUE(waitUntil([&] { return markOf(*screen, "爱丽丝") == true; }));
    EXPECT_EQ(markOf(*screen, "号码君"), false);

    // An explicit logout removes the account from the list.
    LMWebClientManager::defaultWebClient().logOutCurrentUser();
    screen->refresh();
    driver->window().layoutIfNeeded();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(markOf(*screen, "爱丽丝").has_value());
    EXPECT_TRUE(markOf(*screen, "号码君").has_value());
}

TEST_F(SavedAccountsTest, TheFooterLeadsToRegisteringAndAddingAnAccount) {
    launch();
    LMMoreAccountMangerViewController* screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0) << "no archive: no rows";
    ASSERT_TRUE(tapButton("添加帐号"));
    driver->advance(1);
    auto* login = dynamic_cast<LMLoginViewController*>(top());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->viewType(), 1);
    presented()->dismissViewControllerAnimated(false);
    driver->advance(1);
    ASSERT_TRUE(tapButton("注册"));
    driver->advance(1);
    ASSERT_TRUE(presented());
    EXPECT_EQ(driver->navigationTitles(), std::vector<std::string>{"注册"});
}

TEST_F(SavedAccountsTest, WhichEntryIsTheCurrentUser) {
    launch();
    EXPECT_FALSE(LMMoreAccountMangerViewController::isCurrentUser(json{{"UDID", "10086"}})) << "nobody logged in";
    auto user = shell_test::logInUser(10086, "号码君");
    user->setUserName(std::string("alice01"));
    struct Case {
        const char* name;
        json entry;
        bool current;
    };
    const Case cases[] = {
        {"id as text", {{"UDID", "10086"}}, true},
        {"id as number", {{"UDID", 10086}}, true},
        {"user name", {{"UDID", "alice01"}}, true},
        {"another id", {{"UDID", "10087"}}, false},
        {"another name", {{"UDID", "alice02"}}, false},
        {"name differing in case", {{"UDID", "Alice01"}}, false},
        {"no UDID", json::object(), false},
        {"null UDID", {{"UDID", nullptr}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LMMoreAccountMangerViewController::isCurrentUser(c.entry), c.current);
    }
}

TEST_F(SavedAccountsTest, ResultTable) {
    launch();
    LMMoreAccountMangerViewController* screen = pushScreen();
    ASSERT_TRUE(screen);
    struct Case {
        int code;
        std::string tip;
    };
    const Case cases[] = {
        {2, "您的用户名或密码输入错误，请重试！"},
        {5, "对方理由"},
        {1000, "登录超时，请您重新尝试！"},
        {3, "用户登录失败，请您重新尝试！"},
        {1001, "用户登录失败，请您重新尝试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        screen->addFullLoadView("正在登录...", 0.7);
        screen->OnLoginWithType(c.code, 0, std::string("对方理由"));
        EXPECT_FALSE(fullLoadingShown());
        EXPECT_EQ(tip(), c.tip);
        driver->advance(1);
        EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(top())) << "then the login screen";
        presented()->dismissViewControllerAnimated(false);
        driver->advance(2);
    }
    screen->OnLoginWithType(1, 10086, std::nullopt);
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "切换帐号成功！");
    driver->advance(1);
    EXPECT_FALSE(presented());
}

}  // namespace

namespace {

// A member who came in through QQ registers a second account from the footer: back on the
// list, one row per account, the new one (logged in by the success screen) marked.
TEST_F(SavedAccountsTest, ARegistrationFromTheFooterListsTheNewAccountMarked) {
    launch();
    gateway("user_info", {{"name", "小Q"}, {"photo", 3}});
    ASSERT_TRUE(openLogin());
    ui::Button* qq = nullptr;
    for (ui::Button* button : driver->findAll<ui::Button>())
        if (button->backgroundImageForState(ui::kControlStateNormal) == LMImageCategory::imageWithName("Btn_qq_login"))
            qq = button;
    ASSERT_TRUE(qq);
    // The first question for the user information is only acknowledged: at its time-out
    // the hall plans to ask again, and the answer then comes to another question.
    gateway("answer", {{"type", 605}, {"mode", "ack"}});
    const size_t before = gatewayCount("get_user_info");
    ASSERT_TRUE(driver->tap(*qq));
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return gatewayCount("get_user_info") == before + 1;
    }));
    settle(0.1);
    driver->advance(LMOMGWebClientManager::kUserInfoTimeout);
    gateway("answer", {{"type", 605}, {"mode", "reply"}});
    account().GetCurrentUserInfo();
    auto hasName = [](const std::string& name) {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return account().isLogin() && user && user->name().value_or("") == name;
    };
    ASSERT_TRUE(waitUntil([&] { return hasName("小Q"); }));
    // Whatever the service says from now on names the next account: no question for the
    // information of this one is left waiting.
    gateway("user_info", {{"name", "新人"}, {"photo", 3}});
    const size_t asked = gatewayCount("get_user_info");
    driver->advance(10);
    settle(0.3);
    EXPECT_EQ(gatewayCount("get_user_info"), asked);
    LMMoreAccountMangerViewController* screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(markOf(*screen, "小Q"), true);

    ASSERT_TRUE(tapButton("注册"));
    driver->advance(1);
    auto* form = dynamic_cast<LMRegisterViewController*>(top());
    ASSERT_TRUE(form);
    driver->window().layoutIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return form->httpCookie().has_value(); }));
    form->nameTextField()->setText("newcomer1");
    form->passwordTextField()->setText("secret12");
    form->confirmPasswordTextField()->setText("secret12");
    form->nickNameTextField()->setText("新人");
    form->phoneTextField()->setText("13800000000");
    form->vcodeTextField()->setText(webRequests("passport", "vcode.php").back()["code"].get<std::string>());
    ASSERT_TRUE(tapButton("注册"));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMRegisterSucViewController*>(top()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);  // the information is asked for half a second after the login
        return hasName("新人");
    }));
    driver->advance(1);
    ASSERT_TRUE(tapButton("完成"));
    driver->advance(1);
    ASSERT_EQ(top(), screen);
    driver->window().layoutIfNeeded();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(markOf(*screen, "新人"), true);
    EXPECT_EQ(markOf(*screen, "小Q"), false);
}

}  // namespace
