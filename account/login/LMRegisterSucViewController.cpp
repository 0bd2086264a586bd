/*
 * Shows three fixed rows about a new account and logs it in with the name and password given to
 * the constructor. loginAction sends the login, OnLoginWithType sorts the answer into done,
 * refused or worth repeating, and retryLater puts the next loginAction on the main run loop.
 * loggingIn_ stays set from a sent login through the waits between attempts, and enterHallAction
 * reads it to decide whether the screen may close. The delayed step goes on only while this screen
 * is still the account manager's delegate.
 */
#include "account/login/LMRegisterSucViewController.h"

#include "account/LMAccountScreens.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

using LMAccountScreens::account;
using LMAccountScreens::loggingInText;

namespace {

std::shared_ptr<ui::Label> clearLabel(const ui::Rect& frame, const std::string& text, const ui::Font& font,
                                      const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

// The screen keeps its own strings, so later attempts do not depend on the form they came from.
LMRegisterSucViewController::LMRegisterSucViewController(std::string userName, std::string password,
                                                         std::string nickName, std::string idString)
    : userName_(std::move(userName)),
      password_(std::move(password)),
      nickName_(std::move(nickName)),
      idString_(std::move(idString)) {}

// The view may hold the table longer than this object lives, so the table must not keep pointers
// to it.
LMRegisterSucViewController::~LMRegisterSucViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMRegisterSucViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    view().setFrame(ui::Rect(0, 0, 320, height));
    if (auto* nav = lmNavigationController()) {
        nav->setLeftItemHide();
        // The handler works on the controller it is given and captures nothing. If another kind of
        // screen is on top, the cast gives null and the press does nothing.
        nav->setUpRightItem(LMLocalizedString("CB_ToolbarView2", "完成"), "", [](ui::ViewController& top) {
            if (auto* screen = dynamic_cast<LMRegisterSucViewController*>(&top)) screen->enterHallAction();
        });
    }
    setTitle(LMLocalizedString("LMRegisterSucViewController3", "注册成功"));

    tableView_ = std::make_shared<ui::TableView>(ui::Rect(5, 8.5, 310, height), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    // Header 78, three rows of 46 and footer 90 add up to 306 points, which fit without scrolling.
    tableView_->setScrollEnabled(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);

    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 78));
    header->setBackgroundColor(ui::Color::clearColor());
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(35, 24, 30, 30));
    icon->setImage(LMImageCategory::imageWithName("Icon_register_suc"));
    header->addSubview(icon);
    header->addSubview(clearLabel(ui::Rect(100, 30, 150, 15),
                                  LMLocalizedString("LMRegisterSucViewController", "恭喜您，注册成功"),
                                  LMFontCategory::maxFont(), ui::Color::blackColor()));
    tableView_->setTableHeaderView(header);

    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 90));
    footer->setBackgroundColor(ui::Color::clearColor());
    footer->addSubview(clearLabel(ui::Rect(20, 20, 250, 15),
                                  LMLocalizedString("LMRegisterSucViewController1", "您可以使用用户名或ID号登录Lumora"),
                                  LMFontCategory::minFont(), ui::Color::rgb255(74, 68, 65)));
    auto edit = std::make_shared<ui::Button>(ui::Rect(10, 45, 290, 44));
    edit->setBackgroundImage(LMImageCategory::imageWithName("Btn_register"));
    edit->setTitle(LMLocalizedString("LMRegisterSucViewController2", "快去完善个人资料吧"));
    edit->setTitleColor(ui::Color::blackColor());
    edit->addTarget(
        this, [this](ui::Control&, const ui::Event*) { userInfoAction(); }, ui::kControlEventTouchUpInside);
    footer->addSubview(edit);
    tableView_->setTableFooterView(footer);
    view().addSubview(tableView_);

    // Tied to loading the view: a view loaded again sends the login again.
    loginAction();
}

// A waiting retry is not cancelled here; it needs the strings and token_, not the table.
void LMRegisterSucViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    tableView_.reset();
}

int LMRegisterSucViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 3; }

std::shared_ptr<ui::TableViewCell> LMRegisterSucViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("CellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value2, "CellIdentifier");
        cell->setBackgroundColor(ui::Color::white(0.937));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    ui::Label* caption = cell->textLabel();
    ui::Label* value = cell->detailTextLabel();
    caption->setFont(LMFontCategory::middleFont());
    caption->setTextColor(ui::Color::white(0.4));
    value->setFont(LMFontCategory::middleFont());
    value->setTextColor(ui::Color::blackColor());
    // The default case is row 2, the ID. The row count of 3 and this switch must change together,
    // or further rows would repeat the ID.
    switch (indexPath.row) {
        case 0:
            caption->setText(LMLocalizedString("LMRegisterSucViewController5", "昵称："));
            value->setText(nickName_);
            break;
        case 1:
            caption->setText(LMLocalizedString("LMRegisterSucViewController6", "用户名："));
            value->setText(userName_);
            break;
        default:
            caption->setText("ID：");
            value->setText(idString_);
            break;
    }
    return cell;
}

// Drops a waiting repetition first, so a direct call does not leave a second login queued behind
// it. The key must be the same as in retryLater.
void LMRegisterSucViewController::loginAction() {
    foundation::RunLoop::main().cancel(token_, "loginAction");
    // A missing network shows its tip and sends nothing: that ends the repetition.
    loggingIn_ = LMViewUitily::defaultUitily().loginWithUserName(userName_, password_, false, -1);
}

// The delay uses retries_ before it is raised: 0 gives 2 * 1 = 2 s and 2 gives 2 * 4 = 8 s. At 3
// nothing more is scheduled, and clearing loggingIn_ lets the user leave.
void LMRegisterSucViewController::retryLater() {
    if (retries_ >= kMaxRetries) {
        loggingIn_ = false;
        return;
    }
    const double delay = kFirstRetryDelay * (1 << retries_);
    ++retries_;
    foundation::RunLoop::main().schedule(token_, "loginAction", delay, [this] {
        // Only while this screen still hears the account manager.
        if (account().delegate() != this) {
            // With another delegate the answer would not arrive here, and the flag would stay set
            // and keep enterHallAction refusing.
            loggingIn_ = false;
            return;
        }
        loginAction();
    });
}

// Codes 1, 2 and 5 end the attempt and clear loggingIn_. The time-out (1000) and unlisted codes
// break out to retryLater with the flag still set, so the wait counts as logging in. Success also
// sets retries_ back to 0, so a later failure starts again at the shortest delay.
void LMRegisterSucViewController::OnLoginWithType(int code, int64_t, const std::optional<std::string>& failReason) {
    switch (code) {
        case 1:
            loggingIn_ = false;
            retries_ = 0;
            return;
        case 2:
            addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！"));
            loggingIn_ = false;
            return;
        case 5:
            addTipView(failReason.value_or(""));
            loggingIn_ = false;
            return;
        case 1000: addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！")); break;
        default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
    retryLater();
}

// Asks the account manager and not loggingIn_, which is false both after a success and after the
// attempts were given up.
void LMRegisterSucViewController::userInfoAction() {
    if (!account().isLogin()) {
        addTipView(loggingInText());
        return;
    }
    auto* nav = lmNavigationController();
    if (!nav) return;
    auto editor = std::make_shared<LMChangeInfoViewController>();
    editor->setIsPush(false);
    nav->pushViewController(editor, true);
}

// Closing is refused only when both conditions hold. An account already logged in closes the stack
// even if loggingIn_ is still set, and so does a login that was given up.
void LMRegisterSucViewController::enterHallAction() {
    if (!account().isLogin() && loggingIn_) {
        addTipView(loggingInText());
        return;
    }
    if (auto* nav = lmNavigationController()) nav->done();
}
