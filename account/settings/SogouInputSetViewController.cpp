#include "account/settings/SogouInputSetViewController.h"

#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

SogouInputSetViewController::SogouInputSetViewController() = default;

SogouInputSetViewController::~SogouInputSetViewController() {
    if (myTableView_) {
        myTableView_->setDataSource(nullptr);
        myTableView_->setDelegate(nullptr);
    }
}

void SogouInputSetViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("设置");
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    view().setFrame(ui::Rect(view().frame().x(), view().frame().y(), 320, height));
    myTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableViewStyle::Grouped);
    myTableView_->setBackgroundColor(ui::Color::clearColor());
    myTableView_->setTag(kTableTag);
    myTableView_->setBackgroundView(nullptr);
    myTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    myTableView_->setDataSource(this);
    myTableView_->setDelegate(this);
    view().addSubview(myTableView_);
}

int SogouInputSetViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> SogouInputSetViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           const ui::IndexPath&) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
        auto control = std::make_shared<ui::Switch>(ui::Rect(190, 10, 50, 15));
        control->setTag(kSwitchTag);
        control->addTarget(this, [this](ui::Control& sender, const ui::Event*) {
            if (auto* changed = dynamic_cast<ui::Switch*>(&sender)) switchChanged(*changed);
        }, ui::kControlEventValueChanged);
        cell->setAccessoryView(control);
    }
    cell->textLabel()->setText("输入法开关");
    if (auto* control = dynamic_cast<ui::Switch*>(cell->accessoryView().get()))
        control->setOn(iFlyInputUtil::inputMethodChosen());
    return cell;
}

void SogouInputSetViewController::switchChanged(ui::Switch& sender) {
    if (sender.tag() != kSwitchTag) return;
    foundation::UserDefaults::standard().setBool(iFlyInputUtil::kInputMethodKey, sender.isOn());
    myTableView_->reloadData();
}
