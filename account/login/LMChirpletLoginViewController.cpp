/*
 * Shows a two-row table holding a name and a password field, with a login button below it. The
 * fields are made when the table first asks for their rows and are then kept by the screen, so
 * loginAction can read them whatever happens to the cells. A login that starts puts up the loading
 * view, and OnLoginWithType takes it down and either closes the stack or shows a tip.
 */
#include "account/login/LMChirpletLoginViewController.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/LMAccountInput.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

LMChirpletLoginViewController::LMChirpletLoginViewController() = default;

// The table and the fields hold this screen as a plain pointer and are shared objects that may
// outlive it, so the links are cut first. The checks cover a screen whose view or rows were never
// made.
LMChirpletLoginViewController::~LMChirpletLoginViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (nameTextField_) nameTextField_->setDelegate(nullptr);
    if (passwordTextField_) passwordTextField_->setDelegate(nullptr);
}

void LMChirpletLoginViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMChirpletLoginViewController1", "Chirplet帐号登录"));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(5, 25, 310, 102), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setScrollEnabled(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);

    // Placed from the table's lower edge: 25 + 102 + 10 puts the button at y = 137, and it moves
    // along if the table's frame changes.
    auto login = std::make_shared<ui::Button>(ui::Rect(15, tableView_->frame().maxY() + 10, 290, 45));
    login->setBackgroundImage(LMImageCategory::imageWithName("Btn_login"));
    login->setTitle(LMLocalizedString("USER_LOGIN_TEXT", "登录"));
    login->setTitleColor(ui::Color::whiteColor());
    login->addTarget(
        this, [this](ui::Control&, const ui::Event*) { loginAction(); }, ui::kControlEventTouchUpInside);
    view().addSubview(login);
}

int LMChirpletLoginViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 2; }

std::shared_ptr<ui::TableViewCell> LMChirpletLoginViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("CellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "CellIdentifier");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // Loops over a copy, because removing a view changes the list of subviews. A reused cell may
    // still hold the other row's icon and field.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews()))
        sub->removeFromSuperview();
    const bool nameRow = indexPath.row == 0;
    // Centred in the 45 point row: 13.75 + 17.5 + 13.75 = 45. The field below fits the same way,
    // 12 + 21 + 12.
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(13.75, 13.75, 17.5, 17.5));
    icon->setImage(LMImageCategory::imageWithName(nameRow ? "Icon_username" : "Icon_password"));
    cell->contentView().addSubview(icon);
    // A reference to the member, so that the field made below is stored in the screen and found
    // again when the row is next built.
    std::shared_ptr<XXYTextField>& field = nameRow ? nameTextField_ : passwordTextField_;
    const bool made = !field;
    if (made) {
        field = LMAccountInput::makeTextField(ui::Rect(45, 12, 240, 21), 16, this);
        if (nameRow) {
            field->setPlaceholder(LMLocalizedString("LMChirpletLoginViewController2", "Nimbra微博帐号"));
            field->setKeyboardType(ui::KeyboardType::EmailAddress);
        } else {
            field->setPlaceholder(LMLocalizedString("LMLoginViewController6", "密码"));
            field->setSecureTextEntry(true);
        }
    }
    // The saved microblog account, whenever the row shows.
    LMUitily& utility = LMUitily::defaultUitily();
    // This runs for an existing field too, so a rebuilt row replaces what was typed with the saved
    // value, or with nothing if none is saved.
    field->setText((nameRow ? utility.getSaveChirpletUserName() : utility.getSaveChirpletUserPassword()).value_or(""));
    cell->contentView().addSubview(field);
    // Focus is taken once, when the name field is first made, and after it has joined the cell.
    // Later rebuilds leave the focus alone.
    if (made && nameRow) field->becomeFirstResponder();
    return cell;
}

void LMChirpletLoginViewController::loginAction() {
    // A field is null until its row has been built; it then counts as empty and leads to the tip
    // below.
    const std::string name = nameTextField_ ? nameTextField_->text() : "";
    const std::string password = passwordTextField_ ? passwordTextField_->text() : "";
    if (name.empty() || password.empty()) {
        addTipView(LMLocalizedString("ERROR_REGISTER_FAIL28", "帐户或密码不能为空！"), 30);
        return;
    }
    // With 1001 the network tip is shown and no loading view goes up. Other return values go on to
    // wait for OnLoginWithType.
    if (LMOMGWebClientManager::defaultWebClient().logInWithChirpletUserName(name, password) == 1001) {
        LMViewUitily::defaultUitily().noNetWorkTipWithDis(30);
        return;
    }
    addFullLoadView(LMLocalizedString("TIP_LOG_IN_STATU", "正在登录..."), 0.7);
}

// Takes the loading view down whatever the code, so the form can be used again after a failure.
// Code 1 closes the stack; the others keep the form open with a tip.
void LMChirpletLoginViewController::OnLoginWithType(int code, int64_t, const std::optional<std::string>& failReason) {
    removeFullLoadView();
    switch (code) {
        case 1:
            if (auto* nav = lmNavigationController()) nav->done();
            break;
        case 2: addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
        // This code shows the reason that came with the answer; a missing one becomes an empty
        // text.
        case 5: addTipView(failReason.value_or("")); break;
        case 102:
            addTipView(LMLocalizedString("ERROR_CHIRPLET_EXCEPTION", "微博登录异常，请检查您的微博帐号和密码！"));
            break;
        case 1000: addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！")); break;
        default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
}

// The shared keyboard is pointed at the field before editing starts, so the typing does not go to
// the field edited before.
bool LMChirpletLoginViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    LMAccountInput::moveKeyboardTo(field);
    return true;
}
