/*
 * Builds the subviews of a chat row once and refills them for the user it is given. The
 * constructor fixes positions and styles; updateWithUserItem then writes the contents, and since
 * the same cell can be filled again, its empty and filled paths both overwrite the texts, photo
 * and badge an earlier user left. Edits to the rich text label stand between startAddAttribution
 * and endAddAttribution and are followed by redraw. The label is given a plain pointer to the cell
 * as its delegate, which the destructor takes back.
 */
#include "room/LMChatListCell.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageView.h"
#include "widgets/UIBadgeView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/LMPrivateChatCell.h"
#include "room/LMUserListCell.h"

LMChatListCell::LMChatListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    setClipsToBounds(true);
    // 13.5 + 40 + 13.5 is 67, so the photo is centred in the row height and the texts start at x
    // 67 with the same gap.
    photoImageView_ = std::make_shared<LMImageView>(ui::Rect(13.5, 13.5, 40, 40));
    photoImageView_->layer().setCornerRadius(10);
    photoImageView_->setClipsToBounds(true);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect(67, 13.5, 200, 15));
    nameLabel_->setFont(LMFontCategory::middleBoldFont());
    nameLabel_->setTextColor(ui::Color::whiteColor());
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    // Starts at y 38.5 (13.5 + 15 + 10) and is 153 wide, so it ends at x 220, where the badge
    // begins.
    styleLabel_ = std::make_shared<YXTextStyleLabel>(ui::Rect(67, nameLabel_->frame().maxY() + 10, 270 - 67 - 50, 15));
    styleLabel_->setIsAutoAdjustHeight(false);
    styleLabel_->setIsAutoAdjustWidht(false);
    styleLabel_->setImageSize(ui::Size{15, 15});
    styleLabel_->setDelegate(this);
    styleLabel_->setFont(LMFontCategory::middleBoldFont());
    styleLabel_->setTextColor(ui::Color::rgb255(160, 215, 255));
    styleLabel_->setBackgroundColor(ui::Color::clearColor());
    badgeView_ = std::make_shared<UIBadgeView>(ui::Rect(220, 33.5, 40, 25));
    badgeView_->setBadgeColor(ui::Color::redColor());
    badgeView_->setHidden(true);
    // Time, badge and mark share the right edge x 260: 210 + 50, 220 + 40 and 245 + 15.
    timeLabel_ = std::make_shared<ui::Label>(ui::Rect(210, 13.5, 50, 15));
    timeLabel_->setFont(LMFontCategory::minBoldFont());
    timeLabel_->setTextColor(ui::Color::rgb255(61, 88, 100));
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    timeLabel_->setBackgroundColor(ui::Color::clearColor());
    auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 66, kRowWidth, 1));
    line->setImage(ui::Image::named("userListcellLine.png"));
    auto mark = std::make_shared<ui::ImageView>(ui::Rect(245, timeLabel_->frame().maxY() + 10, 15, 15));
    mark->setImage(ui::Image::named("chatCellTag.png"));
    auto selected = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kRowWidth, kRowHeight));
    selected->setImage(ui::Image::named("cellbackView.png"));
    selected->setBackgroundColor(ui::Color::clearColor());
    setSelectedBackgroundView(selected);
    // The line and the mark have no member, so after this the content view is the way to reach
    // them.
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(photoImageView_), std::shared_ptr<ui::View>(nameLabel_),
          std::shared_ptr<ui::View>(styleLabel_), std::shared_ptr<ui::View>(badgeView_),
          std::shared_ptr<ui::View>(timeLabel_), std::shared_ptr<ui::View>(line), std::shared_ptr<ui::View>(mark)})
        contentView().addSubview(view);
}

// The label is shared with the content view and may outlive this object, so it must not keep the
// pointer.
LMChatListCell::~LMChatListCell() { styleLabel_->setDelegate(nullptr); }

std::string LMChatListCell::badgeText(int unread) {
    // 99 gives "99", 100 gives "...", and 0 or less gives an empty string.
    if (unread >= 100) return "...";
    return unread > 0 ? std::to_string(unread) : std::string();
}

void LMChatListCell::updateWithUserItem(const LMUserItem* user) {
    const auto messages = user ? user->privateMessageList() : std::vector<std::shared_ptr<LMBaseMessageItem>>();
    styleLabel_->startAddAttribution();
    styleLabel_->setText(std::string());
    styleLabel_->setControl(std::string());
    if (!user || messages.empty()) {
        // Nothing to show: an empty row rather than a missing message.
        styleLabel_->endAddAttribution();
        styleLabel_->redraw();
        photoImageView_->setImage(nullptr);
        nameLabel_->setText(user ? user->name().value_or("") : std::string());
        timeLabel_->setText("");
        badgeView_->setHidden(true);
        return;
    }
    const auto& last = messages.back();
    LMUserRows::fillPhoto(*photoImageView_, *user);
    nameLabel_->setText(user->name().value_or(""));
    // The label may still carry the colour and font of an earlier fill, so both are set again
    // before the new one.
    styleLabel_->setTextColor(ui::Color::rgb255(160, 215, 255));
    styleLabel_->setFont(LMFontCategory::middleBoldFont());
    LMPrivateText::fillListRow(*styleLabel_, *last);
    styleLabel_->endAddAttribution();
    styleLabel_->redraw();
    timeLabel_->setText(last->newMessageTime());
    const std::string badge = badgeText(user->unReadMessageNum());
    badgeView_->setHidden(badge.empty());
    if (!badge.empty()) badgeView_->setBadgeString(badge);
    const auto current = LMWebClientManager::defaultWebClient().currentUserItem();
    const auto room = current ? current->currentRoomItem() : nullptr;
    // Full strength only when the partner is in the current room; with no current user or no room
    // the photo is half transparent too.
    photoImageView_->setAlpha(room && room->isExistUser(user->ID()) ? 1.0 : 0.5);
}

void LMChatListCell::isTouch() { setSelected(true, true); }
