// The account, settings and menu screens read as a person sees them, in the launched
// application against the simulated service: the side menu for a visitor and a member, the
// login and registration forms, settings with its marks, feedback, and the smaller screens
// reached from settings and the menu.
#include "tests/account-screens/AccountScreensFixture.h"
#include "tests/readability/ReadabilitySupport.h"

#include "LumoraModel/services/LMWebClientManager.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/profile/LMChangeUserMoodViewController.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/settings/LMFlowCountViewController.h"
#include "account/settings/LMLumoraAboutViewController.h"
#include "account/login/LMMoreAccountMangerViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "account/login/LMRegisterSucViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/settings/LMSettingsViewController.h"
#include "account/login/LMSweepQRViewController.h"
#include "account/settings/LMTipSettingsViewController.h"
#include "account/settings/SogouInputSetViewController.h"
#include "screenbase/SlideFrameController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TextView.h"

namespace {

using readability_test::expectReadable;

class AccountReadability : public account_screens::AccountScreensTest {
protected:
    template <class Screen>
    std::shared_ptr<Screen> push() {
        auto screen = std::make_shared<Screen>();
        stack()->pushViewController(screen, false);
        driver->advance(1);
        return screen;
    }
    void pop() {
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    void member() {
        logInMember("10086", "pw");
        ASSERT_TRUE(waitUntil([] {
            auto user = LMWebClientManager::defaultWebClient().currentUserItem();
            return user && user->name().value_or("") == "tester";
        }));
        driver->advance(1);
    }
};

TEST_F(AccountReadability, SideMenuForAVisitorAndAMember) {
    launch();
    app->menuController()->showLeftController(false);
    expectReadable(*driver, "menu-visitor");
    app->menuController()->showRootController(false);
    driver->advance(1);
    member();
    app->menuController()->showLeftController(false);
    expectReadable(*driver, "menu-member");
}

TEST_F(AccountReadability, LoginAndRegistration) {
    launch();
    LMLoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    login->passwordTextField()->setText("secret");
    login->nameTextField()->setText("10086");
    expectReadable(*driver, "login");
    // The login screen's 注册 pushes the form onto its own stack.
    login->registerAction();
    driver->advance(1);
    auto* form = dynamic_cast<LMRegisterViewController*>(top());
    ASSERT_TRUE(form);
    expectReadable(*driver, "register");
    // What a person types must read apart from the placeholders beside it.
    form->nameTextField()->setText("newcomer1");
    form->passwordTextField()->setText("secret12");
    form->confirmPasswordTextField()->setText("secret12");
    form->nickNameTextField()->setText("新人");
    form->phoneTextField()->setText("13800000000");
    form->vcodeTextField()->setText("ab12");
    expectReadable(*driver, "register-typed");
    top()->navigationController()->pushViewController(
        std::make_shared<LMRegisterSucViewController>("newcomer1", "secret12", "新人", "50001"), false);
    driver->advance(1);
    expectReadable(*driver, "register-success");
}

TEST_F(AccountReadability, SettingsWithItsMarksForAMember) {
    launch();
    member();
    foundation::UserDefaults::standard().setBool("isShowNewApp1", false);
    push<LMSettingsViewController>();
    expectReadable(*driver, "settings");
}

TEST_F(AccountReadability, SettingsForAGuest) {
    launch();
    push<LMSettingsViewController>();
    expectReadable(*driver, "settings-guest");
}

TEST_F(AccountReadability, Feedback) {
    launch();
    auto screen = push<LMFeedBackViewController>();
    expectReadable(*driver, "feedback");
    screen->inputTextView()->setText("好用");
    screen->textViewDidChange(*screen->inputTextView());
    expectReadable(*driver, "feedback-typed");
    // The sending box and its two answers, each shown for a second.
    screen->addloadingview();
    readability_test::expectReadableNow(*driver, "feedback-sending");
    screen->updateImgeViewSus();
    readability_test::expectReadableNow(*driver, "feedback-sent");
    driver->advance(LMFeedBackViewController::kResultSeconds + 0.1);
    screen->addloadingview();
    screen->updateImageView();
    driver->advance(0.6);  // the pictures' fade
    readability_test::expectReadableNow(*driver, "feedback-refused");
}

// The profile's photo sheet: its titles over its panel picture, at the window's foot.
TEST_F(AccountReadability, ThePhotoSheet) {
    launch();
    member();
    push<LMChangeInfoViewController>()->showPhotoAction();
    expectReadable(*driver, "photo-sheet");
}

TEST_F(AccountReadability, ScreensReachedFromSettingsAndTheMenu) {
    launch();
    member();
    const std::vector<std::pair<std::string, std::function<void()>>> screens = {
        {"profile", [&] { push<LMChangeInfoViewController>(); }},
        {"signature",
         [&] {
             auto mood = push<LMChangeUserMoodViewController>();
             mood->textView()->setText("sing on");
             mood->textViewDidChange(*mood->textView());
         }},
        // The member's records come from the pay service; the cells are checked with them.
        {"purse",
         [&] {
             auto purse = push<LMMyPurseViewController>();
             ASSERT_TRUE(waitUntil([&] { return !purse->purseList().empty(); }));
         }},
        {"saved-accounts", [&] { push<LMMoreAccountMangerViewController>(); }},
        {"input-method", [&] { push<SogouInputSetViewController>(); }},
        {"reminders", [&] { push<LMTipSettingsViewController>(); }},
        {"traffic", [&] { push<LMFlowCountViewController>(); }},
        {"about", [&] { push<LMLumoraAboutViewController>(); }},
        {"recommended-apps", [&] { push<LMRecommentAppListViewController>(); }},
        {"qr-login", [&] { push<LMSweepQRViewController>(); }},
    };
    for (const auto& [name, open] : screens) {
        SCOPED_TRACE(name);
        open();
        expectReadable(*driver, name);
        pop();
    }
}

}  // namespace
