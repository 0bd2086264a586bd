// A row of the room's public chat: one LMShowPublicMessageView (260 wide) on a clear
// background, never highlighted. Main thread.
#pragma once

#include "platform/ui/TableViewCell.h"
#include "room/LMShowPublicMessageView.h"

#include <memory>
#include <string>

class LMPublicMessageCell : public ui::TableViewCell {
public:
    static constexpr double kViewWidth = 260;

    LMPublicMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<LMShowPublicMessageView>& publicMessageView() const { return publicMessageView_; }
    void setPublicMessageView(std::shared_ptr<LMShowPublicMessageView> view) { publicMessageView_ = std::move(view); }

private:
    std::shared_ptr<LMShowPublicMessageView> publicMessageView_;
};
