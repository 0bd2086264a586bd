// The shell with the real managers against the simulated service: launches with the
// downloaded start image, the install ping, logging in and the menu's header, the re-login
// when the network comes back (not after a logout), being squeezed out, the logout at the
// end of a silent background period, and saved receipts sent again on activation.
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "ServiceShellSupport.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "account/login/LMLoginViewController.h"
#include "widgets/LMImageCategory.h"
#include "app/LMLeftViewController.h"
#include "omgSDK/OMGInterface.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "room/LMNewMediaViewController.h"

#include <filesystem>

namespace {

using namespace shell_test;
using nlohmann::json;

TEST_F(ServiceShellTest, TheStartImageDownloadedAfterOneSplashShowsInTheNext) {
    launch();
    ui::View* splash = container().view().viewWithTag(LMAppDelegate::kSplashTag);
    ASSERT_TRUE(splash && splash != &container().view());
    auto* shown = dynamic_cast<ui::ImageView*>(splash->subviews()[1].get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image().get(), ui::Image::named("DefalutImage.jpg").get());
    EXPECT_TRUE(webRequests("portal", "html/urlMessage.json").empty());
    driver->advance(4);
    // The next start image is fetched only at the end of a splash.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("portal", "html/urlMessage.json").empty(); }));
    auto& defaults = foundation::UserDefaults::standard();
    ASSERT_TRUE(waitUntil(
        [&] { return defaults.stringForKey("DefalutImage").value_or("DefalutImage.jpg") != "DefalutImage.jpg"; }));
    const std::string file = *defaults.stringForKey("DefalutImage");
    EXPECT_TRUE(std::filesystem::exists(file));

    launch();
    EXPECT_FALSE(app->wasFirstLaunch());
    splash = container().view().viewWithTag(LMAppDelegate::kSplashTag);
    ASSERT_TRUE(splash && splash != &container().view());
    shown = dynamic_cast<ui::ImageView*>(splash->subviews()[1].get());
    ASSERT_TRUE(shown && shown->image());
    EXPECT_NE(shown->image().get(), ui::Image::named("DefalutImage.jpg").get());
    EXPECT_EQ(shown->image()->pixelWidth(), ui::Image::fromFile(file)->pixelWidth());
}

TEST_F(ServiceShellTest, InstallPingFifteenSecondsAfterLaunch) {
    launch();
    driver->advance(14.5);
    driver->settle();
    EXPECT_TRUE(webRequests("tracking").empty());
    driver->advance(0.6);
    ASSERT_TRUE(waitUntil([&] { return !webRequests("tracking").empty(); }));
    const json ping = webRequests("tracking")[0];
    EXPECT_EQ(ping["path"], "ping/" + LMUitily::defaultUitily().trackingAppKey() + "/");
    EXPECT_EQ(ping["query"][0][0], "devicename");
    EXPECT_EQ(ping["query"][0][1], ui::Device::currentDevice().name());
    EXPECT_EQ(ping["query"][1][0], "mac");
    EXPECT_FALSE(ping["query"][1][1].get<std::string>().empty());
    EXPECT_TRUE(recorder.saw("install ping sent"));
}

TEST_F(ServiceShellTest, LoggingInShowsTheUserInTheMenu) {
    launch();
    driver->advance(4);
    container().showLeftController(false);
    driver->advance(0.5);
    EXPECT_EQ(menu().headunLoginView()->superview(), menu().headView().get());
    logIn();
    // Opening the menu asks for the user's values; their answer brings the user's header.
    container().showRootController(false);
    driver->advance(0.5);
    container().showLeftController(false);
    ASSERT_TRUE(waitUntil([&] { return menu().headloginView()->superview() == menu().headView().get(); }));
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("tester") != nullptr; }));
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    ASSERT_TRUE(user);
    EXPECT_TRUE(driver->findByText("Zu：" + std::to_string(user->userBalance())));
}

// A guest who left a room screen (the room stays held) asks the menu for the QR login, takes
// the prompt and logs in through QQ: the held room logs in again under the new account, but
// the user stays in the open menu, whose header now shows him; the room screen does not
// come back by itself.
TEST_F(ServiceShellTest, ALoginFromTheMenusPromptLeavesTheUserInTheMenu) {
    launch();
    driver->advance(4);
    ASSERT_TRUE(driver->tapAlertButton("稍等一下"));
    auto* home = dynamic_cast<LMHallBaseViewController*>(stack()->topViewController());
    ASSERT_TRUE(home);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(10001, std::string("星光大厅")),
                                                        home, 1);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()); }));
    driver->advance(1);
    dynamic_cast<LMNewMediaViewController*>(stack()->topViewController())->dismissView();
    driver->advance(1);
    ASSERT_EQ(stack()->topViewController(), home);
    ASSERT_TRUE(room().isSuc());

    container().showLeftController(false);
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapRow(*menu().tableView(), ui::IndexPath::forRow(4, 1)));
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapAlertButton("马上登录"));
    driver->advance(1);
    ui::Button* qq = nullptr;
    for (ui::Button* button : driver->findAll<ui::Button>())
        if (button->backgroundImageForState(ui::kControlStateNormal) == LMImageCategory::imageWithName("Btn_qq_login"))
            qq = button;
    ASSERT_TRUE(qq);
    ASSERT_TRUE(driver->tap(*qq));
    ASSERT_TRUE(waitUntil([] { return account().isLogin() && !account().isGuest(); }));
    // The held room logs in again with the new account. Time passes until its login is
    // under way, then stands still: the answer comes in real time, and a clock that ran on
    // meanwhile would reach the attempt's time-out first on an idle machine.
    ASSERT_TRUE(waitUntil([&] {
        if (roomLogins() < 2 && !room().loginUnderWay()) driver->advance(0.5);
        return roomLogins() >= 2 && room().isSuc();
    }));
    driver->advance(3);
    settle(0.2);

    EXPECT_EQ(stack()->presentedViewController(), nullptr) << "the login screen went";
    EXPECT_EQ(stack()->topViewController(), home) << "no room screen opened by itself";
    EXPECT_TRUE(container().menuFlags().showingLeftView);
    EXPECT_EQ(menu().headloginView()->superview(), menu().headView().get());
    EXPECT_EQ(menu().headunLoginView()->superview(), nullptr);
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    ASSERT_TRUE(user);
    EXPECT_TRUE(driver->findByText("Zu：" + std::to_string(user->userBalance())));

    // Entering a room from the hall still opens its screen.
    container().showRootController(false);
    driver->advance(0.5);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(10003, std::string("第三")), home,
                                                        1);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()); }));
}

// The folders of the account files and of the defaults with their secrets are the owner's
// only, also when an earlier run left them open, and so is every file written in them.
TEST_F(ServiceShellTest, AccountAndSettingsFoldersAreTheOwnersOnly) {
    namespace fs = std::filesystem;
    const fs::path home = foundation::paths::home();
    const fs::path folders[] = {home / "Documents", home / "Library" / "Preferences"};
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    launch();
    driver->advance(4);  // the splash's end stores the next start image
    logIn();
    account().GetCurrentUserInfo();  // its answer is archived as the account's information
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folders[0] / "account_prious_info"); }));
    ASSERT_TRUE(waitUntil([&] { return !webRequests("wordFile").empty(); }));
    settle(0.5);
    foundation::UserDefaults::standard().synchronize();
    EXPECT_TRUE(fs::exists(folders[1] / "defaults.json"));
    EXPECT_TRUE(fs::exists(folders[1] / "secrets.json"));
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    std::vector<std::string> open;
    for (const fs::path& folder : folders) {
        if (mode(folder) != fs::perms::owner_all) open.push_back(folder.string());
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::perms wanted = entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
            if (mode(entry.path()) != wanted) open.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
}

TEST_F(ServiceShellTest, NetworkBackLogsInAgainUnlessTheUserLoggedOut) {
    launch();
    driver->advance(4);
    logIn();
    // Lost by a failure: the saved account logs in again when the network returns.
    account().logOut();
    ASSERT_FALSE(account().isLogin());
    const size_t before = gatewayCount("login");
    auto* home = dynamic_cast<LMHallBaseViewController*>(stack()->topViewController());
    ASSERT_TRUE(home);
    home->OnNetWorkStatus(1);
    ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") == before + 1; }));
    ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));

    // After an explicit logout it does not.
    LMWebClientManager::defaultWebClient().logOutCurrentUser();
    account().logOut();
    const size_t after = gatewayCount("login");
    home->OnNetWorkStatus(2);
    settle(0.5);
    EXPECT_EQ(gatewayCount("login"), after);
    home->OnNetWorkStatus(0);
    settle(0.2);
    EXPECT_EQ(gatewayCount("login"), after);
}

TEST_F(ServiceShellTest, SqueezedOutTheLoginScreenShowsWithTheTip) {
    launch();
    driver->advance(4);
    logIn();
    auto room = std::make_shared<CountingScreen>("room side");
    stack()->pushViewController(room, false);
    driver->advance(0.5);
    gateway("status", {{"flag", 0}});
    ASSERT_TRUE(waitUntil([] { return !account().isLogin(); }));
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 2u);  // nothing to pop without a room screen
    auto* login = dynamic_cast<ui::NavigationController*>(stack()->presentedViewController());
    ASSERT_TRUE(login);
    auto* screen = dynamic_cast<LMLoginViewController*>(login->topViewController());
    ASSERT_TRUE(screen);
    ui::View* tip = screen->view().viewWithTag(LMBaseViewController::kTipTag);
    ASSERT_TRUE(tip && tip != &screen->view());
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "您的帐号在另一个地点登录，您被迫下线!");
}

// The media manager's background timer (virtual clock): 1800 s in the background end the
// session; coming back to the foreground earlier cancels it, and the next background
// period counts from its own start.
TEST_F(ServiceShellTest, SilentBackgroundEndsTheSessionOnlyWhileInTheBackground) {
    launch();
    driver->advance(4);
    logIn();
    stack()->pushViewController(std::make_shared<CountingScreen>("list"), false);
    driver->advance(0.5);
    auto& application = ui::Application::sharedApplication();
    application.enterBackground();
    driver->advance(1000);
    application.enterForeground();
    application.becomeActive();
    driver->advance(1000);
    settle(0.2);
    EXPECT_TRUE(account().isLogin());
    EXPECT_EQ(stack()->presentedViewController(), nullptr);

    application.enterBackground();
    driver->advance(1799.9);
    settle(0.2);
    EXPECT_TRUE(account().isLogin()) << "not before 1800 s";
    driver->advance(0.2);
    ASSERT_TRUE(waitUntil([] { return !account().isLogin(); }));
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem());
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 2u);  // no room screen to pop back from
    auto* login = dynamic_cast<ui::NavigationController*>(stack()->presentedViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(login->topViewController()));
}

TEST_F(ServiceShellTest, ActivationSendsSavedReceiptsAgain) {
    launch();
    driver->advance(4);
    logIn();
    // A purchase recorded while offline is kept for later.
    auto& purchases = LMInAppPurchaseManager::defaultManager();
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    kits::StoreTransaction bought;
    bought.transactionIdentifier = "4294967297000042";
    bought.state = kits::StoreTransactionState::Purchased;
    bought.transactionReceipt = "receipt";
    bought.productIdentifier = "com.Lumora.InAppPurchase.oneExt";
    purchases.recordTransaction(bought);
    ASSERT_TRUE(purchases.transactionSaveList() && purchases.transactionSaveList()->contains("4294967297000042"));
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    settle(0.2);
    EXPECT_TRUE(webRequests("payment", "iospayNew.php").empty());

    // Coming back to the application sends it, well before the offline retry is due.
    auto& application = ui::Application::sharedApplication();
    application.resignActive();
    application.becomeActive();
    ASSERT_TRUE(waitUntil([&] { return !webRequests("payment", "iospayNew.php").empty(); }));
    const json receipt = webRequests("payment", "iospayNew.php")[0];
    std::string sent;
    for (const auto& pair : receipt["form"])
        if (pair[0] == "transaction_id") sent = pair[1];
    EXPECT_EQ(sent, "4294967297000042");
}

}  // namespace
