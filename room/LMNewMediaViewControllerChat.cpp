// The room screen's public chat (table 1000, name taps, new lines) and its chat input bar
// (targets, whisper switch, face panel, the length limit, sending).
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/ViewCategories.h"
#include "textinput/XXYTextField.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "room/LMPublicMessageCell.h"

#include <cstdio>
#include <cstdlib>

namespace {

double chatScreenHeight() { return ui::Screen::mainScreen().bounds().height(); }

// The text's length with every face code counted as one unit.
size_t chatLength(const std::string& text) {
    // If the helper gives back no text, the raw text is measured. The length is in UTF-16 units,
    // not bytes: 大家 counts 2 although it takes 6 bytes in UTF-8, and an emoji outside the basic
    // plane counts 2 as well.
    return foundation::utf16Length(LMStringCategory::deleteChatFaceString(text).value_or(text));
}

// The cast gives null for a missing field as well as for a field of another type, so showChatFace
// and hideChatFace need a single check.
XXYTextField* asChatField(ui::TextField* field) { return dynamic_cast<XXYTextField*>(field); }

std::string publicRowIdentifier(int row) {
    // The fixed part is 20 characters and an int prints at most 11, so with the terminator 32 of
    // the 48 bytes can be used; snprintf would cut a longer name rather than overrun.
    char identifier[48];
    std::snprintf(identifier, sizeof identifier, "CellIdentifierPublic%d", row);
    return identifier;
}

}  // namespace

// --- Public chat list ------------------------------------------------------------------------------

int LMNewMediaViewController::publicRowCount(ui::TableView&) {
    // The room's list is copied here, and publicCellForRow and publicHeightForRow read that copy.
    // Rows and count therefore stay in step between two reloads even if the room receives lines
    // meanwhile. Clearing first means that a screen that has not appeared, or has no room, reports
    // 0 rows and keeps no old ones.
    publicRows_.clear();
    if (!viewDidAppearYES_) return 0;
    if (auto current = room()) publicRows_ = current->publicMessageList();
    return static_cast<int>(publicRows_.size());
}

// Each call builds a new cell instead of asking the table for a used one. A row outside the copied
// list still gets a cell, just an empty one, so the table is not handed null.
std::shared_ptr<ui::TableViewCell> LMNewMediaViewController::publicCellForRow(const ui::IndexPath& path) {
    // The line's own touches only light its names: the list's tap recogniser acts for it.
    auto cell = std::make_shared<LMPublicMessageCell>(ui::TableViewCellStyle::Default, publicRowIdentifier(path.row));
    const size_t row = static_cast<size_t>(path.row);
    if (path.row >= 0 && row < publicRows_.size()) cell->publicMessageView()->updateWithMessageItem(publicRows_[row]);
    return cell;
}

// The height is worked out once per message and kept on the message itself, so later reloads skip
// the costly layout. A row that is out of range or holds no message takes no space. Anything that
// changes how a line wraps must also reset the stored height, because a value above 0 is returned
// as it is.
double LMNewMediaViewController::publicHeightForRow(const ui::IndexPath& path) {
    const size_t row = static_cast<size_t>(path.row);
    if (path.row < 0 || row >= publicRows_.size() || !publicRows_[row]) return 0;
    const MessagePtr& item = publicRows_[row];
    if (item->contentHeight() > 0) return item->contentHeight();
    LMPublicMessageCell measure(ui::TableViewCellStyle::Default, publicRowIdentifier(path.row));
    measure.publicMessageView()->updateWithMessageItem(item);
    // The throwaway cell lays the line out as the real one will, and 6 points are added as
    // spacing: a content height of 34 is stored and returned as 40.
    const double height = measure.publicMessageView()->contentHeight() + 6;
    item->setContentHeight(static_cast<float>(height));
    return height;
}

// The position has to be read before reloadData, since the reload can change the content height.
// The list follows new lines only if its end was less than 5 points below the visible part. With
// content 1000 and height 400, an offset of 596 leaves 4 and scrolls down, while an offset of 500
// leaves 100, so someone reading older lines is not moved.
void LMNewMediaViewController::refreshPublic() {
    if (currentLeftButtonTag_ != kPublicTab) return;
    ui::TableView* table = publicTableView_.get();
    const double contentHeight = table ? table->contentSize().height : 0;
    const double offset = table ? table->contentOffset().y : 0;
    const double height = table ? table->frame().height() : 0;
    if (table) table->reloadData();
    tableScrollPositionBottom(contentHeight - offset - height < 5);
}

// The flag decides whether to scroll at all; the jump itself is made without animation in both
// branches. The tab picks the table, and the private table counts only while a conversation is
// open.
void LMNewMediaViewController::tableScrollPositionBottom(bool animated) {
    if (!animated) return;
    if (currentLeftButtonTag_ == kPublicTab && publicTableView_)
        LMTableViewCategory::tableScrollPositionBottom(*publicTableView_, false);
    else if (currentLeftButtonTag_ == kPrivateTab && isChatView_ && chatTableView_)
        LMTableViewCategory::tableScrollPositionBottom(*chatTableView_, false);
}

// The message is not inserted into a row here: publicRowCount takes the lines from the room when
// the table reloads. Gifts of the kGiftOthers kind go to the marquee whichever tab is showing,
// while other lines ask for a redraw on the public tab alone.
void LMNewMediaViewController::OnPublicChatNotify(const MessagePtr& message) {
    if (!message) return;
    if (message->chatType() != LMChatType::kGiftOthers) {
        if (currentLeftButtonTag_ == kPublicTab) refresh();
        return;
    }
    addGiftToMarquee(message);
}

void LMNewMediaViewController::OnChatLinesUnsent() {
    if (currentLeftButtonTag_ == kPublicTab) refresh();
    else if (currentLeftButtonTag_ == kPrivateTab && isChatView_ && chatTableView_) chatTableView_->reloadData();
}

void LMNewMediaViewController::selectedUserID(int64_t userId) {
    // An open private conversation already fixes whom the lines go to, so a tapped name must not
    // change the target there.
    if (currentLeftButtonTag_ == kPrivateTab && isChatView_) return;
    auto own = user();
    if ((!own || userId != own->ID()) && !LMUitily::defaultUitily().isNotUserItem(userId)) {
        // The bar's first showing offers the speaker; the name tapped comes after it and
        // stays the target.
        if (!isShowInputView_) offerSpeakerOnce();
        // This has to run before showInputView, which copies the name at currentRecentTag_ onto
        // the target button. If the bar is already up it is not slid in a second time.
        addRecentOBJ(userId);
        if (!isShowInputView_) showInputView();
        return;
    }
    addTipView(LMLocalizedString("TIP_SEND_CHAT_NOT_SEND_TO_ME", "您不能和自己聊天！"));
}

void LMNewMediaViewController::notSelectedUserID() {
    if (currentLeftButtonTag_ == kPrivateTab && isChatView_) return;
    showAndHideInputView();
}

// The decision was stored in publicTapName_ when the finger went down, by
// gestureRecognizerShouldReceiveTouch. A stored id chooses that user; no id, from a touch beside
// the names or off the lines, shows or hides the input bar.
void LMNewMediaViewController::publicListTapped() {
    if (publicTapName_) selectedUserID(*publicTapName_);
    else notSelectedUserID();
}

bool LMNewMediaViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) {
    auto* label = dynamic_cast<YXTextStyleLabel*>(touch.view());
    // Other recognisers that have this screen as their delegate, such as the gift panel's, are
    // refused touches that begin on a text line. Returning here also keeps them from overwriting
    // publicTapName_.
    if (&recognizer != publicTap_.get()) return label == nullptr;
    // The public list's tap takes the lines' touches too, and acts at their end on what the
    // finger went down on: a new line that comes meanwhile remakes the rows under it.
    publicTapName_ = label ? label->boxedTagAtPoint(touch.locationInView(label)) : std::nullopt;
    // A touch that hit no name is accepted too, because publicListTapped needs it to toggle the
    // bar.
    return true;
}

// --- Input bar ----------------------------------------------------------------------------------------

std::shared_ptr<LMUserItem> LMNewMediaViewController::speakerUser() const {
    // The result is null when no microphone is watched. It can also be the placeholder of an empty
    // microphone, so callers test the id with isNotUserItem before offering it as a target.
    auto mic = watchedMic();
    return mic ? mic->speakerUserItem() : nullptr;
}

void LMNewMediaViewController::setFaceButtonImage(bool keyboard) {
    if (faceButton_) faceButton_->setImage(ui::Image::named(keyboard ? "keyboardButton.png" : "faceButton.png"));
}

void LMNewMediaViewController::createInPutView() {
    // The bar is built once. A second pass would add the keyboard observers again and reset the
    // list of targets.
    if (inputView_) return;
    // This entry with id 0 must stay at index 0 of recentArray_. Other methods rely on the place:
    // selectedisChatButton refuses to whisper to index 0, sendAction skips its presence test for
    // it, and sendGift takes a list of one entry as having nobody to give to.
    auto everybody = std::make_shared<LMUserItem>();
    everybody->setID(0);
    everybody->setName(LMLocalizedString("LMNewMediaViewController5", "大家"));
    recentArray_.clear();
    recentArray_.reserve(10);
    recentArray_.push_back(everybody);

    // The fallbacks 50 and 270 together make the 320-point width used elsewhere on this screen;
    // the same pair is used wherever the bar is placed beside the left column.
    const double left = leftView_ ? leftView_->frame().width() : 50;
    const double width = rightView_ ? rightView_->frame().width() : 270;
    // The top edge equals the screen height, so the bar starts just below the visible area until
    // showInputView slides it up.
    inputView_ = std::make_shared<ui::View>(ui::Rect(left, chatScreenHeight(), width, kInputBarHeight));
    inputBGImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, kInputBarHeight));
    inputBGImageView_->setImage(ui::Image::named("inputBGImageView.png"));
    inputView_->addSubview(inputBGImageView_);

    // The frames given to the controls here hold until the keyboard first moves the bar; from then
    // on layoutInputBar sets them from its own two tables. A change of position has to be made in
    // both places.
    msgUserListbutton_ = std::make_shared<ui::Button>(ui::Rect(8, 5, 72, 25));
    msgUserListbutton_->setBackgroundImage(ui::Image::named("numberButon.png"));
    msgUserListbutton_->setTitle(everybody->name().value_or(""));
    msgUserListbutton_->titleLabel().setFont(LMFontCategory::minMinFont());
    // A longer name shrinks a little before it is cut.
    msgUserListbutton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    msgUserListbutton_->titleLabel().setMinimumScaleFactor(0.7);
    msgUserListbutton_->setTitleColor(ui::Color::rgb255(61, 88, 100));
    msgUserListbutton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    msgUserListbutton_->setContentEdgeInsets(ui::EdgeInsets{0, 1, 0, 15});
    addTarget(*msgUserListbutton_, &LMNewMediaViewController::selectedmsgUserLisrButton);
    inputView_->addSubview(msgUserListbutton_);

    chatButton_ = std::make_shared<ui::Button>(ui::Rect(95, 5, 60, 25));
    chatButton_->setBackgroundImage(ui::Image::named(isPublic_ ? "nochatButton.png" : "chatButton.png"));
    chatButton_->setAccessibilityLabel("whisper");
    addTarget(*chatButton_, &LMNewMediaViewController::selectedisChatButton);
    inputView_->addSubview(chatButton_);

    stateLabel_ = std::make_shared<ui::Label>(ui::Rect(120, 5, 45, 20));
    stateLabel_->setText(LMLocalizedString("LMNewMediaViewController6", "悄悄"));
    stateLabel_->setFont(ui::Font::boldSystem(15));
    stateLabel_->setTextColor(ui::Color::whiteColor());
    stateLabel_->setBackgroundColor(ui::Color::clearColor());
    stateLabel_->setTextAlignment(ui::TextAlignment::Left);
    inputView_->addSubview(stateLabel_);

    cheerButton_ = std::make_shared<ui::Button>(ui::Rect(183, 3, 28, 28));
    cheerButton_->setBackgroundImage(ui::Image::named("cheerButton.png"));
    cheerButton_->setAccessibilityLabel("cheer");
    addTarget(*cheerButton_, &LMNewMediaViewController::selectedcheerButton);
    inputView_->addSubview(cheerButton_);

    giftbutton1_ = std::make_shared<ui::Button>(ui::Rect(236, 3, 25, 25));
    giftbutton1_->setBackgroundImage(ui::Image::named("giftbutton1.png"));
    giftbutton1_->setAccessibilityLabel("gifts");
    addTarget(*giftbutton1_, &LMNewMediaViewController::showGiftListViewAction);
    inputView_->addSubview(giftbutton1_);

    faceButton_ = std::make_shared<ui::Button>(ui::Rect(8, 38, 28, 28));
    faceButton_->setBackgroundColor(ui::Color::clearColor());
    faceButton_->setImage(ui::Image::named("faceButton.png"));
    faceButton_->setAccessibilityLabel("faces");
    addTarget(*faceButton_, &LMNewMediaViewController::showChatFace);
    inputView_->addSubview(faceButton_);

    auto field = std::make_shared<XXYTextField>(ui::Rect(53, 39, 150, 30));
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setTextAlignment(ui::TextAlignment::Left);
    field->setTextColor(ui::Color::rgb255(160, 215, 255));
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setBackgroundColor(ui::Color::clearColor());
    field->setDelegate(this);
    field->setIsUseIFlyRecognizer(true);
    field->addTextFieldExtension();
    // The member is of the plain text field type, so the calls particular to XXYTextField are made
    // through the local pointer first; later code gets that type back with asChatField.
    chatTextField_ = field;
    inputView_->addSubview(field);

    sendChatButton_ = std::make_shared<ui::Button>(ui::Rect(218, 37, 45, 30));
    sendChatButton_->setBackgroundColor(ui::Color::clearColor());
    sendChatButton_->titleLabel().setFont(LMFontCategory::middleFont());
    sendChatButton_->setTitleColor(ui::Color::rgb255(222, 206, 198));
    sendChatButton_->setBackgroundImage(ui::Image::named("sendChatButton.png"));
    sendChatButton_->setAccessibilityLabel("send");
    addTarget(*sendChatButton_, &LMNewMediaViewController::sendAction);
    inputView_->addSubview(sendChatButton_);

    // Observed with the screen's token: they leave with the screen.
    auto& centre = foundation::NotificationCenter::defaultCenter();
    centre.addObserver(token_, ui::kKeyboardWillShowNotification, nullptr,
                       [this](const foundation::Notification& note) { keyboardWillShow(note); });
    centre.addObserver(token_, ui::kKeyboardWillHideNotification, nullptr,
                       [this](const foundation::Notification& note) { keyboardWillHide(note); });
    // The version text is read as a number up to its second dot, so "4.3.1" gives 4.3 and is left
    // out. A frame change goes to the same handler as a showing keyboard, which lets the bar
    // follow when the keyboard changes height while it is up.
    if (std::atof(ui::Device::currentDevice().systemVersion().c_str()) >= 5.0)
        centre.addObserver(token_, ui::kKeyboardWillChangeFrameNotification, nullptr,
                           [this](const foundation::Notification& note) { keyboardWillShow(note); });
    view().addSubview(inputView_);
}

// The table is inset by 5 points at the left, top and right, and ends at the pane's bottom or at
// the bar. For a pane of 270 by 400 without the bar it becomes 260 by 395 at (5, 5).
// closedConversationToo also resizes the private table when no conversation is open.
void LMNewMediaViewController::setChatTableFrame(bool barShown, bool closedConversationToo) {
    const double bar = barShown ? kInputBarHeight : 0;
    auto fit = [&](ui::View* pane, ui::TableView* table) {
        if (!pane || !table) return;
        const ui::Rect bounds = pane->bounds();
        table->setFrame(ui::Rect(5, 5, bounds.width() - 10, bounds.height() - bar - 5));
        // A shorter table would leave the latest lines hidden under the bar, so it is scrolled to
        // its end after the new frame is set.
        if (barShown) tableScrollPositionBottom(true);
    };
    if (currentLeftButtonTag_ == kPublicTab)
        fit(publicView_.get(), publicTableView_.get());
    else if (currentLeftButtonTag_ == kPrivateTab && (isChatView_ || closedConversationToo))
        fit(chatView_.get(), chatTableView_.get());
}

void LMNewMediaViewController::updateTableViewFrame() { setChatTableFrame(isShowInputView_); }

// On any tab but the public one this returns with the flag untouched, so the offer is still due
// when the public tab's bar is first shown.
void LMNewMediaViewController::offerSpeakerOnce() {
    if (currentLeftButtonTag_ != kPublicTab || isUpdateMsgButton_) return;
    if (auto speaker = speakerUser(); speaker && !LMUitily::defaultUitily().isNotUserItem(speaker->ID()))
        addRecentOBJ(speaker->ID());
    // The flag is set even when there was no real speaker to add: the chance is used up by the
    // first showing, not by the first speaker.
    isUpdateMsgButton_ = true;
}

void LMNewMediaViewController::showInputView() {
    if (!inputView_) return;
    offerSpeakerOnce();
    // On the private tab the button keeps the title it has, since the partner there does not come
    // from recentArray_. The index is checked because the list and the index are separate members.
    if (currentLeftButtonTag_ != kPrivateTab && msgUserListbutton_ && currentRecentTag_ >= 0 &&
        static_cast<size_t>(currentRecentTag_) < recentArray_.size())
        msgUserListbutton_->setTitle(recentArray_[static_cast<size_t>(currentRecentTag_)]->name().value_or(""));
    view().bringSubviewToFront(inputView_.get());
    const double left = leftView_ ? leftView_->frame().width() : 50;
    const double width = rightView_ ? rightView_->frame().width() : 270;
    const double height = chatScreenHeight();
    inputView_->setFrame(ui::Rect(left, height, width, kInputBarHeight));
    // The animation holds its own reference to the bar and plain copies of the numbers, so its
    // block does not touch the screen object.
    auto bar = inputView_;
    ui::View::animate(kInputSlideSeconds,
                      [bar, left, width, height] { bar->setFrame(ui::Rect(left, height - kInputBarHeight, width, kInputBarHeight)); });
    setChatTableFrame(true);
    setFaceButtonImage(isShowChatFace_);
    // This is set at once, whereas hideInputView clears it when its slide has ended. During that
    // slide showAndHideInputView still takes the bar as shown.
    isShowInputView_ = true;
}

void LMNewMediaViewController::hideInputView() {
    // The field gives up the keyboard before the slide starts. That can bring on keyboardWillHide,
    // which moves the bar to its shown place, and the frame set further down must be the last one
    // to count.
    if (chatTextField_) chatTextField_->resignFirstResponder();
    if (!isViewLoaded()) return;
    // Popovers hanging from the bar's buttons would be left floating, so they go with it. The
    // inner loop removes several of the same tag. It stops if the search returns the screen's own
    // view, which removal would not get rid of, so the loop could not end.
    for (int tag : {kCheerListTag, kTargetListTag})
        while (auto list = view().sharedViewWithTag(tag)) {
            if (list.get() == &view()) break;
            list->removeFromSuperview();
        }
    if (!inputView_) return;
    const double left = leftView_ ? leftView_->frame().width() : 50;
    const double width = rightView_ ? rightView_->frame().width() : 270;
    const double height = chatScreenHeight();
    auto bar = inputView_;
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    ui::View::animate(
        kInputSlideSeconds, [bar, left, width, height] { bar->setFrame(ui::Rect(left, height, width, kInputBarHeight)); },
        [this, weakSelf](bool) {
            // The screen may be gone before the slide ends; its members are used only after the
            // weak pointer shows that it still lives.
            if (!weakSelf.lock()) return;
            // A conversation closed while the bar showed opens again at its full height.
            setChatTableFrame(false, true);
            isShowInputView_ = false;
        });
}

void LMNewMediaViewController::showAndHideInputView() {
    if (isShowInputView_)
        hideInputView();
    else
        showInputView();
}

void LMNewMediaViewController::layoutInputBar(bool wide) {
    struct Layout {
        ui::Rect target, chat, state, cheer, gift, face, field, send;
    };
    // The rectangles follow the order of Layout's members, so both tables must be changed together
    // with the struct. The wide set serves the full-width bar over the keyboard, where the send
    // button ends at 256 + 45 = 301. The narrow set serves the bar beside the left column, where
    // it ends at 261 of 270.
    static const Layout kWide{{8, 5, 72, 25},   {105, 5, 60, 25}, {143, 5, 40, 20},  {211, 3, 28, 28},
                              {274, 3, 25, 25}, {18, 38, 28, 28}, {71, 37, 165, 30}, {256, 37, 45, 30}};
    static const Layout kNarrow{{8, 5, 72, 25},   {95, 5, 60, 25}, {123, 5, 40, 20},  {181, 3, 28, 28},
                                {234, 3, 25, 25}, {8, 38, 28, 28}, {51, 37, 150, 30}, {216, 37, 45, 30}};
    const Layout& l = wide ? kWide : kNarrow;
    const std::pair<ui::View*, ui::Rect> frames[] = {
        {msgUserListbutton_.get(), l.target}, {chatButton_.get(), l.chat},     {stateLabel_.get(), l.state},
        {cheerButton_.get(), l.cheer},        {giftbutton1_.get(), l.gift},    {faceButton_.get(), l.face},
        {chatTextField_.get(), l.field},      {sendChatButton_.get(), l.send},
    };
    for (const auto& [control, frame] : frames)
        if (control) control->setFrame(frame);
}

void LMNewMediaViewController::keyboardWillShow(const foundation::Notification& note) {
    // Keyboard notices are sent for whichever field is being edited, so the bar moves only if its
    // own field has the focus.
    if (!chatTextField_ || !chatTextField_->isFirstResponder() || !inputView_) return;
    const auto* info = note.info<ui::KeyboardInfo>();
    const double keyboard = info ? info->frameEnd.height() : ui::Keyboard::kHeight;
    hideTopNavAndcontrolVideoView();
    const double height = chatScreenHeight();
    const double width = view().bounds().width();
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    ui::View::animate(kKeyboardSlideSeconds, [this, weakSelf, keyboard, height, width] {
        if (!weakSelf.lock()) return;
        // The bar sits directly on the keyboard across the full width: with a screen of 480, a
        // keyboard of 216 and a bar of 72, its top is at 480 - 72 - 216 = 192. The background
        // changes to the 320-point picture in the same step.
        const double bar = inputView_->frame().height();
        inputView_->setFrame(ui::Rect(0, height - bar - keyboard, width, bar));
        inputBGImageView_->setImage(ui::Image::named("input320BGImageView.png"));
        inputBGImageView_->setFrame(ui::Rect(0, 0, width, bar));
        layoutInputBar(true);
    });
    view().bringSubviewToFront(inputView_.get());
    // addGiftToMarquee reads this flag and does not bring the marquee to the front while someone
    // is typing.
    isInputState_ = true;
}

void LMNewMediaViewController::keyboardWillHide(const foundation::Notification&) {
    if (!chatTextField_ || !chatTextField_->isFirstResponder() || !inputView_) return;
    const double left = leftView_ ? leftView_->frame().width() : 50;
    const double width = rightView_ ? rightView_->frame().width() : 270;
    const double height = chatScreenHeight();
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    ui::View::animate(kKeyboardSlideSeconds, [this, weakSelf, left, width, height] {
        if (!weakSelf.lock()) return;
        // The bar returns to its resting place beside the left column and remains visible; taking
        // it off the screen is hideInputView's work.
        inputView_->setFrame(ui::Rect(left, height - kInputBarHeight, width, kInputBarHeight));
        inputBGImageView_->setImage(ui::Image::named("inputBGImageView.png"));
        inputBGImageView_->setFrame(ui::Rect(0, 0, width, kInputBarHeight));
        layoutInputBar(false);
    });
    isInputState_ = false;
}

// --- Targets and the whisper switch ---------------------------------------------------------------

void LMNewMediaViewController::selectedmsgUserLisrButton() {
    if (chatTextField_) chatTextField_->resignFirstResponder();
    // The current target is remembered by its entry, so moving the speaker keeps whom the
    // button names and whom the next line goes to.
    std::shared_ptr<LMUserItem> current;
    if (currentRecentTag_ >= 0 && static_cast<size_t>(currentRecentTag_) < recentArray_.size())
        current = recentArray_[static_cast<size_t>(currentRecentTag_)];
    if (auto speaker = speakerUser();
        speaker && !recentArray_.empty() && !LMUitily::defaultUitily().isNotUserItem(speaker->ID())) {
        // The search starts at 1 so that the everybody entry cannot be removed. The speaker then
        // goes in at 1: from everybody, A, S, B the list becomes everybody, S, A, B, and a target
        // of A moves from index 1 to 2.
        for (size_t i = 1; i < recentArray_.size(); ++i)
            if (recentArray_[i] && recentArray_[i]->ID() == speaker->ID()) {
                // The new speaker object replaces the old entry of the same id. Without this swap
                // the search by pointer below would not find the chosen target, and the choice
                // would fall back to everybody.
                if (current == recentArray_[i]) current = speaker;
                recentArray_.erase(recentArray_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        recentArray_.insert(recentArray_.begin() + 1, speaker);
    }
    // Everybody is the result when the remembered entry is not in the list.
    currentRecentTag_ = 0;
    for (size_t i = 0; i < recentArray_.size(); ++i)
        if (recentArray_[i] == current) currentRecentTag_ = static_cast<int>(i);

    auto popover = std::make_shared<XXYPoPoverView>(ui::Rect(0, 0, 320, chatScreenHeight()));
    popover->setTag(kTargetListTag);
    std::vector<std::string> names;
    // An entry without a name still gives a row, an empty one, because selectCellTypeid uses the
    // row number directly as an index into recentArray_.
    for (const auto& entry : recentArray_) names.push_back(entry ? entry->name().value_or("") : std::string());
    popover->setTypeArray(std::move(names));
    popover->setDelegate(this);
    popover->setPopverArrow(2);
    ui::Point at{0, 0};
    if (msgUserListbutton_ && inputView_) {
        // The button's origin is in the bar's coordinates and has to be turned into the screen's.
        // For a bar at (50, 410) the button at (8, 5) becomes (58, 415), and the popover points at
        // x = 58 + 36 = 94, y = 415 - 14 = 401.
        at = inputView_->convertPoint(msgUserListbutton_->frame().origin, &view());
        at.x += msgUserListbutton_->frame().width() / 2;
        at.y -= 14;
    }
    view().addSubview(popover);
    popover->showView(at);
}

void LMNewMediaViewController::selectCellTypeid(int row, XXYPoPoverView* popover) {
    if (!popover) return;
    if (popover->tag() == kCheerListTag) {
        selectCheerRow(row);
        return;
    }
    // The row is checked against the list as it is now, which may differ from the list the popover
    // was filled from.
    if (popover->tag() != kTargetListTag || row < 0 || static_cast<size_t>(row) >= recentArray_.size()) return;
    // Choosing a target turns the switch back to public, so whispering has to be switched on again
    // for each newly chosen person.
    isPublic_ = true;
    if (chatButton_) chatButton_->setBackgroundImage(ui::Image::named("nochatButton.png"));
    currentRecentTag_ = row;
    if (msgUserListbutton_) msgUserListbutton_->setTitle(recentArray_[static_cast<size_t>(row)]->name().value_or(""));
}

void LMNewMediaViewController::selectedisChatButton() {
    // Index 0 is everybody, and a whisper needs one person, so the switch stays as it is and a tip
    // explains why.
    if (currentRecentTag_ == 0) {
        addTipView(LMLocalizedString("TIP_SEND_CHAT_FAIL_NOT_USER", "不是有效的用户，请重新选择聊天对象!"));
        return;
    }
    isPublic_ = !isPublic_;
    if (chatButton_) chatButton_->setBackgroundImage(ui::Image::named(isPublic_ ? "nochatButton.png" : "chatButton.png"));
}

// --- Faces ------------------------------------------------------------------------------------------

void LMNewMediaViewController::createChatFaceView() {
    // The panel is made at the first use and kept, so later openings show the same view.
    if (!chatFaceView_) chatFaceView_ = LMViewUitily::defaultUitily().createChatFaceView(this);
}

void LMNewMediaViewController::showChatFace() {
    auto* field = asChatField(chatTextField_.get());
    if (!field) return;
    // Giving up the focus comes first because textFieldDidEndEditing then removes the input view;
    // a panel set before this call would be lost. Taking the focus again at the end brings up
    // whichever input view has been set.
    field->resignFirstResponder();
    if (isShowChatFace_) {
        isShowChatFace_ = false;
        field->setInputView(nullptr);
        field->addTextFieldExtension();
        setFaceButtonImage(false);
    } else {
        isShowChatFace_ = true;
        createChatFaceView();
        field->addTextFieldExtension(false);
        field->setInputView(chatFaceView_);
        setFaceButtonImage(true);
    }
    field->becomeFirstResponder();
}

void LMNewMediaViewController::hideChatFace() {
    auto* field = asChatField(chatTextField_.get());
    if (!field) return;
    // This is the closing half of showChatFace, with the same order: leave the field, remove the
    // panel, take the field again. It ends with the normal keyboard up, ready for more text.
    field->resignFirstResponder();
    isShowChatFace_ = false;
    setFaceButtonImage(false);
    field->setInputView(nullptr);
    field->addTextFieldExtension();
    field->becomeFirstResponder();
}

std::shared_ptr<ui::View> LMNewMediaViewController::styleBoxViewCellWithIndex(int index) {
    // The face panel and the gift panel ask this same method for their tiles, and the flag tells
    // which one is asking. It must therefore be cleared before the gift panel loads, as
    // showGiftListViewAction does.
    if (!isShowChatFace_) return giftBoxViewCellWithIndex(index);
    auto tile = std::make_shared<ui::View>(ui::Rect(0, 0, 45, 45));
    tile->setBackgroundColor(ui::Color::clearColor());
    const auto faces = LMViewUitily::defaultUitily().chatFaceList();
    if (index >= 0 && static_cast<size_t>(index) < faces.size()) {
        auto button = std::make_shared<ui::Button>(ui::Rect(6, 6, 33, 33));
        button->setBackgroundImage(ui::Image::named(faces[static_cast<size_t>(index)] + ".png"));
        // The tag carries the place in the face list, which selectedItemIndex1 uses to find the
        // face again.
        button->setTag(index);
        button->setAccessibilityLabel(faces[static_cast<size_t>(index)]);
        addButtonTarget(*button, &LMNewMediaViewController::selectedItemIndex1);
        tile->addSubview(button);
    }
    return tile;
}

void LMNewMediaViewController::selectedItemIndex1(ui::Button& button) {
    if (!isShowChatFace_ || !chatTextField_) return;
    const auto faces = LMViewUitily::defaultUitily().chatFaceList();
    const int index = button.tag();
    if (index >= 0 && static_cast<size_t>(index) < faces.size()) {
        const std::string text = chatTextField_->text();
        // A face without a code adds nothing. Since a face counts as one unit, it still fits at
        // kChatLimit - 1 and is refused at kChatLimit. The limit is tested here because the text
        // is set by code rather than typed.
        if (auto code = LMUitily::defaultUitily().getChatFaceStringExpressWithImageName(faces[static_cast<size_t>(index)]);
            code && chatLength(text) <= kChatLimit - 1)
            chatTextField_->setText(text + *code);
    }
    // The panel closes after each tap, whether or not a face was added, so every further face
    // needs the panel opened again.
    hideChatFace();
}

void LMNewMediaViewController::updateBoxView(ui::View& view, int index) {
    if (!isShowChatFace_) updateGiftBoxView(view, index);
}

// --- Text field -----------------------------------------------------------------------------------

bool LMNewMediaViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, foundation::Utf16Range,
                                                                      const std::string& replacement) {
    if (&field != chatTextField_.get()) return false;
    // An empty replacement is a deletion and passes whatever the length, so a text at the limit
    // can still be shortened.
    if (replacement.empty()) return true;
    // This means at most kChatLimit units after the change: with kChatLimit - 2 in the box, two
    // more units are let in and three are refused.
    return chatLength(field.text()) + foundation::utf16Length(replacement) < kChatLimit + 1;
}

bool LMNewMediaViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field != chatTextField_.get()) return false;
    // The return key just closes the keyboard; the line is sent by the send button.
    field.resignFirstResponder();
    return true;
}

void LMNewMediaViewController::textFieldDidEndEditing(ui::TextField& field) {
    if (&field != chatTextField_.get()) return;
    // The next edit starts with the normal keyboard. isShowChatFace_ is left alone on purpose of
    // order: showChatFace reads it right after giving up the focus, and a reset here would make
    // its toggle open the panel each time.
    if (auto* chat = asChatField(&field)) {
        chat->setInputView(nullptr);
        chat->addTextFieldExtension();
    }
}

bool LMNewMediaViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // The voice keyboard view is shared, so it has to be told which field is about to receive its
    // text.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&field);
    return true;
}

// --- Sending ------------------------------------------------------------------------------------------

std::string LMNewMediaViewController::sendChatTip(int result) {
    // These are the codes SendChat returns at once; the later result of a line is put into words
    // by sendChatOutcomeTip. A code without a case gives an empty text, which sendAction treats as
    // nothing to show.
    switch (result) {
        case 1: return LMLocalizedString("TIP_SEND_CHAT_FAIL_NOT_ALLOW_SPEAKER", "您已被管理员禁言！");
        case 2: return LMLocalizedString("TIP_SEND_CHAT_FAIL_HERMIT", "您当前为隐身状态，请取消隐身后再进行此操作！");
        case 3: return LMLocalizedString("TIP_SEND_CHAT_FAIL_NOT_USER", "不是有效的用户，请重新选择聊天对象!");
        case 4: return LMLocalizedString("TIP_SEND_CHAT_MES_NULL", "发送信息不能为空");
        case 6: return LMLocalizedString("TIP_SEND_CHAT_FAIL_USER_IS_HERMIT", "对方是隐身状态，请使用私聊！");
        default: return std::string();
    }
}

std::string LMNewMediaViewController::sendChatOutcomeTip(int result) {
    switch (result) {
        case LMRoomWebClientManager::kChatTargetAbsent:
            return LMLocalizedString("ERROR_SEND_GIFT_USER_LEAVE", "您选择用户已不在房间");
        case LMRoomWebClientManager::kChatIllegalWord:
            return LMLocalizedString("TIP_SEND_CHAT_FAIL_ILLEGAL_WORD", "您发送的信息含有非法字符，未能发送！");
        case LMRoomWebClientManager::kChatPublicForbidden:
            return LMLocalizedString("TIP_SEND_CHAT_FAIL_PUBLIC_CLOSED", "本房间已关闭公聊，请使用私聊！");
        default: return std::string();  // sent, or filed marked unsent
    }
}

void LMNewMediaViewController::OnSendChatLineResult(int result, const std::string& text) {
    // A line turned down while the room reconnects (its target not back yet, or no
    // connection to take it) goes back into the box for another try once the room is back.
    if (LMManagerSeam::isReconnecting() &&
        (result == LMRoomWebClientManager::kChatTargetAbsent || result == LMRoomWebClientManager::kChatNotSent)) {
        // The returned line goes in only if the box is empty, so it cannot overwrite what has been
        // typed since.
        if (chatTextField_ && chatTextField_->text().empty()) chatTextField_->setText(text);
        addTipView(LMRoomWebClientManager::reconnectionText());
        return;
    }
    if (const std::string tip = sendChatOutcomeTip(result); !tip.empty()) addTipView(tip);
}

void LMNewMediaViewController::sendAction() {
    if (!chatTextField_) return;
    const std::string text = chatTextField_->text();
    if (text.empty()) {
        addTipView(LMLocalizedString("ERROR_Send_Chat_IS_Enpty", "发送信息不能为空！"));
        return;
    }
    // An index that no longer fits the list falls back to everybody instead of reading past the
    // end.
    if (currentRecentTag_ < 0 || static_cast<size_t>(currentRecentTag_) >= recentArray_.size()) currentRecentTag_ = 0;
    const std::shared_ptr<LMUserItem> target =
        recentArray_.empty() ? nullptr : recentArray_[static_cast<size_t>(currentRecentTag_)];
    // The everybody entry is not a real user, so the presence test is made for the other entries
    // alone.
    if (currentRecentTag_ != 0 && target && LMUitily::defaultUitily().isNotUserItem(target->ID())) {
        addTipView(LMLocalizedString("ERROR_SEND_GIFT_USER_LEAVE", "您选择用户已不在房间"));
        return;
    }
    int64_t to = 0;
    if (currentLeftButtonTag_ == kPrivateTab) {
        if (!chatUserItem_) return;
        to = chatUserItem_->ID();
    } else if (currentLeftButtonTag_ == kPublicTab) {
        to = target ? target->ID() : 0;
    } else {
        // On tabs other than public and private nothing is sent, and the text stays in the box.
        return;
    }
    const int result = LMRoomWebClientManager::defaultWebClient().SendChat(
        isPublic_ ? LMChatType::kPublic : LMChatType::kWhisper, to, text, isPublic_);
    // A whisper whose partner is not back while the room reconnects: the text stays.
    if (result == LMRoomWebClientManager::kChatTargetAbsent && LMManagerSeam::isReconnecting()) {
        addTipView(LMRoomWebClientManager::reconnectionText());
        return;
    }
    if (result == 1003)
        LMViewUitily::defaultUitily().tipUserResgisterAlert();
    else if (const std::string tip = sendChatTip(result); !tip.empty())
        addTipView(tip);
    // From here on the box is emptied for refused lines too, not just for sent ones; the early
    // returns above are the cases that keep the text.
    chatTextField_->setText(std::string());
    chatTextField_->resignFirstResponder();
    isShowChatFace_ = false;
    setFaceButtonImage(false);
}
