// Rows of the room's private chats: one message of a conversation drawn as rich text, with
// a time strip above it when asked; and the text building it shares with the chat list
// row. Main thread.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMBaseMessageItem;
class LMUserItem;
class YXTextStyleLabel;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace LMPrivateText {
inline constexpr int kTimeStripTag = 2002;
inline constexpr double kTimeStripHeight = 26;
// Fills an open attribution pass of the chat-list row's label from its last message.
void fillListRow(YXTextStyleLabel& label, const LMBaseMessageItem& message);
// Fills an open attribution pass of a conversation row; `partner` names the other side.
void fillConversationRow(YXTextStyleLabel& label, const LMBaseMessageItem& message, const LMUserItem* partner);
}  // namespace LMPrivateText

class LMPrivateChatCell : public ui::TableViewCell {
public:
    static constexpr double kTextWidth = 260;
    LMPrivateChatCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~LMPrivateChatCell() override;

    // Fills and lays out one message, with the time strip above it when `showTime`.
    void updateWithMessageItem(const LMBaseMessageItem* message, bool showTime);
    // Builds the same text without the strip and without drawing; the content height.
    float updateWithMessageItem1(const LMBaseMessageItem* message, bool showTime);
    void clearContent();
    void setSelected(bool selected, bool animated = false) override { ui::TableViewCell::setSelected(selected, animated); }
    void setHighlighted(bool highlighted, bool animated = false) override {
        ui::TableViewCell::setHighlighted(highlighted, animated);
    }

    ui::ImageView* bubbleImageView() const { return bubbleImageView_.get(); }
    YXTextStyleLabel* styleLabel() const { return styleLabel_.get(); }
    ui::Label* timeLabel() const { return nullptr; }
    const std::shared_ptr<LMUserItem>& theUserItem() const { return theUserItem_; }
    void setTheUserItem(std::shared_ptr<LMUserItem> user) { theUserItem_ = std::move(user); }

private:
    std::shared_ptr<ui::ImageView> bubbleImageView_;
    std::shared_ptr<YXTextStyleLabel> styleLabel_;
    std::shared_ptr<LMUserItem> theUserItem_;
};
