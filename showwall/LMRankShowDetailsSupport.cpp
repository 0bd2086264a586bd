/*
 * Turns scroll and keyboard events into refreshing, paging and text input for the show wall's
 * screens. RefreshControls puts a header and a footer on a table and routes scroll events to one
 * of them; a trigger comes back through the Owner callbacks, and the screen reports the end with
 * pageArrived(), headerDone() or footerDone(). The routing compares offsets with point_, so a
 * screen must forward the start of deceleration as well as the scrolling and the release. InputBar
 * moves with the keyboard once observeKeyboard() has been called. Both classes keep plain
 * references to a view and must go before it.
 */
#include "showwall/LMRankShowDetailsSupport.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <any>

namespace showwall_details {

// The manager is shared, so a delegate set through this reference replaces the one another screen
// had set.
LMOtherWebClientManager& other() { return LMOtherWebClientManager::defaultWebClient(); }

int64_t myId() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user ? user->ID() : 0;
}

// Without a user this is the text "0", not an empty string.
std::string me() { return std::to_string(myId()); }

// False also when there is no user at all, so false does not prove a login.
bool isGuest() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user && user->isGuest();
}

std::string messageText(const foundation::Json& reply) {
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    // A missing member and a number or object are both turned away here, before get<std::string>()
    // asks for text.
    if (msg == nullptr || !msg->is_string()) return {};
    return LMStringCategory::currentAppLocatiString(msg->get<std::string>());
}

// 25 held with a page of 10 asks for 25, 3 held asks for 10. The cap of 1 << 20 is applied while
// the value is still a size_t, so the cast to int cannot overflow.
int refreshCount(size_t held, int pageSize) {
    return std::max(static_cast<int>(std::min<size_t>(held, 1u << 20)), pageSize);
}

// Of the Owner callbacks only noNetwork may be left empty; the other four are called without a
// check.
RefreshControls::RefreshControls(ui::ScrollView& table, Owner owner) : table_(table), owner_(std::move(owner)) {
    const double width = table.frame().width();
    const double height = table.frame().height();
    // The frame ends at y 0, so the header is out of sight until the content is pulled down.
    header_ = std::make_shared<LMRefreshTableHeaderView>(ui::Rect(0, -height, width, height));
    header_->setDelegate(this);
    header_->refreshLastUpdatedDate();
    table.addSubview(header_);
    footer_ = std::make_shared<LMLoadMoreTableFooterView>(ui::Rect(0, table.contentSize().height, width, height));
    footer_->setDelegate(this);
    footer_->setHidden(true);
    footer_->statusLabel().setTextColor(ui::Color::rgb255(253, 240, 220));
    footer_->statusLabel().setFont(ui::Font::system(14));
    table.addSubview(footer_);
}

// The table can still hold both views as subviews after this object is gone, so their pointers
// back to it are cleared.
RefreshControls::~RefreshControls() {
    header_->setDelegate(nullptr);
    footer_->setDelegate(nullptr);
}

// Call it after the table was reloaded, because the footer is placed at the content height read at
// this moment.
void RefreshControls::pageArrived(bool fullPage) {
    if (fullPage) {
        footer_->setFrame(ui::Rect(0, table_.contentSize().height, 320, 650));
        footer_->setHidden(false);
    } else {
        footer_->setHidden(true);
    }
}

void RefreshControls::headerDone() { header_->refreshScrollViewDataSourceDidFinishedLoading(table_); }

void RefreshControls::footerDone() { footer_->loadMoreScrollViewDataSourceDidFinishedLoading(table_); }

// With point_.y at 0, an offset of 40 goes to the footer and -30 to the header. While the footer
// is hidden, a downward scroll goes to neither. An equal offset counts for the header here, but
// for the footer in didEndDragging().
void RefreshControls::didScroll(ui::ScrollView& scrollView) {
    if (scrollView.contentOffset().y > point_.y) {
        if (!footer_->isHidden()) footer_->loadMoreScrollViewDidScroll(scrollView);
    } else {
        header_->refreshScrollViewDidScroll(scrollView);
    }
}

// The only place that moves point_; until the first deceleration it stays at 0.
void RefreshControls::willBeginDecelerating(ui::ScrollView& scrollView) { point_ = scrollView.contentOffset(); }

void RefreshControls::didEndDragging(ui::ScrollView& scrollView) {
    // Without a network neither view hears of the release. An empty callback counts as having one.
    if (owner_.noNetwork && owner_.noNetwork()) return;
    if (scrollView.contentOffset().y >= point_.y) {
        if (!footer_->isHidden()) footer_->loadMoreScrollViewDidEndDragging(scrollView);
    } else {
        header_->refreshScrollViewDidEndDragging(scrollView);
    }
}

InputBar::InputBar(ui::View& screenView, const ui::Color& background, int coverTag)
    : screenView_(screenView), coverTag_(coverTag) {
    // Starts just below the view's bottom edge and fully transparent; keyboardWillShow() gives it
    // its real place.
    inputView_ = std::make_shared<ui::View>(ui::Rect(0, screenView.bounds().height(), 320, 50));
    inputView_->setBackgroundColor(background);
    inputView_->setAlpha(0);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 50));
    picture->setImage(LMImageCategory::imageWithName("showComments_inputbg"));
    inputView_->addSubview(picture);
    auto fieldBackground = std::make_shared<ui::ImageView>(ui::Rect(20, 8.5, 212, 33));
    // 8.5 centres the 33 high picture in the 50 high bar: (50 - 33) / 2.
    fieldBackground->setImage(LMImageCategory::imageWithName("showComments_textfieldBg"));
    inputView_->addSubview(fieldBackground);
    inputTextField_ = std::make_shared<XXYTextField>(ui::Rect(25, 8.5, 212, 33));
    inputTextField_->setFont(ui::Font::boldSystem(16));
    inputTextField_->setBorderStyle(ui::TextBorderStyle::None);
    inputTextField_->setTextColor(ui::Color::grayColor());
    inputTextField_->setReturnKeyType(ui::ReturnKeyType::Done);
    inputTextField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    inputTextField_->addTextFieldExtension();
    inputView_->addSubview(inputTextField_);
    sendButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // 63 is the button's width of 43 plus a margin of 20: in a 320 wide view it spans 257 to 300.
    sendButton_->setFrame(ui::Rect(screenView.bounds().width() - 63, 8.5, 43, 33));
    sendButton_->setBackgroundImage(LMImageCategory::imageWithName("showComments_sendbutton"));
    sendButton_->setTitle(LMLocalizedString("LMRankShowReviewViewControlle4", "发送"));
    sendButton_->setTitleColor(ui::Color::white(0.2));
    inputView_->addSubview(sendButton_);
    screenView.addSubview(inputView_);
}

// The observers capture this, so they are removed before the members they use go.
InputBar::~InputBar() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }

// Does not position the bar; that happens when the keyboard's notification arrives.
void InputBar::open() {
    inputView_->setAlpha(1);
    screenView_.bringSubviewToFront(inputView_.get());
    inputTextField_->becomeFirstResponder();
}

void InputBar::keyboardWillShow(double keyboardHeight) {
    // Runs again on each frame change, so the old cover goes first; otherwise covers would pile up
    // and keyboardWillHide() would remove just one. The lookup can return the screen's view
    // itself, which must stay.
    if (auto old = screenView_.viewWithTag(coverTag_); old != nullptr && old != &screenView_) old->removeFromSuperview();
    inputView_->setAlpha(1);
    // With a screen height of 568 and a keyboard of 216, y is 568 - 64 - 50 - 216 = 238, and the
    // cover fills 0 to 238.
    const double y = ui::Screen::mainScreen().bounds().height() - 64 - inputView_->frame().height() - keyboardHeight;
    ui::Rect frame = inputView_->frame();
    frame.origin.y = y;
    inputView_->setFrame(frame);
    auto cover = std::make_shared<ui::View>(ui::Rect(0, 0, frame.width(), y));
    cover->setBackgroundColor(ui::Color::clearColor());
    cover->setTag(coverTag_);
    screenView_.addSubview(cover);
    screenView_.bringSubviewToFront(inputView_.get());
}

void InputBar::keyboardWillHide() {
    inputView_->setAlpha(0);
    if (auto cover = screenView_.viewWithTag(coverTag_); cover != nullptr && cover != &screenView_)
        cover->removeFromSuperview();
}

bool InputBar::touchEnded(const ui::Point& point) {
    inputTextField_->becomeFirstResponder();
    // With the bar at y 238, a touch at y 100 becomes -138 in the bar's coordinates and so lies
    // outside it.
    const ui::Point inBar = inputView_->convertPointFrom(point, &screenView_);
    if (!inputView_->bounds().contains(inBar)) {
        inputTextField_->resignFirstResponder();
        return true;
    }
    return false;
}

// Call it once per bar: nothing here drops the observers of an earlier call.
void InputBar::observeKeyboard(std::function<void()> hidden) {
    hidden_ = std::move(hidden);
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto shown = [this](const foundation::Notification& notification) {
        // The pointer form of any_cast gives null for another payload type instead of throwing, so
        // such a notification is ignored.
        if (const auto* info = std::any_cast<ui::KeyboardInfo>(&notification.userInfo))
            keyboardWillShow(info->frameEnd.height());
    };
    center.addObserver(token_, ui::kKeyboardWillShowNotification, nullptr, shown);
    center.addObserver(token_, ui::kKeyboardWillChangeFrameNotification, nullptr, shown);
    center.addObserver(token_, ui::kKeyboardWillHideNotification, nullptr, [this](const foundation::Notification&) {
        // Closes the bar first, so the screen's callback finds it hidden and the cover gone.
        keyboardWillHide();
        if (hidden_) hidden_();
    });
}

}  // namespace showwall_details
