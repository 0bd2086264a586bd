#include "account/settings/LMTipSettingsViewController.h"

#include "LumoraModel/model/LMUitily.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>

namespace {

struct SwitchRow {
    const char* key;
    const char* fallback;
    bool (LMUitily::*get)();
    void (LMTipSettingsViewController::*changed)(ui::Switch&);
};

const SwitchRow kSwitchRows[] = {
    {"LMTipSettingsViewController1", "震动提醒", &LMUitily::getSoundTipWhenWWAN,
     &LMTipSettingsViewController::switchIsSoundTip},
    {"LMTipSettingsViewController2", "消息提醒", &LMUitily::getMessageTipWhenWWAN,
     &LMTipSettingsViewController::switchIsMessageTip},
    {"LMTipSettingsViewController3", "停止接收视频数据", &LMUitily::getStopReceiveVideoWhenWWAN,
     &LMTipSettingsViewController::switchIsSopReceiveVideo},
    {"LMTipSettingsViewController4", "退出房间时未读消息提醒", &LMUitily::getUserTipUnReadSetting,
     &LMTipSettingsViewController::switchIsTipUnread},
};

}  // namespace

LMTipSettingsViewController::LMTipSettingsViewController() = default;

LMTipSettingsViewController::~LMTipSettingsViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMTipSettingsViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) nav->setUpBackItem(LMLocalizedString("LMSettingsViewController", "我的设置"));
    setTitle(LMLocalizedString("LMSettingsViewController5", "提醒设置"));
    const double height = ui::Screen::mainScreen().bounds().height() - 113;
    view().setFrame(ui::Rect(0, 0, 320, height));
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSectionFooterHeight(0);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);
}

void LMTipSettingsViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    if (tableView_) tableView_->reloadData();
}

void LMTipSettingsViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    tableView_.reset();
}

std::shared_ptr<ui::View> LMTipSettingsViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section != 0) return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 30));
    header->setBackgroundColor(ui::Color::clearColor());
    auto label = std::make_shared<ui::Label>(ui::Rect(20, 10, 280, 20));
    label->setText(LMLocalizedString("LMTipSettingsViewController5", "网络环境切换到2G／3G时"));
    label->setFont(LMFontCategory::maxBoldFont());
    label->setTextColor(ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    header->addSubview(label);
    return header;
}

std::shared_ptr<ui::TableViewCell> LMTipSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("CellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "CellIdentifier");
        cell->textLabel()->setFont(LMFontCategory::maxBoldFont());
        cell->textLabel()->setTextColor(ui::Color::white(0.2));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    const size_t index = indexPath.section == 0 ? static_cast<size_t>(std::clamp(indexPath.row, 0, 2)) : 3;
    const SwitchRow& row = kSwitchRows[index];
    cell->textLabel()->setText(LMLocalizedString(row.key, row.fallback));
    auto control = std::make_shared<ui::Switch>(ui::Rect(0, 0, 94, 27));
    control->setOn((LMUitily::defaultUitily().*row.get)());
    const auto changed = row.changed;
    control->addTarget(
        this, [this, changed](ui::Control& sender, const ui::Event*) { (this->*changed)(static_cast<ui::Switch&>(sender)); },
        ui::kControlEventValueChanged);
    cell->setAccessoryView(control);
    return cell;
}

void LMTipSettingsViewController::switchIsSoundTip(ui::Switch& sender) {
    LMUitily::defaultUitily().setSoundTipWhenWWAN(sender.isOn());
    if (tableView_) tableView_->reloadData();
}

void LMTipSettingsViewController::switchIsMessageTip(ui::Switch& sender) {
    LMUitily::defaultUitily().setMessageTipWhenWWAN(sender.isOn());
    if (tableView_) tableView_->reloadData();
}

void LMTipSettingsViewController::switchIsSopReceiveVideo(ui::Switch& sender) {
    LMUitily::defaultUitily().setStopReceiveVideoWhenWWAN(sender.isOn());
    if (tableView_) tableView_->reloadData();
}

void LMTipSettingsViewController::switchIsTipUnread(ui::Switch& sender) {
    LMUitily::defaultUitily().setUserTipUnReadSetting(sender.isOn());
    if (tableView_) tableView_->reloadData();
}
