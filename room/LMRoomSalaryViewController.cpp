/*
 * Shows the salary record of one user in one room as six fixed rows and lets the user claim it
 * with a button. Both requests go through the shared web client manager with this page as its
 * delegate: viewDidLoad sends the query, OnSelectPayCheck stores the reply and posts createUI, and
 * the button calls getpayCheck, whose answer arrives in OnGetPayCheck. waiting_ is true from a
 * request to its answer and decides whether an error concerns this page. The user and room ids
 * must be set before viewDidLoad, which sends them.
 */
#include "room/LMRoomSalaryViewController.h"

#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "room/LMRoomSidePage.h"

namespace {

// Ties a caption to the field of the reply that fills it. valueKey is looked up in dicList_, and
// hours picks the unit put after the value: hourUnit when true, fundUnit when false.
struct Row {
    const char* captionKey;
    const char* caption;
    const char* valueKey;
    bool hours;
};

// The position here is the table row and also the index into captionLabels_ and valueLabels_. Too
// many entries do not compile, but too few leave null keys in the last rows, so kRowCount has to
// change together with this list.
constexpr Row kRows[LMRoomSalaryViewController::kRowCount] = {
    {"totalLabel", "房间公积金总额 (截止至昨日):", "total_room_fund", false},
    {"receiveLabel", "可领公积金金额 (不包括今日):", "can_receive_fund", false},
    {"snewLabel", "今日公积金新增 (明日可领取):", "today_new_fund", false},
    {"mayLabel", "您本日可领取工资为:", "today_may_receive", false},
    {"yesterdayOnLineLabel", "昨日房间在线:", "yesterday_online", true},
    {"todayOnlineLabel", "今日您在房间在线:", "today_online", true},
};

constexpr int kKeyWindowPickerTag = 9090;

std::string fundUnit() { return LMLocalizedString("LMTopViewCell4", "Zu"); }
std::string hourUnit() { return LMLocalizedString("SALARY_TIME", "小时"); }

std::shared_ptr<ui::Label> rowLabel(const ui::Rect& frame, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::system(14));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

// The labels are made here and not in viewDidLoad, so createUI and the cells can use them without
// a null check. Captions are final from here on; value labels get their text in createUI.
LMRoomSalaryViewController::LMRoomSalaryViewController() {
    for (int i = 0; i < kRowCount; ++i) {
        const auto& row = kRows[i];
        captionLabels_[static_cast<size_t>(i)] = rowLabel(ui::Rect(5, 13, 190, 20), ui::TextAlignment::Left);
        captionLabels_[static_cast<size_t>(i)]->setText(LMLocalizedString(row.captionKey, row.caption));
        valueLabels_[static_cast<size_t>(i)] = rowLabel(ui::Rect(190, 13, 95, 20), ui::TextAlignment::Right);
    }
}

// The manager and the table hold plain pointers to this page. The table is shared through
// aTableView() and may live longer, so its pointers are cleared as well; it is null if the view
// never loaded.
LMRoomSalaryViewController::~LMRoomSalaryViewController() {
    releaseManager();
    if (aTableView_) {
        aTableView_->setDataSource(nullptr);
        aTableView_->setDelegate(nullptr);
    }
}

// The manager is shared and has one delegate at a time. Another page may have registered since,
// and clearing without the comparison would cut that page off from its replies.
void LMRoomSalaryViewController::releaseManager() {
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    if (manager.delegate() == this) manager.setDelegate(nullptr);
}

void LMRoomSalaryViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    // The height follows the screen: 480 points give a view 416 high.
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
    aTableView_ = std::make_shared<ui::TableView>(ui::Rect(5, 5, 310, 300), ui::TableViewStyle::Grouped);
    aTableView_->setBackgroundColor(ui::Color::clearColor());
    aTableView_->setBackgroundView(nullptr);
    // Six rows of 46 points take 276 of the table's 300, so the rows need no scrolling.
    aTableView_->setScrollEnabled(false);
    aTableView_->setDataSource(this);
    aTableView_->setDelegate(this);
    view().addSubview(aTableView_);

    if (auto* nav = lmNavigationController()) {
        nav->setUpBackItem("返回");
        nav->setUpTitleView(LMLocalizedString("LMNewMediaViewControllerOther2", "领工资"));
    }
    addLoadView(LMLocalizedString("NETWORK_LOADING", "加载中...."));
    // Set before the request goes out, as is the delegate: an error that came while waiting_ was
    // false would be dropped and the loading overlay would stay.
    waiting_ = true;
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    manager.setDelegate(this);
    manager.selectPayChecks(userId_, roomId_);
}

// Brings back the status and navigation bars, which hideBarsOverRoom hides for the room screen.
void LMRoomSalaryViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = lmNavigationController()) nav->showNavigationbar(true);
}

// Clears a picker out of the key window, as it is not part of this page's view and would stay on
// screen. The comparison with the window covers a tag search that finds the window itself, which
// must not be removed.
void LMRoomSalaryViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    if (auto* window = ui::Window::keyWindow())
        if (auto* picker = window->viewWithTag(kKeyWindowPickerTag); picker && picker != window)
            picker->removeFromSuperview();
    // With another kind of page pushed on top, the room is not the top controller and the bars
    // stay. This page is then still in the stack, so it also keeps its place as delegate.
    LMRoomSidePage::hideBarsOverRoom(lmNavigationController());
    // Replies that come after the page went reach nobody.
    if (LMRoomSidePage::leftStack(*this, navigationController())) releaseManager();
}

// A reply that is null, an array or a plain value becomes an empty object, which createUI shows as
// a page without a button. The record is stored at once, but the views change only when the posted
// call runs.
void LMRoomSalaryViewController::OnSelectPayCheck(const foundation::Json& wage) {
    dicList_ = wage.is_object() ? wage : foundation::Json::object();
    foundation::RunLoop::main().post(performToken(), [this] { createUI(); });
}

// May run once per reply. The old button is taken out first, otherwise a second reply would stack
// a new button on it.
void LMRoomSalaryViewController::createUI() {
    if (payButton_) payButton_->removeFromSuperview();
    payButton_.reset();
    // Without a record there is nothing to claim.
    if (!dicList_.empty()) {
        payButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        payButton_->setFrame(ui::Rect(14, 315, 292, 45));
        payButton_->setBackgroundImage(LMImageCategory::imageWithName("payButton"), ui::kControlStateNormal);
        payButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
        payButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { getpayCheck(); },
                              ui::kControlEventTouchUpInside);
        view().addSubview(payButton_);
        // is_wage is tested first, so a record with "0" in both fields reads as no salary and
        // cannot be claimed. With is_wage "1", is_receive "0" gives the enabled claim button;
        // another value gives the disabled, claimed one.
        if (foundation::json::stringValue(dicList_, "is_wage") == "0") {
            payButton_->setTitle(LMLocalizedString("theIsWage1", "无工资"), ui::kControlStateNormal);
            payButton_->setBackgroundImage(LMImageCategory::imageWithName("payButtonNot"), ui::kControlStateNormal);
            payButton_->setEnabled(false);
        } else if (foundation::json::stringValue(dicList_, "is_receive") == "0") {
            payButton_->setTitle(LMLocalizedString("theIsreceive1", "领取工资"), ui::kControlStateNormal);
            payButton_->setEnabled(true);
        } else {
            payButton_->setBackgroundImage(LMImageCategory::imageWithName("payButtonOk"), ui::kControlStateNormal);
            payButton_->setTitle(LMLocalizedString("theIsreceive2", "以领取"), ui::kControlStateNormal);
            payButton_->setEnabled(false);
        }
    }
    for (int i = 0; i < kRowCount; ++i) {
        std::string value = LMStringCategory::currentAppLocatiString(
            foundation::json::stringValue(dicList_, kRows[i].valueKey));
        // An empty value still gets a number, so the row reads "0" and its unit instead of the
        // unit alone.
        if (value.empty()) value = "0";
        valueLabels_[static_cast<size_t>(i)]->setText(value + (kRows[i].hours ? hourUnit() : fundUnit()));
    }
    if (aTableView_) aTableView_->reloadData();
    // The wait ends only after the rows and button are ready. From here a late error is ignored
    // until the next request.
    waiting_ = false;
    removeLoadViewWithTitle();
}

// Registers as delegate again because another page may have taken that place since viewDidLoad.
// The overlay and waiting_ are set before the call, as for the query.
void LMRoomSalaryViewController::getpayCheck() {
    addLoadView(LMLocalizedString("NETWORK_LOADING", "加载中...."));
    waiting_ = true;
    auto& manager = LMOtherWebClientManager::defaultWebClient();
    manager.setDelegate(this);
    manager.getPayChecks(userId_, roomId_);
}

// Only a recode of "1" counts as a successful claim; a missing one is handled like a refusal. A
// refusal leaves the button as it was, so the user can try again, and shows a tip only if there is
// a message.
void LMRoomSalaryViewController::OnGetPayCheck(const std::optional<std::string>& recode,
                                               const std::optional<std::string>& msg) {
    waiting_ = false;
    removeLoadViewWithTitle();
    if (recode && *recode == "1") {
        // The amount comes from the record stored by the query, since the answer to the claim
        // carries only a code and a message.
        LMViewUitily::defaultUitily().showAlerTitle(
            LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), nullptr,
            LMLocalizedString("LMRoomSalaryViewControlle1", "您已经成功领取工资＋") +
                foundation::json::stringValue(dicList_, "today_may_receive") + fundUnit(),
            LMLocalizedString("ALERT_BUTTON_OK", "确定"), {});
        if (payButton_) {
            payButton_->setBackgroundImage(LMImageCategory::imageWithName("payButtonOk"), ui::kControlStateNormal);
            payButton_->setTitle(LMLocalizedString("theIsreceive2", "已领取"), ui::kControlStateNormal);
            payButton_->setEnabled(false);
        }
        return;
    }
    if (msg && !msg->empty()) addTipView(LMStringCategory::currentAppLocatiString(*msg));
}

// Serves the query and the claim alike. After a failed query createUI has not run for it, so no
// button is added; after a failed claim the button stays enabled.
void LMRoomSalaryViewController::OnGetSpaceAllErrorCode(const std::string& /*code*/,
                                                        const std::string& errorMessage) {
    // A failed query or claim: the overlay goes, with the reason when there is one.
    if (!waiting_) return;
    waiting_ = false;
    removeLoadViewWithTitle();
    if (!errorMessage.empty()) addTipView(LMStringCategory::currentAppLocatiString(errorMessage));
}

int LMRoomSalaryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int /*section*/) { return kRowCount; }

// Makes a new cell at each call and lends it the page's own labels, so a reload shows texts
// already set by createUI. A row outside 0 to 5 gets a blank cell, which keeps the array access in
// range.
std::shared_ptr<ui::TableViewCell> LMRoomSalaryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (path.row < 0 || path.row >= kRowCount) return cell;
    const auto index = static_cast<size_t>(path.row);
    // After a reload the labels may still sit in the previous cell. They are detached first, so
    // each belongs to one cell at a time.
    captionLabels_[index]->removeFromSuperview();
    valueLabels_[index]->removeFromSuperview();
    cell->contentView().addSubview(captionLabels_[index]);
    cell->contentView().addSubview(valueLabels_[index]);
    return cell;
}
