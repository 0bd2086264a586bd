/*
 * Shows the balance and the recharge records, both read from the current user item. The requests
 * made here return no data directly: OnOMGUserBalance and OnGetPurchaseList are the signals to
 * read the user item again and redraw. Without a login the table is filled from a locally saved
 * list instead. Dragging past the end asks for more records, with a spinner footer that stays
 * until the next list arrives. The views exist only between loadView and viewDidUnload, so the
 * callbacks check for them first.
 */
#include "account/purse/LMMyPurseViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMPurchaseListCell.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cstdio>

namespace {

// Shared by the strip, the label lying on it and the top edge of the table, which have to stay
// aligned.
constexpr double kStripHeight = 26.5;

LMOMGWebClientManager& purseAccount() { return LMOMGWebClientManager::defaultWebClient(); }

}  // namespace

LMMyPurseViewController::LMMyPurseViewController() = default;

LMMyPurseViewController::~LMMyPurseViewController() {
    // The table can be held elsewhere through tableView(), so its plain pointers to this object
    // are cleared before the object goes.
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

std::string LMMyPurseViewController::yuanText(int64_t fen) {
    const bool negative = fen < 0;
    // Negating in unsigned arithmetic keeps the smallest int64_t valid, whose positive value would
    // not fit the signed type. The sign is printed separately, so -5 gives "-0.05" rather than
    // losing its minus on a zero yuan part. Two-digit padding makes 1905 "19.05", while 1000 has
    // no cents and gives "10". The longest result is 21 characters, well within the buffer.
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(fen) : static_cast<uint64_t>(fen);
    const unsigned long long yuan = magnitude / 100, cents = magnitude % 100;
    char text[32];
    if (cents == 0)
        std::snprintf(text, sizeof text, "%s%llu", negative ? "-" : "", yuan);
    else
        std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", yuan, cents);
    return text;
}

// The record's "point" is the price paid in fen and its "money" the number of Zu received: point
// 1999 and money 200 read as 19.99 yuan for 200 Zu. The values are filled in by position, so a
// translated format has to keep the order user, time, yuan, Zu.
std::string LMMyPurseViewController::detailText(const foundation::Json& record) {
    // The amount in yuan keeps its cents, so it is filled in as a text.
    return LMFormat::format(LMLocalizedString("MYPURSE_NUMBER_TEXT", "ID:%lld 已于%@ 充值 %@ 元，共 %d Zu"),
                            {static_cast<int64_t>(foundation::json::longLongValue(record, "user_id")),
                             foundation::json::stringValue(record, "pay_time"),
                             yuanText(foundation::json::longLongValue(record, "point")),
                             static_cast<int64_t>(foundation::json::intValue(record, "money"))});
}

// --- View ------------------------------------------------------------------------------------------

void LMMyPurseViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    setView(root);

    auto strip = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, kStripHeight));
    strip->setBackgroundColor(ui::Color::clearColor());
    strip->setImage(LMImageCategory::imageWithName("BG_blue"));
    root->addSubview(strip);
    balancePointLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 320, kStripHeight));
    balancePointLabel_->setBackgroundColor(ui::Color::clearColor());
    balancePointLabel_->setTextColor(ui::Color::white(0.2));
    balancePointLabel_->setFont(ui::Font::boldSystem(14));
    balancePointLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(balancePointLabel_);
    // Fills in the balance already known, so the strip is not blank until an answer arrives. It
    // has to come after the label is created, as the update does nothing without one.
    updateBalanceLabel();

    // The table starts under the strip and ends 10 points above the bottom of the view: on a 480
    // point screen the view is 416 high and the table runs from 26.5 to 406.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, kStripHeight, 320, height - 36.5),
                                                 ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    // A grouped table brings its own background view, which would cover the clear colour.
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    // With footers at zero, the 1 point header is the only space the table adds between records.
    tableView_->setSectionFooterHeight(0);
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    root->addSubview(tableView_);
}

void LMMyPurseViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const std::string title = LMLocalizedString("LMSettingsViewController3", "我的钱包");
    setTitle(title);
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(title);
        // The handler works on the controller it is given and captures nothing, so it holds no
        // pointer to this screen; the cast makes it do nothing for a different kind of screen.
        nav->setUpRightItem(LMLocalizedString("LMMyPurseViewController1", "充值"), "", [](ui::ViewController& top) {
            if (auto* purse = dynamic_cast<LMMyPurseViewController*>(&top)) purse->rechargeAction();
        });
    }
    // True marks the opening request; scrollViewDidEndDragging passes false to ask for more.
    purseAccount().getPurchaseRecordList(true);
    if (!LMManagerSeam::isLogin()) {
        purseList_.clear();
        // Entries that are not objects are skipped, because the cells look up their fields by
        // name.
        const foundation::Json saved = LMUitily::defaultUitily().localListWithFileName(
            LMOMGWebClientManager::kPurchaseListFile).toJson();
        if (saved.is_array())
            for (const foundation::Json& record : saved)
                if (record.is_object()) purseList_.push_back(record);
        tableView_->reloadData();
    }
}

void LMMyPurseViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Runs at each appearance, unlike the record request, so it is also made on return from a
    // screen opened over this one.
    LMManagerSeam::GetUserValue();
}

void LMMyPurseViewController::viewDidUnload() {
    // The table is detached before it is released, in case something else still holds it. Once the
    // pointers are null, late answers are ignored until loadView builds the views again.
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
    tableView_.reset();
    balancePointLabel_.reset();
    LMHallBaseViewController::viewDidUnload();
}

void LMMyPurseViewController::rechargeAction() { LMViewUitily::defaultUitily().enterRechargeViewPush(true); }

void LMMyPurseViewController::updateBalanceLabel() {
    if (!balancePointLabel_) return;
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Without a current user the balance is shown as 0.
    const int64_t balance = user ? user->userBalance() : 0;
    balancePointLabel_->setText(LMFormat::format(LMLocalizedString("CURRENT_BALANCEPOINT", "当前余额:%lld Zu"), {balance}));
}

void LMMyPurseViewController::OnOMGUserBalance() { updateBalanceLabel(); }

void LMMyPurseViewController::OnGetPurchaseList(bool isLast) {
    // With no table the answer is dropped whole, and isLast_ keeps its earlier value too.
    if (!tableView_) return;
    tableView_->setTableFooterView(nullptr);
    isLast_ = isLast;
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // The user item's list replaces the shown one rather than being added to it, so records are
    // not doubled when a further page arrives. Without a user the table becomes empty.
    purseList_ = user ? user->purchaseList() : std::vector<foundation::Json>{};
    tableView_->reloadData();
}

// --- Table -----------------------------------------------------------------------------------------

int LMMyPurseViewController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(purseList_.size()); }

// Each record is a section with a single row, so the section number, not the row, is the index
// into purseList_.
int LMMyPurseViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

double LMMyPurseViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

double LMMyPurseViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> LMMyPurseViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    std::shared_ptr<ui::TableViewCell> reused = tableView.dequeueReusableCellWithIdentifier("Cell");
    // The cast gives null both when nothing was queued and when the queued cell is of another
    // type; a new cell is made in either case.
    auto cell = std::dynamic_pointer_cast<LMPurchaseListCell>(reused);
    if (!cell) cell = std::make_shared<LMPurchaseListCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    if (indexPath.section >= 0 && static_cast<size_t>(indexPath.section) < purseList_.size()) {
        const foundation::Json& record = purseList_[static_cast<size_t>(indexPath.section)];
        cell->orderIDLabel()->setText(LMFormat::format(LMLocalizedString("MYPURSE_NUMBER", "订单号:%@"),
                                                       {foundation::json::stringValue(record, "p_order_id")}));
        // The cell is created with its mark hidden; it appears once a record is filled in.
        cell->sucImageView()->setHidden(false);
        cell->detailLabel()->setText(detailText(record));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    return cell;
}

void LMMyPurseViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    // How far the visible bottom lies beyond the content: offset 300 plus height 380 minus content
    // 660 is 20, more than the 5 needed. When the records do not fill the table the value is large
    // even at offset 0, so any drag then asks for more.
    const double overscroll = scrollView.contentOffset().y + scrollView.frame().height() - scrollView.contentSize().height;
    if (overscroll <= kLoadDistance || isLast_ || !tableView_) return;
    // A return of 0 means no request was sent, and the tip is shown instead of a spinner.
    if (purseAccount().getPurchaseRecordList(false) == 0) {
        // Nothing went out, so no answer will take a footer down.
        tableView_->setTableFooterView(nullptr);
        addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
                   std::string("Icon_not_work"));
        return;
    }
    // The footer goes up only after a request was sent, since OnGetPurchaseList is what removes
    // it. The 35 point spinner at 142.5 is centred in the 320 point width.
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(ui::Rect(142.5, 2, 35, 35));
    spinner->startAnimating();
    footer->addSubview(spinner);
    tableView_->setTableFooterView(footer);
}
