// One line of the room's public chat drawn with the rich-text label: a chat line, a gift,
// a user's arrival, a flower, a broadcast, fireworks or a room notice, each with its own
// colours, name regions (tap targets carrying the user's id) and pictures. Message texts
// put kIconPlaceholders placeholder characters in front of every user name; name
// positions are counted with that number. Main thread.
#pragma once

#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

class LMBaseMessageItem;

class LMShowPublicMessageViewDelegate {
public:
    virtual ~LMShowPublicMessageViewDelegate() = default;
    // A tap on a user's name.
    virtual void selectedUserID(int64_t userId) = 0;
    // A touch that began outside every name.
    virtual void notSelectedUserID() {}
};

class LMShowPublicMessageView : public ui::View, public YXTextStyleLabelDelegate {
public:
    // type 0: the room list's form; 1: the creation time appended.
    static constexpr int kListForm = 0;
    static constexpr int kTimedForm = 1;
    static constexpr double kTimeHeight = 15;
    // Head widths (minBoldFont) from this up to, not including, kHeadBreakEnd keep the
    // content on the head's line.
    static constexpr double kHeadBreakStart = 247;
    static constexpr double kHeadBreakEnd = 260;

    LMShowPublicMessageView(const ui::Rect& frame, std::shared_ptr<LMBaseMessageItem> messageItem,
                            const ui::Color& textColor, int type);
    ~LMShowPublicMessageView() override;

    void updateWithMessageItem(const std::shared_ptr<LMBaseMessageItem>& item);
    void clearDraw();

    // The render steps, one per kind of message.
    void updateWithPublic();
    void updateWithGift();
    void updateWithPeer();
    void updateWithFlower();
    void updateWithBroadCast();
    void updateWithFireWorks();
    void updateWithPublicNotice();

    // Label taps, handed on to the delegate.
    void styleSelected(int64_t tag) override;
    void styleNotSelected() override;

    // The head of a public line with the break the list form adds: a line break and one
    // placeholder when the head is narrower than kHeadBreakStart or at least kHeadBreakEnd.
    static std::string headWithBreak(const std::string& head, double width);

    LMShowPublicMessageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMShowPublicMessageViewDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<LMBaseMessageItem>& messageItem() const { return messageItem_; }
    void setMessageItem(std::shared_ptr<LMBaseMessageItem> item) { messageItem_ = std::move(item); }
    const std::shared_ptr<YXTextStyleLabel>& bodyLabel() const { return bodyLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const ui::Font& bodyFont() const { return bodyFont_; }
    void setBodyFont(const ui::Font& font) { bodyFont_ = font; }
    const ui::Font& timeFont() const { return timeFont_; }
    void setTimeFont(const ui::Font& font) { timeFont_ = font; }
    const ui::Color& bodyTextColor() const { return bodyTextColor_; }
    void setBodyTextColor(const ui::Color& color) { bodyTextColor_ = color; }
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height) { contentHeight_ = height; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    int num() const { return num_; }

private:
    // A tappable name over [location, location + length) of the label's text, only the part
    // inside the text.
    void nameRegion(int64_t location, int64_t length, const ui::Font& font, const ui::Color& color, int64_t userId);
    void styledRange(int64_t location, int64_t length, const ui::Font& font, const ui::Color& color);
    void picture(const std::optional<std::string>& path, const std::optional<std::string>& type,
                 const std::optional<std::string>& downPath, const std::optional<std::string>& defaultPath,
                 int64_t location, ui::Size size);
    // Length of the label's text in UTF-16 units.
    int64_t textLength() const;

    LMShowPublicMessageViewDelegate* delegate_ = nullptr;
    std::shared_ptr<LMBaseMessageItem> messageItem_;
    std::shared_ptr<YXTextStyleLabel> bodyLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    ui::Font bodyFont_;
    ui::Font timeFont_;
    ui::Color bodyTextColor_;
    double contentHeight_ = 0;
    int type_ = kListForm;
    int num_ = 3;
};
