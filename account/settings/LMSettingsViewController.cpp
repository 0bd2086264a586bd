#include "account/settings/LMSettingsViewController.h"

#include "account/LMAccountScreens.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/settings/LMFlowCountViewController.h"
#include "account/settings/LMLumoraAboutViewController.h"
#include "account/login/LMMoreAccountMangerViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/settings/LMTipSettingsViewController.h"
#include "account/settings/SogouInputSetViewController.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/UIBadgeView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

using LMAccountScreens::account;
using LMAccountScreens::screenHeight;

namespace {

constexpr const char* kRateSeenKey = "isShowNewApp1";

}  // namespace

LMSettingsViewController::LMSettingsViewController() = default;

LMSettingsViewController::~LMSettingsViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMSettingsViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMSettingsViewController", "我的设置"));
    // A title view, so the second title line has a place under it.
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(title());
    const double height = screenHeight() - 64;
    view().setFrame(ui::Rect(0, 0, 320, height));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(10, 20, 300, height), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setTag(kTableTag);
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 300, height));
    if (auto image = LMImageCategory::imageWithName("white_alpha_BG")) background->setImage(image->stretchable(6, 6));
    tableView_->setBackgroundView(background);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);
}

void LMSettingsViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    refresh();
    setupDetailTitle();
    if (account().isLogin() && !isGuest())
        if (auto* nav = lmNavigationController()) nav->hideRightItem();
}

void LMSettingsViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    tableView_.reset();
}

bool LMSettingsViewController::isGuest() const {
    std::shared_ptr<LMUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!user)
        user = LMUitily::defaultUitily()
                   .localListWithFileName(LMOMGWebClientManager::kUserInfoFile)
                   .objectAs<LMUserItem>();
    return !user || user->isGuest();
}

void LMSettingsViewController::refresh() {
    if (!tableView_) return;
    if (isGuest()) {
        tableView_->setTableFooterView(nullptr);
    } else {
        auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 60));
        footer->setBackgroundColor(ui::Color::clearColor());
        auto logOut = std::make_shared<ui::Button>(ui::Rect(10, 0, 280, 40));
        logOut->setBackgroundImage(LMImageCategory::imageWithName("Btn_logout"));
        logOut->setTitle(LMLocalizedString("LMSettingsViewController12", "退出此帐号"));
        logOut->setTitleColor(ui::Color::whiteColor());
        logOut->titleLabel().setFont(LMFontCategory::maxBoldFont());
        logOut->addTarget(
            this, [this](ui::Control&, const ui::Event*) { logOutLumora(); }, ui::kControlEventTouchUpInside);
        footer->addSubview(logOut);
        tableView_->setTableFooterView(footer);
    }
    tableView_->reloadData();
}

void LMSettingsViewController::setupDetailTitle() {
    auto* nav = lmNavigationController();
    if (!nav) return;
    if (account().isLogin()) {
        if (isGuest()) {
            nav->setupDetailTitleView(LMLocalizedString("USER_IS_GEUST", "游客"));
            return;
        }
        const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        const std::string name = user ? user->name().value_or("") : "";
        if (!name.empty()) nav->setupDetailTitleView(name);
        return;
    }
    nav->setupDetailTitleView(LMUitily::defaultUitily().examineNetWorkStatus()
                                  ? LMLocalizedString("NETWORK_LOADING_NOW", "正在加载...")
                                  : LMLocalizedString("ERROR_NETWORK_NOT", "无网络"));
}

// --- Table ------------------------------------------------------------------------------------------

LMSettingsViewController::Group LMSettingsViewController::groupOf(int section) const {
    if (isGuest()) return section == 0 ? Group::Three : Group::Four;
    switch (section) {
        case 0: return Group::One;
        case 1: return Group::Two;
        case 2: return Group::Three;
        default: return Group::Four;
    }
}

int LMSettingsViewController::numberOfSectionsInTableView(ui::TableView&) { return isGuest() ? 2 : 4; }

int LMSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (groupOf(section)) {
        case Group::One: return 2;
        case Group::Two: return 1;
        case Group::Three: return isGuest() ? 2 : 3;
        case Group::Four: {
            const int product = LMUitily::defaultUitily().lumoraProductID();
            return product == 16 || product == 18 ? 4 : 3;
        }
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> LMSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->textLabel()->setFont(LMFontCategory::maxBoldFont());
    cell->textLabel()->setTextColor(ui::Color::white(0.2));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    switch (groupOf(indexPath.section)) {
        case Group::One: settingsOne(indexPath.row, *cell); break;
        case Group::Two: settingsTwo(indexPath.row, *cell); break;
        case Group::Three: settingsThree(indexPath.row, *cell); break;
        case Group::Four: settingsFour(indexPath.row, *cell); break;
    }
    return cell;
}

void LMSettingsViewController::settingsOne(int row, ui::TableViewCell& cell) {
    if (row == 0) {
        cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController2", "个人资料"));
        cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
        auto photo = std::make_shared<LMImageView>(ui::Rect(0, 0, 30, 30));
        photo->layer().setCornerRadius(5);
        photo->setClipsToBounds(true);
        photo->setImage(LMImageCategory::imageWithName("Default_user_photo"));
        if (const auto user = LMWebClientManager::defaultWebClient().currentUserItem())
            photo->setImageViewWithPath(user->photoUrl(), user->phoneNum() < kUploadedPhotoNumbers ? 1 : 2);
        cell.setAccessoryView(photo);
    } else {
        cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController3", "我的钱包"));
    }
}

void LMSettingsViewController::settingsTwo(int, ui::TableViewCell& cell) {
    cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController4", "多帐号管理"));
}

void LMSettingsViewController::settingsThree(int row, ui::TableViewCell& cell) {
    switch (row) {
        case 0: cell.textLabel()->setText(LMLocalizedString("LMSettingsViewControllersogo", "输入法设置")); break;
        case 1: cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController5", "提醒设置")); break;
        default: cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController6", "流量统计")); break;
    }
}

void LMSettingsViewController::settingsFour(int row, ui::TableViewCell& cell) {
    switch (row) {
        case 0:
            cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController7", "去AppStore打个分，支持一下"));
            if (!foundation::UserDefaults::standard().boolForKey(kRateSeenKey)) {
                // At the row's right end, inside its box whatever width the group gives it.
                const double right = cell.bounds().width() - kNewMarkInset;
                auto mark = std::make_shared<ui::ImageView>(ui::Rect(right - 38, 16, 38, 14));
                mark->setImage(LMImageCategory::imageWithName("appstorenew"));
                mark->setTag(kNewRateTag);
                mark->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
                cell.addSubview(mark);
            }
            break;
        case 1:
            cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController9", "新版本检测"));
            cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
            if (LMWebClientManager::defaultWebClient().hasNewVersion()) {
                auto badge = std::make_shared<UIBadgeView>(ui::Rect(0, 0, 40, 30));
                badge->setBadgeColor(ui::Color::redColor());
                badge->setBadgeString("new");
                cell.setAccessoryView(badge);
            }
            break;
        case 2: cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController10", "关于我们")); break;
        default: cell.textLabel()->setText(LMLocalizedString("LMSettingsViewController11", "更多精彩直播")); break;
    }
}

void LMSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    switch (groupOf(indexPath.section)) {
        case Group::One: settingsOneSelected(indexPath.row); break;
        case Group::Two: settingsTwoSelected(indexPath.row); break;
        case Group::Three: settingsThreeSelected(indexPath.row); break;
        case Group::Four: settingsFourSelected(indexPath.row, indexPath.section); break;
    }
    table.deselectRowAtIndexPath(indexPath, true);
}

void LMSettingsViewController::settingsOneSelected(int row) {
    if (row == 0)
        LMViewUitily::defaultUitily().enterChangeUserInfoView(static_cast<float>(screenHeight() - 113));
    else
        enterMyPurseView();
}

void LMSettingsViewController::settingsTwoSelected(int) { enterMoreAccountView(); }

void LMSettingsViewController::settingsThreeSelected(int row) {
    switch (row) {
        case 0: enterInputmethod(); break;
        case 1: enterTipSettingsView(); break;
        default: enterFlowNumView(); break;
    }
}

void LMSettingsViewController::settingsFourSelected(int row, int section) {
    switch (row) {
        case 0: {
            if (tableView_)
                if (auto cell = tableView_->cellForRowAtIndexPath(ui::IndexPath{section, 0}))
                    if (ui::View* mark = cell->viewWithTag(kNewRateTag); mark && mark != cell.get())
                        mark->setHidden(true);
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setBool(kRateSeenKey, true);
            defaults.synchronize();
            showAppStoeScore();
            break;
        }
        case 1: {
            LMWebClientManager& web = LMWebClientManager::defaultWebClient();
            if (web.hasNewVersion())
                showUpgradeAlert(web.updateContent().value_or(""), false);
            else
                addTipView(LMLocalizedString("TIP_MORE_UPGRADE_NO_NEW_VERSION", "当前已是最新版本，无需升级"));
            break;
        }
        case 2: enterLumoraAboutView(); break;
        default: LMUitily::defaultUitily().upgradeApplication(); break;
    }
}

// --- Actions -------------------------------------------------------------------------------------------

void LMSettingsViewController::push(std::shared_ptr<ui::ViewController> screen) {
    if (auto* nav = lmNavigationController()) nav->pushViewController(std::move(screen), true);
}

void LMSettingsViewController::enterLoginView() { LMViewUitily::defaultUitily().enterLoginViewWithType(0); }

void LMSettingsViewController::logOutLumora() {
    LMWebClientManager::defaultWebClient().logOutCurrentUser();
    enterLoginView();
}

void LMSettingsViewController::showAppStoeScore() { LMUitily::defaultUitily().openAppStoreScoreURL(); }

void LMSettingsViewController::enterMyPurseView() { push(std::make_shared<LMMyPurseViewController>()); }

void LMSettingsViewController::enterMoreAccountView() { push(std::make_shared<LMMoreAccountMangerViewController>()); }

void LMSettingsViewController::enterInputmethod() {
    push(std::make_shared<SogouInputSetViewController>());
}

void LMSettingsViewController::enterTipSettingsView() { push(std::make_shared<LMTipSettingsViewController>()); }

void LMSettingsViewController::enterFlowNumView() {
    auto screen = std::make_shared<LMFlowCountViewController>();
    screen->setShouldSpansRoot(false);
    push(std::move(screen));
}

void LMSettingsViewController::enterLumoraAboutView() { push(std::make_shared<LMLumoraAboutViewController>()); }

// --- Account manager ------------------------------------------------------------------------------------

void LMSettingsViewController::OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) {
    switch (code) {
        case 1:
            if (!isGuest())
                if (auto* nav = lmNavigationController()) nav->hideRightItem();
            return;
        case 2: addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
        case 5: addTipView(failReason.value_or("")); break;
        case 1000:
            if (userId == -1) {
                LMViewUitily::defaultUitily().loginWithSaveUser();
                return;
            }
            addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！"));
            break;
        default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
    enterLoginView();
}

void LMSettingsViewController::OnUserInfo(int64_t userId) {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!user || user->ID() != userId) return;
    userInfoRetries_ = 0;
    foundation::RunLoop::main().cancel(token_, "GetCurrentUserInfo");
    refresh();
    setupDetailTitle();
}

void LMSettingsViewController::OnUserInfoFail(int64_t) {
    if (auto* nav = lmNavigationController()) nav->setupDetailTitleView("");
    if (userInfoRetries_ >= kMaxUserInfoRetries) return;
    const double delay = kFirstUserInfoRetry * (1 << userInfoRetries_);
    ++userInfoRetries_;
    foundation::RunLoop::main().schedule(token_, "GetCurrentUserInfo", delay, [] { account().GetCurrentUserInfo(); });
}
