#include "account/settings/LMFlowCountViewController.h"

#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/DeviceIdentity.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

#include <array>

LMFlowCountViewController::LMFlowCountViewController() = default;

LMFlowCountViewController::~LMFlowCountViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMFlowCountViewController::loadView() {
    LMHallBaseViewController::loadView();
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 113));
}

void LMFlowCountViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const bool ios7 = DeviceIdentity::getSystemVersion() >= 7.0f;
    tableView_ = std::make_shared<ui::TableView>(ios7 ? ui::Rect(0, 0, 320, 273) : ui::Rect(0, 20, 320, 253),
                                                 ui::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setScrollEnabled(false);
    tableView_->setClipsToBounds(true);
    tableView_->setSectionHeaderHeight(0);
    tableView_->setSectionFooterHeight(0);
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    view().addSubview(tableView_);

    const ui::Rect table = tableView_->frame();
    noteLabel_ = std::make_shared<ui::Label>(ui::Rect(0, table.maxY() + 15, 320, 50));
    noteLabel_->setBackgroundColor(ui::Color::clearColor());
    noteLabel_->setFont(ui::Font::system(14));
    noteLabel_->setTextAlignment(ui::TextAlignment::Center);
    noteLabel_->setNumberOfLines(0);
    noteLabel_->setTextColor(ui::Color::rgb255(78, 68, 65));
    noteLabel_->setText(LMLocalizedString("LMFlowCountViewController1", "以上统计仅为2G/3G环境下产生。"));
    view().addSubview(noteLabel_);

    if (auto* navigation = dynamic_cast<LMNavigationController*>(navigationController()))
        navigation->setUpBackItem(LMLocalizedString("LMSettingsViewController", "我的设置"));
    setTitle(LMLocalizedString("LMFlowCountViewController3", "流量统计"));
}

int LMFlowCountViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return kRows; }

double LMFlowCountViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> LMFlowCountViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const std::vector<std::shared_ptr<ui::View>> old = cell->contentView().subviews();
    for (const auto& view : old) view->removeFromSuperview();

    std::array<std::string, 3> texts;
    const std::shared_ptr<LMFlowNumItem> flow = LMWebClientManager::defaultWebClient().flowNumItem();
    auto value = [&flow](std::string (LMFlowNumItem::*read)() const) { return flow ? ((*flow).*read)() : "0"; };
    switch (indexPath.row) {
        case 0:
            texts = {LMLocalizedString("LMFlowCountViewController6", "统计类型"),
                     LMLocalizedString("LMFlowCountViewController4", "今天(KB)"),
                     LMLocalizedString("LMFlowCountViewController5", "本月(KB)")};
            break;
        case 1:
            texts = {LMLocalizedString("LMFlowCountViewController7", "图片"), value(&LMFlowNumItem::todayFlowNumPicString),
                     value(&LMFlowNumItem::monthFlowNumPicString)};
            break;
        case 2:
            texts = {LMLocalizedString("LMFlowCountViewController8", "语音"),
                     value(&LMFlowNumItem::todayFlowNumAudioString), value(&LMFlowNumItem::monthFlowNumAudioString)};
            break;
        case 3:
            texts = {LMLocalizedString("LMFlowCountViewController9", "视频"),
                     value(&LMFlowNumItem::todayFlowNumVideoString), value(&LMFlowNumItem::monthFlowNumVideoString)};
            break;
        default:
            texts = {LMLocalizedString("LMFlowCountViewController10", "总计"), value(&LMFlowNumItem::todayFlowNumString),
                     value(&LMFlowNumItem::monthFlowNumString)};
            break;
    }
    const bool heading = indexPath.row == 0;
    const std::array<ui::Rect, 3> frames{ui::Rect(10, 0, 70, 44), ui::Rect(85, 0, 105, 44), ui::Rect(195, 0, 105, 44)};
    for (size_t i = 0; i < frames.size(); ++i) {
        auto label = std::make_shared<ui::Label>(frames[i]);
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(heading ? ui::Font::boldSystem(14) : ui::Font::system(14));
        label->setTextColor(heading ? ui::Color::blackColor()
                                    : (i == 0 ? ui::Color::white(0.4) : ui::Color::rgb255(46, 89, 102)));
        label->setText(texts[i]);
        cell->contentView().addSubview(label);
    }
    if (heading) cell->setBackgroundColor(ui::Color::rgb255(152, 197, 211));
    return cell;
}
