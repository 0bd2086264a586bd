// Traffic statistics: the mobile-network traffic of today and of this month in kilobytes,
// for pictures, voice, video and the total, read once from the web manager's traffic
// counters. Nothing on it can be tapped. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>

class LMFlowCountViewController : public LMHallBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr int kRows = 5;
    static constexpr double kRowHeight = 50;

    LMFlowCountViewController();
    ~LMFlowCountViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& noteLabel() const { return noteLabel_; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Label> noteLabel_;
};
