// The public chat line's render steps.
#include "room/LMShowPublicMessageView.h"

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace {

// Built at first use and then shared, so the colour does not depend on the order in which static
// objects are set up.
const ui::Color& noticeGreen() {
    static const ui::Color green = ui::Color::rgb255(81, 214, 115);
    return green;
}
const ui::Color& chatYellow() {
    static const ui::Color yellow = ui::Color::rgb255(247, 239, 175);
    return yellow;
}

// Positions in the label count UTF-16 units, not bytes: "公告" is 2 units but 6 bytes in UTF-8.
// Using size() would put names and pictures in the wrong place. A missing text counts as 0.
int64_t units(const std::optional<std::string>& text) {
    return static_cast<int64_t>(foundation::utf16Length(text.value_or(std::string())));
}

// Goes through the format once and never looks into the inserted texts, so a "%t" typed by a user
// stays as typed. "%s (%t)" with "hi" and "12:30" gives "hi (12:30)"; another "%" is copied
// unchanged.
std::string withTime(const std::string& format, const std::string& text, const std::string& time) {
    // format holds "%s" for the text and "%t" for the time.
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 't')) {
            out += format[i + 1] == 's' ? text : time;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

// Both labels must exist before the closing call to updateWithMessageItem, which clears and fills
// them. The body label gets this view as its delegate, and the destructor takes that back.
LMShowPublicMessageView::LMShowPublicMessageView(const ui::Rect& frame, std::shared_ptr<LMBaseMessageItem> messageItem,
                                                 const ui::Color& textColor, int type)
    : ui::View(frame),
      messageItem_(std::move(messageItem)),
      bodyFont_(LMFontCategory::middleBoldFont()),
      timeFont_(LMFontCategory::minFont()),
      bodyTextColor_(textColor),
      type_(type) {
    setBackgroundColor(ui::Color::clearColor());
    const double width = frame.width(), height = frame.height();
    bodyLabel_ = std::make_shared<YXTextStyleLabel>(std::string());
    // A frame lower than the time line gives a body of height 0 and not a negative one.
    bodyLabel_->setFrame(ui::Rect(0, 0, width, std::max(0.0, height - kTimeHeight)));
    bodyLabel_->setDelegate(this);
    bodyLabel_->setIsAutoAdjustHeight(true);
    bodyLabel_->setImageSize(ui::Size{15, 15});
    bodyLabel_->setFont(bodyFont_);
    bodyLabel_->setBackgroundColor(ui::Color::clearColor());
    bodyLabel_->setTextColor(bodyTextColor_);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseControl);
    addSubview(bodyLabel_);
    timeLabel_ = std::make_shared<ui::Label>(ui::Rect(0, height - kTimeHeight, width, kTimeHeight));
    timeLabel_->setBackgroundColor(ui::Color::clearColor());
    timeLabel_->setFont(timeFont_);
    timeLabel_->setTextColor(ui::Color::grayColor());
    timeLabel_->setTextAlignment(ui::TextAlignment::Right);
    addSubview(timeLabel_);
    updateWithMessageItem(messageItem_);
}

// The body label is shared and could outlive this view, so its pointer back is cleared.
LMShowPublicMessageView::~LMShowPublicMessageView() {
    if (bodyLabel_) bodyLabel_->setDelegate(nullptr);
}

// Runs at the start of each render so that nothing of the last item remains. The black set here is
// what gift and greeting lines are drawn in, as their steps set no text colour of their own.
void LMShowPublicMessageView::clearDraw() {
    bodyLabel_->startAddAttribution();
    bodyLabel_->setText(std::string());
    bodyLabel_->setControl(std::string());
    bodyLabel_->setTextColor(ui::Color::blackColor());
    timeLabel_->setText(std::string());
}

// A head whose width lies from kHeadBreakStart up to but not including kHeadBreakEnd stays as it
// is; a narrower or wider one gets a newline and a picture placeholder. These add units to the
// head, so the caller must count its length on the returned text.
std::string LMShowPublicMessageView::headWithBreak(const std::string& head, double width) {
    if (width < kHeadBreakStart || width >= kHeadBreakEnd) return head + "\n" + std::string(LMStringCategory::kPicturePlaceholder);
    return head;
}

// Clears the line, lets the step for the item's chat type fill it, then closes the layout and
// measures it. A null item stops after the clearing, with messageItem_ and contentHeight_ left as
// they were. messageItem_ is set before the switch because the steps read the item from there and
// not from a parameter.
void LMShowPublicMessageView::updateWithMessageItem(const std::shared_ptr<LMBaseMessageItem>& item) {
    clearDraw();
    if (!item) return;
    messageItem_ = item;
    switch (item->chatType()) {
        case LMChatType::kPublic: updateWithPublic(); break;
        case LMChatType::kGiftMine:
        case LMChatType::kGiftOthers: updateWithGift(); break;
        case LMChatType::kPeerGreeting: updateWithPeer(); break;
        case LMChatType::kFlower: updateWithFlower(); break;
        case LMChatType::kBroadcast: updateWithBroadCast(); break;
        case LMChatType::kFireworks: updateWithFireWorks(); break;
        case LMChatType::kNotice: updateWithPublicNotice(); break;
        default: break;  // whispers, loudspeakers, unstored and unknown kinds: an empty line
    }
    // The line's layout is kept with its item: a row made again for it (every reload makes new
    // rows) takes it as it is.
    bodyLabel_->endAddAttribution(*item);
    // The height is read only after the layout has been closed, and the frame is set before
    // drawing so that the label draws at its new size.
    bodyLabel_->setFrame(ui::Rect(0, 0, bounds().width(), bodyLabel_->contentHeight()));
    bodyLabel_->redraw();
    contentHeight_ = bodyLabel_->contentHeight();
}

// Measures the text now in the label. clearDraw has emptied it, so a step must call setText before
// it places names, styles or pictures; otherwise the length is 0 and all of them are dropped.
int64_t LMShowPublicMessageView::textLength() const { return units(bodyLabel_->text()); }

// Marks a name as a region that carries a user id. The range is cut at the end of the text:
// location 8 and length 5 in a text of 10 units leave 8 to 10. A negative start or an empty rest
// is dropped before the casts, which would turn a negative number into a huge one.
void LMShowPublicMessageView::nameRegion(int64_t location, int64_t length, const ui::Font& font,
                                         const ui::Color& color, int64_t userId) {
    const int64_t end = std::min(location + length, textLength());
    if (location < 0 || end <= location) return;
    bodyLabel_->setAttributionBoxText(YXRange{static_cast<uint32_t>(location), static_cast<uint32_t>(end - location)},
                                      font, color, ui::Color::clearColor(), ui::Color::grayColor(), userId);
}

// Cuts the range in the same way as nameRegion, but sets only font and colour, with no user id.
void LMShowPublicMessageView::styledRange(int64_t location, int64_t length, const ui::Font& font,
                                          const ui::Color& color) {
    const int64_t end = std::min(location + length, textLength());
    if (location < 0 || end <= location) return;
    bodyLabel_->setAttributionText(font, color,
                                   YXRange{static_cast<uint32_t>(location), static_cast<uint32_t>(end - location)});
}

// A picture takes the place of one unit, so there is nothing to cut: a location before the start
// or past the end drops the picture. Callers rely on this when they compute a location by
// subtraction.
void LMShowPublicMessageView::picture(const std::optional<std::string>& path, const std::optional<std::string>& type,
                                      const std::optional<std::string>& downPath,
                                      const std::optional<std::string>& defaultPath, int64_t location, ui::Size size) {
    if (location < 0 || location >= textLength()) return;
    bodyLabel_->setAttributionImage(path, type, downPath, defaultPath, static_cast<uint32_t>(location), size);
}

// Joins head and content, moves the content's pictures behind the head, then marks the sender and,
// if there is one, the addressee. The name positions are counted from the start of the line, so
// they are not affected by what follows the head.
void LMShowPublicMessageView::updateWithPublic() {
    const auto& item = *messageItem_;
    std::string head = item.showHeadContent().value_or(std::string());
    // A line the kernel refused reads as unsent; its pictures move past the added prefix.
    const auto* chat = dynamic_cast<const LMMessageItem*>(&item);
    const bool unsent = chat != nullptr && !chat->isSend();
    const std::string content = unsent ? chat->contentOfNoSend().value_or(std::string())
                                       : item.showMessageContent().value_or(std::string());
    // The length of the added prefix is the difference of the two texts: 12 units unsent against 9
    // normally give 3.
    const int64_t unsentPrefix = unsent ? units(content) - units(item.showMessageContent()) : 0;
    std::string text;
    // The list form leaves the time out of the text and may break after the head. The other form
    // puts the content on a line of its own and the time after it in brackets.
    if (type_ == kListForm) {
        head = headWithBreak(head, LMFontCategory::minBoldFont().sizeOf(head).width);
        text = head + content;
    } else {
        head += "\n";
        text = head + "\n" + content + "(" + item.createTime().value_or(std::string()) + ")";
    }
    // Counted after the head has got its possible newline and placeholder, so these move the
    // pictures as well. The prefix of an unsent line is added because it stands before the
    // content.
    const int64_t headLength = units(head) + unsentPrefix;
    bodyLabel_->setControl(
        LMStringCategory::backwardControlImageLocation(item.control().value_or(std::string()), static_cast<int>(headLength), true));
    bodyLabel_->setText(text);
    bodyLabel_->setFont(LMFontCategory::middleBoldFont());
    bodyLabel_->setTextColor(chatYellow());
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseControl);
    const ui::Font bold = LMFontCategory::minBoldFont();
    const ui::Color white = ui::Color::whiteColor();
    const int64_t from = units(item.fromName());
    // Each name is preceded by num_ units. The 3 units after it get the same look but no user id,
    // so they are not part of the name's region.
    nameRegion(num_, from, bold, white, item.fromID());
    styledRange(num_ + from, 3, bold, white);
    // An id of 0 means that the line is addressed to nobody. The second name starts after the
    // first one, its 3 units and another num_: if num_ were 1 and the sender's name 4 units, at
    // would be 1 + 4 + 3 + 1 = 9.
    if (item.toID() != 0) {
        const int64_t at = num_ + from + 3 + num_;
        const int64_t to = units(item.toName());
        nameRegion(at, to, bold, white, item.toID());
        styledRange(at + to, 3, bold, white);
    }
}

// Marks both names and puts the gift's picture in the text. The time of the timed form is appended
// at the end, so the same positions hold for both forms.
void LMShowPublicMessageView::updateWithGift() {
    const auto& item = *messageItem_;
    const std::string content = item.showMessageContent().value_or(std::string());
    bodyLabel_->setText(type_ == kTimedForm ? withTime("%s (%t)", content, item.createTime().value_or(std::string()))
                                            : content);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    const ui::Color black = ui::Color::blackColor();
    const int64_t from = units(item.fromName());
    nameRegion(num_, from, bodyFont_, black, item.fromID());
    // Four units stand between the names besides the second num_. If num_ were 1 and the sender's
    // name 5 units, the receiver would start at 1 + 5 + 1 + 4 = 11.
    nameRegion(num_ + from + num_ + 4, units(item.toName()), bodyFont_, black, item.toID());
    // An item of another class keeps its text and names but gets no picture. A message without a
    // gift item passes no paths of its own, only the default picture.
    if (const auto* gift = dynamic_cast<const LMGiftMessagetItem*>(&item)) {
        const auto giftItem = gift->giftItem();
        picture(giftItem ? std::optional<std::string>(giftItem->giftImageDocPath()) : std::nullopt, std::nullopt,
                giftItem ? std::optional<std::string>(giftItem->giftImageURLPath()) : std::nullopt,
                std::string("Default_gift.png"), gift->giftPicLocation(), ui::Size{15, 15});
    }
}

// The text is set before the cast is checked, so an item of another class still shows as plain
// text, without icons or a marked name.
void LMShowPublicMessageView::updateWithPeer() {
    const auto* item = dynamic_cast<const LMMessageItem*>(messageItem_.get());
    bodyLabel_->setText(messageItem_->showMessageContent().value_or(std::string()));
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    if (!item) return;
    // The name starts where firstPeerContent ends, and the three units before it are the places
    // for the icons. With a start of 5, the seller badge goes to 2, the level to 3, the power to 4
    // and the name begins at 5. A missing icon leaves its place as it is and does not move the
    // others.
    const int64_t start = units(item->firstPeerContent());
    const ui::Size icon{15, 15};
    if (auto name = LMViewUitily::userSellerFullImageName(item->fromIsSeller()))
        picture(*name, std::string("png"), std::nullopt, std::nullopt, start - 3, icon);
    if (auto name = LMViewUitily::userLevelFullImageName(item->fromPeerLevel(), item->fromVipLevel()))
        picture(*name, std::string("png"), std::nullopt, std::nullopt, start - 2, icon);
    if (auto name = LMViewUitily::userPowerFullImageName(item->fromPowerLevel()))
        picture(*name, std::string("png"), std::nullopt, std::nullopt, start - 1, icon);
    nameRegion(start, units(item->fromName()), bodyFont_, ui::Color::blackColor(), item->fromID());
}

// Built like the gift line, but in bold white and with 3 units between the names instead of 4. The
// receiver is marked only if the id is not 0.
void LMShowPublicMessageView::updateWithFlower() {
    const auto& item = *messageItem_;
    const std::string content = item.showMessageContent().value_or(std::string());
    const ui::Font bold = LMFontCategory::minBoldFont();
    const ui::Color white = ui::Color::whiteColor();
    bodyLabel_->setTextColor(white);
    bodyLabel_->setText(type_ == kTimedForm ? withTime("%s (%t)", content, item.createTime().value_or(std::string()))
                                            : content);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    bodyLabel_->setFont(bold);
    const int64_t from = units(item.fromName());
    nameRegion(num_, from, bold, white, item.fromID());
    if (item.toID() != 0) nameRegion(num_ + from + num_ + 3, units(item.toName()), bold, white, item.toID());
    // The flower picture is 288.5 by 20 points, far wider than a gift's 15 by 15, yet it too takes
    // the place of a single unit.
    if (const auto* flower = dynamic_cast<const LMFlowerMessageItem*>(&item))
        picture(flower->flowerPath(), std::nullopt, std::nullopt, std::nullopt, flower->flowerPicLocation(),
                ui::Size{288.5, 20});
}

// The "公告:" in front is added only in the timed form. No names or pictures are placed here, so the
// longer start shifts nothing.
void LMShowPublicMessageView::updateWithBroadCast() {
    const auto& item = *messageItem_;
    const std::string content = item.showMessageContent().value_or(std::string());
    bodyLabel_->setText(type_ == kTimedForm
                            ? withTime("公告:%s (%t)", content, item.createTime().value_or(std::string()))
                            : content);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    bodyLabel_->setTextColor(noticeGreen());
}

void LMShowPublicMessageView::updateWithFireWorks() {
    const auto* item = dynamic_cast<const LMFireWorksMessageItem*>(messageItem_.get());
    // Checked before any text is set, so an item of another class leaves the line empty, unlike
    // the greeting line.
    if (!item) return;
    const std::string text = item->showPublicMessageContent();
    bodyLabel_->setText(text);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    bodyLabel_->setTextColor(noticeGreen());
    // The sender's name is taken to start at unit 3 of the text.
    nameRegion(3, units(item->fromName()), LMFontCategory::middleBoldFont(), noticeGreen(), item->fromID());
    // The picture replaces the last unit of the text: 20 units put it at 19. An empty text gives
    // -1, which picture() drops.
    picture(item->giftPicLocalPath(), std::nullopt, item->giftPicUrl(), std::nullopt, units(text) - 1,
            ui::Size{15, 15});
}

// Sets the text first, then puts the board icon on unit 0 and marks the names where the item says
// they are. A notice of another class keeps the text and the icon.
void LMShowPublicMessageView::updateWithPublicNotice() {
    const std::string text = messageItem_->showMessageContent().value_or(std::string());
    bodyLabel_->setText(text);
    bodyLabel_->setTextParseType(YXTextStyleLabel::kParseAttributionsOnly);
    bodyLabel_->setTextColor(noticeGreen());
    picture(std::string("icon_CallBoard.png"), std::string("png"), std::nullopt, std::nullopt, 0, ui::Size{25, 13});
    const ui::Font bold = LMFontCategory::middleBoldFont();
    bodyLabel_->setFont(bold);
    const auto* notice = dynamic_cast<const LMPublicNoticeMessageItem*>(messageItem_.get());
    if (!notice) return;
    // Leaves out the first and the last unit: a text of 12 gives units 1 to 10. For a text of two
    // units or fewer the range is empty and is dropped.
    if (notice->noticeType() == 1004) styledRange(1, units(text) - 2, bold, noticeGreen());
    // The positions are read only when the item says that the name is shown. They come from the
    // item and not from num_, and nameRegion cuts them to the text.
    if (notice->hasFromUserShow()) {
        const auto range = notice->localRangeFromName();
        nameRegion(static_cast<int64_t>(range.location), static_cast<int64_t>(range.length), bold, noticeGreen(),
                   notice->fromID());
    }
    if (notice->hasToUserShow()) {
        const auto range = notice->localRangeToName();
        nameRegion(static_cast<int64_t>(range.location), static_cast<int64_t>(range.length), bold, noticeGreen(),
                   notice->toID());
    }
}

// The label reports a selected region with its tag, which is passed on as the user id. Without a
// delegate the event is ignored.
void LMShowPublicMessageView::styleSelected(int64_t tag) {
    if (delegate_) delegate_->selectedUserID(tag);
}

// Lets the delegate tell a touch outside the regions from one on a name.
void LMShowPublicMessageView::styleNotSelected() {
    if (delegate_) delegate_->notSelectedUserID();
}
