/*
 * Shows the messages left on one space and sends new messages, replies and deletions through a
 * shared web client. Every request first makes this screen the client's delegate, and the OnGet
 * methods take the answers, change reviewArray_ or ask for it again, and reload the table.
 * isMoreData_ carries the choice between appending and replacing from a page request to its
 * answer, and currentIndex_ carries the tapped row through the action sheet to the send button.
 * loadView creates the table, refresh controls and input bar, so it has to run before a tap, a
 * refresh or a send.
 */
#include "showwall/LMRankShowReviewViewController.h"

#include "textinput/InputKeyboardView.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/WebImageLoader.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowCommentsCell.h"

#include <algorithm>

using showwall_details::other;

LMRankShowReviewViewController::LMRankShowReviewViewController() {
    setShowsDarkBaseImage(true);
    reviewArray_.reserve(kPageSize);
}

// The client, the table and the text field were each given a raw pointer to this object, so it is
// withdrawn here. The client is left alone when another object has become its delegate since. The
// null checks cover a screen destroyed before loadView ran.
LMRankShowReviewViewController::~LMRankShowReviewViewController() {
    if (other().delegate() == this) other().setDelegate(nullptr);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (inputBar_) inputBar_->inputTextField()->setDelegate(nullptr);
}

void LMRankShowReviewViewController::loadView() {
    LMHallBaseViewController::loadView();
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    view().setFrame(ui::Rect(0, 0, 320, height));
    const double W = view().bounds().width();
    const double H = view().bounds().height();
    bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, H));
    bgImageView_->setImage(bgImage);
    bgImageView_->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(bgImageView_);
    // Added after the picture and before the table, so it dims the picture without dimming the
    // messages.
    auto shade = std::make_shared<ui::View>(ui::Rect(0, 0, 320, H));
    shade->setBackgroundColor(ui::Color::rgb255(30, 34, 45, 0.8));
    view().addSubview(shade);

    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, H), ui::TableViewStyle::Plain);
    tableView_->setTag(kTableTag);
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);

    // The controls ask for the loading flags through callbacks, so they see the current values and
    // keep no copy. Capturing this is possible because refresh_ belongs to this object.
    refresh_ = std::make_unique<showwall_details::RefreshControls>(
        *tableView_, showwall_details::RefreshControls::Owner{
                         .refresh = [this] { reloadTableViewDataSource(); },
                         .loadMore = [this] { reloadTableViewDataSource1(); },
                         .refreshing = [this] { return reloading_; },
                         .loadingMore = [this] { return reloading1_; },
                         .noNetwork = [this] { return showNoNetworkView(); }});

    inputBar_ = std::make_unique<showwall_details::InputBar>(view(), ui::Color::redColor(), kCoverTag);
    inputBar_->inputView()->setFrame(ui::Rect(0, 0, W, 50));
    inputBar_->inputTextField()->setDelegate(this);
    inputBar_->sendButton()->addTarget(this, [this](ui::Control&, const ui::Event*) { sendButtonAction(); },
                                       ui::kControlEventTouchUpInside);
    inputBar_->observeKeyboard({});
}

void LMRankShowReviewViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const std::string title = LMLocalizedString("LMRankShowReviewViewControlle1", "空间留言");
    setTitle(title);
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(title);
        // The handler receives whichever controller is on top and does nothing unless that is a
        // message board.
        nav->setUpRightItem("", "BG_review_button", [](ui::ViewController& top) {
            if (auto* board = dynamic_cast<LMRankShowReviewViewController*>(&top)) board->newMessageAction();
        });
    }
    requestPage(0, kPageSize);
}

// index is the position of the first message wanted, not a page number: with 20 messages loaded,
// loading more asks for 10 starting at 20. The delegate is set on every call because the client is
// shared and may be pointing at another screen.
void LMRankShowReviewViewController::requestPage(int index, int count) {
    other().setDelegate(this);
    other().getSpaceUserMessage(showwall_details::me(), spaceId, index, count);
}

// Guests get the registration prompt, and owners of the space cannot write to themselves; neither
// check touches currentIndex_ or opens the bar.
void LMRankShowReviewViewController::newMessageAction() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    if (spaceId == showwall_details::me())
        return addTipView(LMLocalizedString("SHOW_COMMENTS_ERROR_MESSAGE", "自己不能给自己留言"));
    // -1 marks a new message; a row tapped earlier would otherwise turn this text into a reply.
    currentIndex_ = -1;
    inputBar_->open();
}

// Remembers the row and offers a single action: delete for the user's own message, reply for
// anyone else's. The sheet's tag records which of the two was offered, and
// actionSheetClickedButtonAtIndex acts on that.
void LMRankShowReviewViewController::rowTapped(int row) {
    if (row < 0 || row >= static_cast<int>(reviewArray_.size())) return;
    tableView_->deselectRowAtIndexPath(ui::IndexPath::forRow(row, 0), true);
    currentIndex_ = row;
    const bool own = LMRankShowAuthorId(*reviewArray_[row]) == showwall_details::myId();
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"), "",
        std::vector<std::string>{own ? LMLocalizedString("LMRankShowReviewViewControlle2", "删除")
                                     : LMLocalizedString("LMRankShowReviewViewControlle3", "回复")});
    sheet->setTag(own ? kDeleteSheetTag : kReplySheetTag);
    sheet->showInView(view());
}

// Only button 0 does anything. The row is checked again because a refresh or a finished deletion
// may have shortened the list while the sheet was open.
void LMRankShowReviewViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (buttonIndex != 0 || currentIndex_ < 0 || currentIndex_ >= static_cast<int>(reviewArray_.size())) return;
    const auto& message = *reviewArray_[currentIndex_];
    if (sheet.tag() == kDeleteSheetTag) {
        // The reply is matched to the message by its id, whatever the list looks like then.
        other().setDelegate(this);
        // Queued before the request is sent, so the id is already there when the answer is
        // handled.
        pendingDeletes_.push_back(message.message_id);
        other().getSpceeUserMessageDel(message.message_id);
    } else if (sheet.tag() == kReplySheetTag) {
        // The placeholder names the person being answered. currentIndex_ keeps the row, and
        // sendButtonAction reads the message id from it.
        inputBar_->inputTextField()->setPlaceholder(LMLocalizedString("LMRankShowReviewViewControlle3", "回复") + ":" +
                                                    message.user_nick);
        inputBar_->open();
    }
}

// Sends the text as a new message when currentIndex_ is -1 and as a reply to that row when it is a
// valid index. Empty text, or a row that no longer exists, sends nothing, but the keyboard still
// goes away and the placeholder is cleared.
void LMRankShowReviewViewController::sendButtonAction() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    auto& field = *inputBar_->inputTextField();
    other().setDelegate(this);
    field.resignFirstResponder();
    const std::string text = field.text();
    if (!text.empty()) {
        if (currentIndex_ == -1) {
            other().getSpaceUserMessageGreate(showwall_details::me(), spaceId, 0, text);
        } else if (currentIndex_ >= 0 && currentIndex_ < static_cast<int>(reviewArray_.size())) {
            other().getSpceeUserMessageReply(showwall_details::me(), spaceId, reviewArray_[currentIndex_]->message_id,
                                             text);
        }
    }
    field.setPlaceholder("");
}

void LMRankShowReviewViewController::hideInputView() {
    if (inputBar_->inputTextField()->isFirstResponder()) inputBar_->inputTextField()->resignFirstResponder();
}

// Pull to refresh: asks again from the first message, with a count worked out from the number
// already loaded and the page size. Without a network it shows a tip and leaves the flags as they
// were.
void LMRankShowReviewViewController::reloadTableViewDataSource() {
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    // Emptying both caches makes the avatars load afresh along with the messages.
    WebImageLoader::shared().clearDisk();
    WebImageLoader::shared().clearMemory();
    // The end still pending from an earlier answer must not end this refresh.
    foundation::RunLoop::main().cancel(timers_, "header");
    reloading_ = true;
    // Makes the answer replace the list instead of being appended to it.
    isMoreData_ = false;
    requestPage(0, showwall_details::refreshCount(reviewArray_.size(), kPageSize));
}

// Loads the next page. The present list size is the start position, so the new messages follow on
// from the last one held.
void LMRankShowReviewViewController::reloadTableViewDataSource1() {
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    foundation::RunLoop::main().cancel(timers_, "footer");
    reloading1_ = true;
    isMoreData_ = true;
    requestPage(static_cast<int>(reviewArray_.size()), kPageSize);
}

void LMRankShowReviewViewController::doneLoadingTableViewData() {
    reloading_ = false;
    refresh_->headerDone();
}
void LMRankShowReviewViewController::doneLoadingTableViewData1() {
    reloading1_ = false;
    refresh_->footerDone();
}

// Takes the answer to every page request, including the reloads after a post or reply. The refresh
// indicator ends kLoadingEndDelay after the answer, not with it, and reloading_ or reloading1_
// stays true until then.
void LMRankShowReviewViewController::OnGetSpaceUserMessage(const Messages& messages) {
    if (isMoreData_) {
        reviewArray_.insert(reviewArray_.end(), messages.begin(), messages.end());
        foundation::RunLoop::main().schedule(timers_, "footer", kLoadingEndDelay, [this] { doneLoadingTableViewData1(); });
    } else {
        reviewArray_ = messages;
        foundation::RunLoop::main().schedule(timers_, "header", kLoadingEndDelay, [this] { doneLoadingTableViewData(); });
        if (messages.empty()) addTipView(LMLocalizedString("REVIEW_ERROR_MESSAGE", "还没有人给主播留言"));
    }
    // Reset once used, so a later reload from position 0 replaces the list.
    isMoreData_ = false;
    tableView_->reloadData();
    // A full page is 10 messages or more: an answer of 10 passes true, one of 7 passes false.
    refresh_->pageArrived(messages.size() >= static_cast<size_t>(kPageSize));
}

// The answer's content is not used; the first page is fetched again, so the list goes back to at
// most one requested page even if more had been loaded.
void LMRankShowReviewViewController::OnGetSpaceUserMessageGreate(const foundation::Json&) { requestPage(0, kPageSize); }
void LMRankShowReviewViewController::OnGetSpaceUserMessageReply(const foundation::Json&) { requestPage(0, kPageSize); }

// The answer is not read for an id; it is paired with the oldest queued deletion. If "a" and then
// "b" were deleted, the first answer removes "a". A message already gone from the list is simply
// not found, and the table is reloaded all the same.
void LMRankShowReviewViewController::OnGetSpaceUserMessageDel(const foundation::Json&) {
    if (pendingDeletes_.empty()) return;
    const std::string id = pendingDeletes_.front();
    pendingDeletes_.pop_front();
    const auto found = std::find_if(reviewArray_.begin(), reviewArray_.end(),
                                    [&id](const auto& message) { return message->message_id == id; });
    if (found != reviewArray_.end()) reviewArray_.erase(found);
    tableView_->reloadData();
}

void LMRankShowReviewViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    if (!pendingDeletes_.empty()) pendingDeletes_.pop_front();
    isMoreData_ = false;
    // The error code is not examined, so both indicators are ended, at once and without the usual
    // delay.
    doneLoadingTableViewData();
    doneLoadingTableViewData1();
    addTipView(errorMessage);
}

int LMRankShowReviewViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(reviewArray_.size());
}

std::shared_ptr<ui::TableViewCell> LMRankShowReviewViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The row number is part of the identifier, so a cell is reused only for the row number it was
    // made for.
    const std::string identifier = "ImageViewCell" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<LMRankShowRaviewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<LMRankShowRaviewCell>(ui::TableViewCellStyle::Default, identifier);
    // A row beyond the list gets an unfilled cell instead of reading past the end of reviewArray_.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(reviewArray_.size())) return cell;
    const LMRankShowRow row = LMRankShowRowFor(*reviewArray_[indexPath.row], LMRankShowRowScreen::Board);
    cell->userNameLabel()->setText(row.name);
    WebImageLoader::shared().setImage(*cell->photoImageView(), row.avatar,
                                      LMImageCategory::imageWithName("photo_cellone2_bg"));
    cell->updateWithMessageItem1(row.text);
    return cell;
}

// Measures by laying out the text in a real cell, built from the same row data and identifier as
// the displayed one, so that height and content agree. Rows outside the list get 60.
double LMRankShowReviewViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(reviewArray_.size())) return 60;
    const std::string identifier = "ImageViewCell" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<LMRankShowRaviewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<LMRankShowRaviewCell>(ui::TableViewCellStyle::Default, identifier);
    const LMRankShowRow row = LMRankShowRowFor(*reviewArray_[indexPath.row], LMRankShowRowScreen::Board);
    return LMRankShowRowHeight(cell->updateWithMessageItem1(row.text));
}

void LMRankShowReviewViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    rowTapped(indexPath.row);
}

void LMRankShowReviewViewController::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
    if (refresh_) refresh_->willBeginDecelerating(scrollView);
}

void LMRankShowReviewViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (refresh_) refresh_->didScroll(scrollView);
}

void LMRankShowReviewViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (refresh_) refresh_->didEndDragging(scrollView);
}

// Points the shared keyboard view at this field before editing starts, then allows the editing.
bool LMRankShowReviewViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&field);
    return true;
}

// Once the input bar exists, touches go to it and not to the base class. When the bar answers
// true, the reply placeholder is cleared as well.
void LMRankShowReviewViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!touches.empty() && inputBar_) {
        if (inputBar_->touchEnded((*touches.begin())->locationInView(&view())))
            inputBar_->inputTextField()->setPlaceholder("");
        return;
    }
    LMHallBaseViewController::touchesEnded(touches, event);
}
