// One row of the room's private chat list: the partner's photo and name, the last message
// as rich text, its age and the unread badge. Main thread.
#pragma once

#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMImageView;
class LMUserItem;
class UIBadgeView;
namespace ui {
class Label;
}

class LMChatListCell : public ui::TableViewCell, public YXTextStyleLabelDelegate {
public:
    static constexpr double kRowWidth = 270;
    static constexpr double kRowHeight = 67;
    LMChatListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~LMChatListCell() override;
    // A null user, or one without messages, draws an empty row.
    void updateWithUserItem(const LMUserItem* user);
    void isTouch();
    // The badge text for a number of unread messages; empty hides the badge.
    static std::string badgeText(int unread);
    void setSelected(bool selected, bool animated = false) override { ui::TableViewCell::setSelected(selected, animated); }
    void setHighlighted(bool highlighted, bool animated = false) override {
        ui::TableViewCell::setHighlighted(highlighted, animated);
    }

    LMImageView* photoImageView() const { return photoImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    YXTextStyleLabel* styleLabel() const { return styleLabel_.get(); }
    UIBadgeView* badgeView() const { return badgeView_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }

private:
    std::shared_ptr<LMImageView> photoImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<YXTextStyleLabel> styleLabel_;
    std::shared_ptr<UIBadgeView> badgeView_;
    std::shared_ptr<ui::Label> timeLabel_;
};
