/*
 * Draws a table from a JSON object of saved accounts and turns a tap on a row into a login with
 * that row's stored credentials. The copy in accountDic_ is taken in the constructor and again by
 * refresh, which runs when the screen appears and when user information arrives. The row count,
 * the cells and the taps read this one copy, so the object's iteration order is the row order. A
 * login's answer comes back through OnLoginWithType, which takes the loading view down, shows a
 * tip and, unless the switch succeeded, opens the login screen.
 */
#include "account/login/LMMoreAccountMangerViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

LMMoreAccountMangerViewController::LMMoreAccountMangerViewController() {
    accountDic_ = LMCurrentUserItem::savedAccountList();
}

// The view also holds the table, which may therefore outlive this object; its pointers back to the
// screen are cleared first.
LMMoreAccountMangerViewController::~LMMoreAccountMangerViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMMoreAccountMangerViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) nav->setUpBackItem(LMLocalizedString("LMSettingsViewController", "我的设置"));
    setTitle(LMLocalizedString("LMSettingsViewController4", "多帐号管理"));
    // The table takes the screen's height less 113 points: 367 on a screen 480 points high.
    const double height = ui::Screen::mainScreen().bounds().height() - 113;
    view().setFrame(ui::Rect(0, 0, 320, height));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    auto footer = std::make_shared<ui::View>(ui::Rect(0, 10, 320, 44));
    footer->setBackgroundColor(ui::Color::clearColor());
    // The action is a pointer to member, so one lambda builds both buttons. At x 15 and 175 and
    // 130 wide, they leave 30 points between them and 15 at either edge of the 320 point footer.
    const auto button = [this](double x, const char* image, const std::string& title, void (LMMoreAccountMangerViewController::*action)()) {
        auto made = std::make_shared<ui::Button>(ui::Rect(x, 0, 130, 44));
        made->setBackgroundImage(LMImageCategory::imageWithName(image));
        made->setTitle(title);
        made->setTitleColor(ui::Color::whiteColor());
        made->titleLabel().setFont(LMFontCategory::maxBoldFont());
        made->addTarget(
            this, [this, action](ui::Control&, const ui::Event*) { (this->*action)(); }, ui::kControlEventTouchUpInside);
        return made;
    };
    footer->addSubview(button(15, "Btn_more_register", LMLocalizedString("USER_REGISTER_TEXT", "注册"),
                              &LMMoreAccountMangerViewController::registerAction));
    footer->addSubview(button(175, "Btn_add_user", LMLocalizedString("LMMoreAccountMangerViewController1", "添加帐号"),
                              &LMMoreAccountMangerViewController::addUserAction));
    tableView_->setTableFooterView(footer);
    view().addSubview(tableView_);
}

void LMMoreAccountMangerViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    refresh();
}

// The view may keep the table after the reference here is dropped, so the back pointers go first.
// After this, refresh still renews the list and skips the reload.
void LMMoreAccountMangerViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    tableView_.reset();
}

// The list is replaced before the reload, because the table then asks for its rows again. The
// assignment invalidates pointers that entryAt handed out earlier.
void LMMoreAccountMangerViewController::refresh() {
    accountDic_ = LMCurrentUserItem::savedAccountList();
    if (tableView_) tableView_->reloadData();
}

void LMMoreAccountMangerViewController::registerAction() { LMViewUitily::defaultUitily().enterRegisterViewPush(false); }

// Type 1 opens the login screen for adding an account; a failed switch in OnLoginWithType passes 0
// instead.
void LMMoreAccountMangerViewController::addUserAction() { LMViewUitily::defaultUitily().enterLoginViewWithType(1); }

// With no current user, or an entry whose "UDID" is missing or null, the answer is false and the
// row stays unmarked. The id is compared before the name, and a current user without a name can
// match by id only.
bool LMMoreAccountMangerViewController::isCurrentUser(const foundation::Json& entry) {
    const std::shared_ptr<LMCurrentUserItem> current = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!current) return false;
    const foundation::Json* udid = foundation::json::member(entry, "UDID");
    if (udid == nullptr || udid->is_null()) return false;
    if (foundation::json::longLongValue(*udid) == current->ID()) return true;
    const std::optional<std::string> name = current->userName();
    return name && foundation::json::stringValue(*udid) == *name;
}

// The row is a position in the object: with three entries, rows 0 to 2 are valid, and -1 or 3
// gives null. A value that is not an object also gives null although the row count includes it, so
// callers must test the result. The pointer leads into accountDic_ and holds until the next
// refresh.
const foundation::Json* LMMoreAccountMangerViewController::entryAt(int row) const {
    if (row < 0 || !accountDic_.is_object() || static_cast<size_t>(row) >= accountDic_.size()) return nullptr;
    auto it = accountDic_.begin();
    std::advance(it, row);
    return it.value().is_object() ? &it.value() : nullptr;
}

int LMMoreAccountMangerViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return accountDic_.is_object() ? static_cast<int>(accountDic_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> LMMoreAccountMangerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // Set on every call, since a reused cell still carries the text and icon of its former row. A
    // null entry gives an empty name and the grey icon.
    ui::Label* text = cell->textLabel();
    text->setFrame(ui::Rect(55, 14, 200, 20));
    text->setFont(LMFontCategory::maxBoldFont());
    text->setTextColor(ui::Color::white(0.2));
    const foundation::Json* entry = entryAt(indexPath.row);
    text->setText(entry ? foundation::json::stringValue(*entry, "Name") : "");
    cell->imageView()->setImage(
        LMImageCategory::imageWithName(entry && isCurrentUser(*entry) ? "Icon_online" : "Icon_gray"));
    return cell;
}

void LMMoreAccountMangerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const foundation::Json* entry = entryAt(indexPath.row);
    if (!entry) return;
    if (isCurrentUser(*entry)) {
        addTipView(LMLocalizedString("ERROR_ALRADY_LOGIN", "已登录"));
        return;
    }
    // The loading view goes up only when the call reports a login under way; OnLoginWithType is
    // what removes it.
    if (LMViewUitily::defaultUitily().loginWithUserName(foundation::json::stringValue(*entry, "UDID"),
                                                        foundation::json::stringValue(*entry, "Password"), true, -1))
        addFullLoadView(LMLocalizedString("TIP_LOG_IN_STATU", "正在登录..."), 0.7);
}

// Only code 1 returns early. The other cases break out of the switch after their tip and reach the
// login screen at the end, so a new case must choose between the two. A refusal without a reason
// shows an empty tip.
void LMMoreAccountMangerViewController::OnLoginWithType(int code, int64_t,
                                                        const std::optional<std::string>& failReason) {
    removeFullLoadView();
    LMViewUitily& utility = LMViewUitily::defaultUitily();
    switch (code) {
        case 1:
            addTipView(LMLocalizedString("TIP_SWITCH_USER_SUC", "切换帐号成功！"), "Tip_suc");
            return;
        case 2: addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
        case 5: addTipView(failReason.value_or("")); break;
        case 1000: addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！")); break;
        default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
    utility.enterLoginViewWithType(0);
}

void LMMoreAccountMangerViewController::OnUserInfo(int64_t) { refresh(); }

// A failure leaves the list as it is; there is nothing to reload.
void LMMoreAccountMangerViewController::OnUserInfoFail(int64_t userId) {
    LUMORA_LOG("user information of %lld did not arrive", static_cast<long long>(userId));
}
