// The purse: the user's balance in "Zu" on a blue strip and the user's recharge records,
// one table section each, loaded from the pay service ten at a time as the user drags past
// the end; a right bar button opens the recharge centre. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Label;
}

class LMMyPurseViewController : public LMHallBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 110;
    static constexpr double kLoadDistance = 5;

    LMMyPurseViewController();
    ~LMMyPurseViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& balancePointLabel() const { return balancePointLabel_; }
    const std::vector<foundation::Json>& purseList() const { return purseList_; }
    bool isLast() const { return isLast_; }

    void rechargeAction();
    void updateBalanceLabel();

    // Account manager.
    void OnOMGUserBalance() override;
    void OnGetPurchaseList(bool isLast) override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // A record's detail line: "ID:<user> 已于<time> 充值 <yuan> 元，共 <money> Zu".
    static std::string detailText(const foundation::Json& record);
    // An amount in fen as yuan: whole yuan without decimals ("10"), else two ("19.99").
    static std::string yuanText(int64_t fen);

private:
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Label> balancePointLabel_;
    std::vector<foundation::Json> purseList_;
    bool isLast_ = false;
};
