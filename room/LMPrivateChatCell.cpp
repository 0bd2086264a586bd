/*
 * Turns one message into rich text for a YXTextStyleLabel, choosing by its dynamic type between
 * gift, chat, fireworks and flower. The two fill functions write into an attribution pass the
 * caller has already opened; the cell opens it, fills it, closes it with the message and only then
 * reads the content height. Pictures sit at offsets in the message's own text, so whatever is put
 * before that text has to be added to those offsets as well. One update method lays the row out
 * and draws it, the other stops at the height.
 */
#include "room/LMPrivateChatCell.h"

#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUserItem.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace LMPrivateText {
namespace {

const ui::Color kBlue = ui::Color::rgb255(160, 215, 255);
const ui::Size kSmallImage{15, 15};

// Lengths count UTF-16 units, the measure used here for picture places and colour ranges: "我" is 1
// here though it takes three bytes in the string.
uint32_t units(const std::string& text) { return static_cast<uint32_t>(foundation::utf16Length(text)); }

// An image only where its place is inside the text.
void imageAt(YXTextStyleLabel& label, const std::string& text, int64_t location, std::optional<std::string> path,
             std::optional<std::string> downPath, std::optional<std::string> defaultPath, ui::Size size) {
    // A five-unit text takes places 0 to 4; an empty text takes none. Refusing negatives here also
    // keeps the unsigned cast below from turning -1 into a huge place.
    if (location < 0 || location >= static_cast<int64_t>(units(text))) return;
    label.setAttributionImage(std::move(path), std::string("0"), std::move(downPath), std::move(defaultPath),
                              static_cast<uint32_t>(location), size);
}

// A gift message may come without its gift item; the missing path then leaves the picture to the
// default image named by the caller.
std::optional<std::string> giftDocPath(const LMGiftMessagetItem& gift) {
    auto item = gift.giftItem();
    return item ? std::optional<std::string>(item->giftImageDocPath()) : std::nullopt;
}
std::optional<std::string> giftUrlPath(const LMGiftMessagetItem& gift) {
    auto item = gift.giftItem();
    return item ? std::optional<std::string>(item->giftImageURLPath()) : std::nullopt;
}

void fillFireworks(YXTextStyleLabel& label, const LMFireWorksMessageItem& fire) {
    const std::string text = fire.showMessageContent().value_or("");
    label.setText(text);
    label.setTextParseType(0);
    // The picture takes the last unit of the first part: a first part of 6 units puts it at 5. The
    // cast to a signed type comes before the subtraction, so an empty first part gives -1 and
    // imageAt drops the picture.
    imageAt(label, text, static_cast<int64_t>(units(fire.showMessageContentFirst())) - 1, fire.giftPicLocalPath(),
            fire.giftPicUrl(), std::nullopt, kSmallImage);
}

// Sets its own colour and font on the label, so a row reused after a flower has to set them back.
// The picture is a wide strip, not the small square of the other kinds, and has no default image.
void fillFlower(YXTextStyleLabel& label, const LMFlowerMessageItem& flower) {
    const std::string text = flower.showMessageContent().value_or("");
    label.setTextColor(ui::Color::whiteColor());
    label.setText(text);
    label.setTextParseType(0);
    label.setFont(LMFontCategory::minBoldFont());
    imageAt(label, text, flower.flowerPicLocation(), flower.flowerPath(), std::nullopt, std::nullopt,
            ui::Size{288.5, 20});
}

// A chat line's text; one the kernel refused reads as unsent, and `shift` grows by the
// added prefix so its pictures stay on their places.
std::string chatContent(const LMMessageItem& chat, int& shift) {
    const std::string content = chat.content().value_or("");
    if (chat.isSend()) return content;
    const std::string unsent = chat.contentOfNoSend().value_or(content);
    // With "hi" as content and an unsent form of 6 units, shift grows by 4. Without an unsent form
    // the content stands in for it and shift stays as it was. Signed casts let a shorter unsent
    // form lower it.
    shift += static_cast<int>(units(unsent)) - static_cast<int>(units(content));
    return unsent;
}

}  // namespace

// Chat lines use parse type 2 and a control string that places their pictures; the other kinds use
// type 0 and imageAt. A message of none of the four types leaves the label untouched.
void fillListRow(YXTextStyleLabel& label, const LMBaseMessageItem& message) {
    if (const auto* gift = dynamic_cast<const LMGiftMessagetItem*>(&message)) {
        const std::string text = gift->showMessageContent().value_or("");
        label.setText(text);
        imageAt(label, text, gift->giftPicLocation(), giftDocPath(*gift), giftUrlPath(*gift),
                std::string("Default_gift.png"), kSmallImage);
        label.setTextParseType(0);
    } else if (const auto* chat = dynamic_cast<const LMMessageItem*>(&message)) {
        label.setTextParseType(2);
        int shift = 0;
        const std::string content = chatContent(*chat, shift);
        if (chat->isPublic()) {
            // With no shift the text is the original one, so its control string already fits and
            // is passed on unchanged.
            label.setControl(shift == 0 ? chat->control()
                                        : LMStringCategory::backwardControlImageLocation(chat->control().value_or(""),
                                                                                         shift, true));
            label.setText(content);
        } else {
            const std::string text =
                LMFormat::format(LMLocalizedString("PRITE_MESSAGE_UNTITY1", "[ 悄悄的说 ] %@"), {content});
            // "[ 悄悄的说 ]" is 8 units, the part coloured here; the space after it makes 9, the shift
            // used below, so a picture at 3 moves to 12. Both numbers belong to the default
            // wording and must change with it. The min keeps the range inside a shorter text.
            label.setAttributionText(LMFontCategory::middleFont(), kBlue, YXRange{0, std::min(8u, units(text))});
            label.setControl(
                LMStringCategory::backwardControlImageLocation(chat->control().value_or(""), 9 + shift, true));
            label.setText(text);
        }
        label.setTextColor(kBlue);
    } else if (const auto* fire = dynamic_cast<const LMFireWorksMessageItem*>(&message)) {
        fillFireworks(label, *fire);
    } else if (const auto* flower = dynamic_cast<const LMFlowerMessageItem*>(&message)) {
        fillFlower(label, *flower);
    }
}

void fillConversationRow(YXTextStyleLabel& label, const LMBaseMessageItem& message, const LMUserItem* partner) {
    const std::string partnerName = partner ? partner->name().value_or("") : std::string();
    if (const auto* gift = dynamic_cast<const LMGiftMessagetItem*>(&message)) {
        const std::string content = gift->showMessageContent().value_or("");
        const std::string text = gift->isMine() ? content : partnerName + ":" + content;
        // Only the partner's gifts carry a name, and the colon adds 1: "Ann" shifts by 4, so a
        // picture at 2 lands at 6.
        const int64_t shift = gift->isMine() ? 0 : units(partnerName) + 1;
        label.setText(text);
        imageAt(label, text, gift->giftPicLocation() + shift, giftDocPath(*gift), giftUrlPath(*gift),
                std::string("Default_gift.png"), kSmallImage);
        label.setTextParseType(0);
    } else if (const auto* chat = dynamic_cast<const LMMessageItem*>(&message)) {
        // This chat type shows its content bare: no name, control string or parse type. The early
        // return is fine for the pass, which the caller closes.
        if (chat->chatType() == 11) {
            label.setText(chat->content().value_or(""));
            return;
        }
        label.setTextParseType(2);
        const std::string name = chat->isMine() ? std::string("我") : partnerName;
        const std::string prefix = name + ":";
        // The colon alone adds 1; the private form adds the colon and the 9 units of "[ 悄悄的说 ] ",
        // so 10. For "我" that makes 2 or 11, before chatContent adds any unsent prefix.
        int shift = static_cast<int>(units(name)) + (chat->isPublic() ? 1 : 10);
        const std::string content = chatContent(*chat, shift);
        const std::string text =
            chat->isPublic() ? prefix + content
                             : LMFormat::format(LMLocalizedString("PRITE_MESSAGE_UNTITY", "%@:[ 悄悄的说 ] %@"),
                                                {name, content});
        // Name and colon are white, the rest blue: "Ann:hi" gives 0 to 3 white and 4 to 5 blue.
        // The localized private format must keep name and colon first, or head no longer marks the
        // border and the unsigned difference may wrap.
        const uint32_t whole = units(text), head = units(prefix);
        label.setAttributionText(LMFontCategory::middleBoldFont(), ui::Color::whiteColor(), YXRange{0, head});
        label.setAttributionText(LMFontCategory::middleBoldFont(), kBlue, YXRange{head, whole - head});
        label.setControl(LMStringCategory::backwardControlImageLocation(chat->control().value_or(""), shift, true));
        label.setText(text);
    } else if (const auto* fire = dynamic_cast<const LMFireWorksMessageItem*>(&message)) {
        fillFireworks(label, *fire);
    } else if (const auto* flower = dynamic_cast<const LMFlowerMessageItem*>(&message)) {
        fillFlower(label, *flower);
    }
}

}  // namespace LMPrivateText

LMPrivateChatCell::LMPrivateChatCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    bubbleImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kTextWidth, 20));
    bubbleImageView_->setBackgroundColor(ui::Color::clearColor());
    styleLabel_ = std::make_shared<YXTextStyleLabel>(ui::Rect(0, 0, kTextWidth, 20));
    styleLabel_->setImageSize(ui::Size{15, 15});
    styleLabel_->setFont(LMFontCategory::middleBoldFont());
    styleLabel_->setTextColor(ui::Color::whiteColor());
    styleLabel_->setBackgroundColor(ui::Color::clearColor());
    // The label lives inside the bubble, so moving the bubble below the time strip moves the text
    // with it.
    bubbleImageView_->addSubview(styleLabel_);
    contentView().addSubview(bubbleImageView_);
}

LMPrivateChatCell::~LMPrivateChatCell() = default;

// Runs an empty pass so that neither the text nor the control string of the previous message
// survives in a reused row.
void LMPrivateChatCell::clearContent() {
    styleLabel_->startAddAttribution();
    styleLabel_->setText(std::string());
    styleLabel_->setControl(std::string());
    styleLabel_->endAddAttribution();
    styleLabel_->redraw();
}

void LMPrivateChatCell::updateWithMessageItem(const LMBaseMessageItem* message, bool showTime) {
    clearContent();
    // A reused row may still hold the strip of its last message. The comparison keeps the content
    // view itself from being removed if the search returns it.
    if (auto strip = contentView().sharedViewWithTag(LMPrivateText::kTimeStripTag);
        strip && strip.get() != &contentView())
        strip->removeFromSuperview();
    if (!message) return;
    double top = 0;
    if (showTime) {
        // The strip is centred on the 260-wide text: 83.5 plus half of 93 is 130.
        auto strip = std::make_shared<ui::View>(ui::Rect(83.5, 0, 93, LMPrivateText::kTimeStripHeight));
        strip->setBackgroundColor(ui::Color::clearColor());
        strip->setTag(LMPrivateText::kTimeStripTag);
        auto label = std::make_shared<ui::Label>(ui::Rect(5, 5, 83, 16));
        label->setFont(LMFontCategory::minFont());
        label->setTextColor(ui::Color::rgb255(61, 88, 100));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(LMDateCategory::timeString(message->createDate()));
        strip->addSubview(label);
        contentView().addSubview(strip);
        top = LMPrivateText::kTimeStripHeight;
    }
    // Back to the row's defaults before filling, since a flower message leaves its smaller font on
    // the label.
    styleLabel_->setFrame(ui::Rect(0, 0, kTextWidth, 20));
    styleLabel_->setTextColor(ui::Color::whiteColor());
    styleLabel_->setFont(LMFontCategory::middleBoldFont());
    styleLabel_->startAddAttribution();
    // The partner's name is read here, so setTheUserItem has to come before this call.
    LMPrivateText::fillConversationRow(*styleLabel_, *message, theUserItem_.get());
    styleLabel_->endAddAttribution(*message);
    // Valid only once the pass is closed. A text 40 high under a strip puts the bubble at 26 and
    // ends the row at 66.
    const double height = styleLabel_->contentHeight();
    styleLabel_->setFrame(ui::Rect(0, styleLabel_->frame().y(), kTextWidth, height));
    bubbleImageView_->setFrame(ui::Rect(0, top, kTextWidth, height));
    styleLabel_->redraw();
}

// The height leaves out the time strip, whatever showTime says; a row with one needs
// kTimeStripHeight more. It fills the cell's own label, replacing the text held there, and a null
// message returns 0 before touching it.
float LMPrivateChatCell::updateWithMessageItem1(const LMBaseMessageItem* message, bool /*showTime*/) {
    if (!message) return 0;
    styleLabel_->setFrame(ui::Rect(0, 0, kTextWidth, 20));
    styleLabel_->setFont(LMFontCategory::middleBoldFont());
    styleLabel_->startAddAttribution();
    LMPrivateText::fillConversationRow(*styleLabel_, *message, theUserItem_.get());
    styleLabel_->endAddAttribution(*message);
    return static_cast<float>(styleLabel_->contentHeight());
}
