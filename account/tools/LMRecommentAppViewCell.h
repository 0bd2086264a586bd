// A row of the recommended applications: icon, name and one-line introduction; both
// texts turn white while the row is highlighted. Main thread.
#pragma once

#include "widgets/LMImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class LMRecommentAppViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CellRecomment";

    LMRecommentAppViewCell();

    const std::shared_ptr<LMImageView>& picImageView() const { return picImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& introLabel() const { return introLabel_; }

    void setHighlighted(bool highlighted, bool animated = false) override;

private:
    std::shared_ptr<LMImageView> picImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> introLabel_;
};
