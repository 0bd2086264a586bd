// "提醒设置": four switches kept in the user defaults through the settings utility: three
// for the change to mobile data (vibration, message reminder, no video), one for the
// reminder about unread private messages when leaving a room. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>

namespace ui {
class Switch;
}

class LMTipSettingsViewController : public LMHallBaseViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    LMTipSettingsViewController();
    ~LMTipSettingsViewController() override;

    ui::TableView* tableView() const { return tableView_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void switchIsSoundTip(ui::Switch& sender);
    void switchIsMessageTip(ui::Switch& sender);
    void switchIsSopReceiveVideo(ui::Switch& sender);
    void switchIsTipUnread(ui::Switch& sender);

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 3 : 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    double tableViewHeightForHeaderInSection(ui::TableView&, int section) override { return section == 0 ? 40 : 10; }
    double tableViewHeightForFooterInSection(ui::TableView&, int) override { return 0; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;

private:
    std::shared_ptr<ui::TableView> tableView_;
};
