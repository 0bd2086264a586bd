// Logging in from the side menu's header: once the login screen has gone, the menu still out
// shows the member's header (name, own picture), and the page's menu button closes it, as a
// click on the page's strip does. A login the service refuses for its password is told on
// the login screen.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "app/LMLeftViewController.h"
#include "platform/ui/Label.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "platform/ui/Button.h"
#include "screenbase/SlideFrameController.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

class MenuLoginWindowTest : public QuietWorldAppTest {
protected:
    SlideFrameController& container() { return *app().menuController(); }
    bool menuOut() { return container().menuFlags().showingLeftView; }
    LMLeftViewController& menu() { return dynamic_cast<LMLeftViewController&>(*container().leftViewController()); }
    // The menu's header as shown: the member's variant with the member's name and own
    // picture (not the default one).
    bool memberHeaderShown(const std::string& name) {
        const auto& header = menu().headloginView();
        if (!header || !header->superview() || !isShown(*header) || !findByText(*header, name)) return false;
        auto* picture = find<LMImageView>(*header);
        return picture && picture->image() && picture->image() != ui::Image::named("user_defaut_image.png");
    }
    // From the hall: the menu's header opens the login screen.
    LMLoginViewController* openLogin() {
        ui::View* button = findByAccessibilityLabel(window(), "menu");
        if (!button) return nullptr;
        click(*button);
        pass(0.6);
        ui::View* header = findByTitle(window(), "登录/注册");
        if (!header) return nullptr;
        click(*header);
        pass(1);
        return dynamic_cast<LMLoginViewController*>(top());
    }
    // The name and password typed, 登录 clicked.
    bool typeLogin(LMLoginViewController& login, const std::string& name, const std::string& password) {
        click(*login.nameTextField());
        pass(0.6);
        typeKeys(name);
        click(*login.passwordTextField());
        pass(0.6);
        typeKeys(password);
        ui::View* send = findByTitle(login.view(), "登录");
        return send && click(*send);
    }
    // The login screen's button of an outside service, by its picture.
    bool clickOutside(LMLoginViewController& login, const std::string& picture) {
        const auto image = LMImageCategory::imageWithName(picture);
        for (ui::Button* button : findAll<ui::Button>(login.view()))
            if (image && button->backgroundImageForState(ui::kControlStateNormal) == image) return click(*button);
        return false;
    }
};

struct LoginWay {
    const char* name;
    bool outside;  // the QQ button, else the own account's name and password
};

void PrintTo(const LoginWay& way, std::ostream* out) { *out << way.name; }

class MenuAfterLoginWindowTest : public MenuLoginWindowTest, public ::testing::WithParamInterface<LoginWay> {};

TEST_P(MenuAfterLoginWindowTest, ShowsTheMemberAndItsButtonClosesIt) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(GetParam().outside ? clickOutside(*login, "Btn_qq_login") : typeLogin(*login, "10086", "secret"));
    ASSERT_TRUE(waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); }));
    ASSERT_TRUE(waitFor([&] { return !dynamic_cast<LMLoginViewController*>(top()); }));
    pass(1);
    ASSERT_TRUE(menuOut()) << "the login screen's going closed the menu";
    // The member's name and picture come with the user information, after the login.
    const auto name = [] {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->name().value_or("") : std::string();
    };
    ASSERT_TRUE(waitFor([&] { return !name().empty(); }));
    // The header follows them, without reopening the menu.
    EXPECT_TRUE(waitFor([&] { return memberHeaderShown(name()); }, 10)) << shownTexts(menu().view());
    writePicture(shownPicture(), "window-menu", std::string("menu-after-login-") + GetParam().name);

    // The page's menu button, in the strip the open menu leaves, closes the menu.
    ui::View* button = findByAccessibilityLabel(window(), "menu");
    ASSERT_TRUE(button);
    ASSERT_GT(frameInWindow(*button).minX(), 200) << "the page is not aside";
    click(centreInWindow(*button));
    pass(0.6);
    EXPECT_FALSE(menuOut()) << "the page's menu button left the menu out";
    writePicture(shownPicture(), "window-menu", std::string("menu-closed-by-its-button-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Ways, MenuAfterLoginWindowTest,
                         ::testing::Values(LoginWay{"own", false}, LoginWay{"qq", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuLoginWindowTest, AWrongPasswordIsToldOnTheLoginScreen) {
    launch();
    ASSERT_TRUE(peers().post("/gateway/login", {{"result", 2}}).ok);
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    ASSERT_TRUE(typeLogin(*login, "10086", "wrong"));
    ui::View* tip = nullptr;
    EXPECT_TRUE(waitFor([&] {
        tip = findByText(window(), "您的用户名或密码输入错误，请重试！");
        return tip && isShown(*tip);
    })) << shownTexts(window());
    writePicture(shownPicture(), "window-menu", "login-wrong-password");
    EXPECT_EQ(top(), login) << "the login screen stays";
    EXPECT_FALSE(LMOMGWebClientManager::defaultWebClient().isLogin());
}

}  // namespace
