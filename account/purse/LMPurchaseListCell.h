// One recharge record of the purse: the order number, a success mark and a line of detail
// (user, time, yuan and "Zu") on a rounded background.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMPurchaseListCell : public ui::TableViewCell {
public:
    LMPurchaseListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    const std::shared_ptr<ui::Label>& orderIDLabel() const { return orderIDLabel_; }
    const std::shared_ptr<ui::ImageView>& sucImageView() const { return sucImageView_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }

    // The frames are laid for a row as wide as the table; a grouped table insets its rows,
    // so they are placed from the table's edge, not the row's.
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::Label> orderIDLabel_;
    std::shared_ptr<ui::ImageView> sucImageView_;
    std::shared_ptr<ui::Label> detailLabel_;
};
