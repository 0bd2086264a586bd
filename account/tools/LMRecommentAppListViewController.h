// The recommended applications list, kept by the web manager for the process: asked once,
// shown in ascending order; a tap reports the application and opens its download address.
// Main thread.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

class LMRecommentAppListViewController : public LMHallBaseViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 50;
    static constexpr const char* kTapEvent = "MORE_RECOMMEND_APP_TAP";

    LMRecommentAppListViewController();
    ~LMRecommentAppListViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Null while the no-network picture is shown instead.
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    void refresh();
    void OnRecommentAppList(const std::vector<std::shared_ptr<LMRecommentAppItem>>& list) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<LMRecommentAppItem> itemAt(int row) const;

    std::shared_ptr<ui::TableView> tableView_;
};
