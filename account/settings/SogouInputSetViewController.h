// The input-method settings: one row with a switch that chooses the in-app keyboard (the
// user default "inputMethod") for text inputs set up afterwards. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

#include <memory>

class SogouInputSetViewController : public LMHallBaseViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr int kTableTag = 1000;
    static constexpr int kSwitchTag = 10004;

    SogouInputSetViewController();
    ~SogouInputSetViewController() override;

    void viewDidLoad() override;

    const std::shared_ptr<ui::TableView>& myTableView() const { return myTableView_; }

    // Stores the switch's state for the switch with tag 10004 and reloads the table.
    void switchChanged(ui::Switch& sender);

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::TableView> myTableView_;
};
