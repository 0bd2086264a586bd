/*
 * Shows a photo or diary entry above its comments, in a table whose section 0 is the header and
 * section 1 the comments. Requests go through the shared client of other(), and becomeDelegate
 * runs before each so that the answer comes to this screen. Comment pages meet in commentsPage,
 * where isMoreData_ decides between replacing and appending. Written comments are read back from
 * the service, while deleted ones are removed locally by the ids queued in pendingDeletes_.
 * currentIndex_ carries the tapped row to the action sheet and on to the send button; -1 means a
 * new comment.
 */
#include "showwall/LMRankShowCommentsViewController.h"

#include "LumoraModel/model/LMUitily.h"
#include "textinput/InputKeyboardView.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowCommentsCell.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"

#include <algorithm>
#include <cstdio>

using showwall_details::other;

namespace {

// The buffer is large enough for any 32-bit int: at most 11 characters, two brackets and the
// terminator make 14. A count of 12 gives "(12)".
std::string countTitle(int count) {
    char title[24];
    std::snprintf(title, sizeof title, "(%d)", count);
    return title;
}

// Leaves the title unset, because showCounts writes it whenever a count changes.
std::shared_ptr<ui::Button> counterButton(const std::string& icon) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setImage(LMImageCategory::imageWithName(icon));
    button->setTitleColor(ui::Color::blackColor());
    button->titleLabel().setFont(ui::Font::system(14));
    return button;
}

}  // namespace

LMRankShowCommentsViewController::LMRankShowCommentsViewController() {
    // Reserves capacity only. The arrays stay empty, so updatePromptImage still sees a screen
    // without comments.
    commentsArray_.reserve(kPageSize);
    scorllArray_.reserve(kPageSize);
}

LMRankShowCommentsViewController::~LMRankShowCommentsViewController() {
    // The client is shared and another screen may have become its delegate since, so it is cleared
    // only while it still points here.
    if (other().delegate() == this) other().setDelegate(nullptr);
    // The table and the input field hold this object as a plain pointer. Both are null if loadView
    // never ran, hence the tests.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (inputBar_) inputBar_->inputTextField()->setDelegate(nullptr);
    // A photo still on its way must not reach the screen once it is gone.
    if (photoLoad_) photoLoad_->cancel();
}

void LMRankShowCommentsViewController::loadView() {
    LMHallBaseViewController::loadView();
    // A 480-point screen gives a view of 416 points, which puts the prompt button below at y =
    // 294.
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    view().setFrame(ui::Rect(0, 0, 320, height));
    view().setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    const double W = view().bounds().width();
    const double H = view().bounds().height();

    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, H), ui::TableViewStyle::Plain);
    tableView_->setTag(kTableTag);
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);

    // Needs the finished table, since it takes it by reference. The callbacks read the flags at
    // the moment they are called: reloading_ belongs to the refresh at the top, reloading1_ to
    // loading more at the bottom.
    refresh_ = std::make_unique<showwall_details::RefreshControls>(
        *tableView_, showwall_details::RefreshControls::Owner{
                         .refresh = [this] { reloadTableViewDataSource(); },
                         .loadMore = [this] { reloadTableViewDataSource1(); },
                         .refreshing = [this] { return reloading_; },
                         .loadingMore = [this] { return reloading1_; },
                         .noNetwork = [this] { return showNoNetworkView(); }});

    bgInfoButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    bgInfoButton_->setFrame(ui::Rect((W - 72) / 2, H - 122, 72, 21));
    bgInfoButton_->setBackgroundColor(ui::Color::clearColor());
    // The prompt does the same as the header's comment button, so the guest and owner checks apply
    // to both.
    bgInfoButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { commentsButtonAction(); },
                             ui::kControlEventTouchUpInside);
    view().addSubview(bgInfoButton_);
    updatePromptImage();

    inputBar_ = std::make_unique<showwall_details::InputBar>(view(), ui::Color::clearColor(), kCoverTag);
    inputBar_->inputTextField()->setDelegate(this);
    inputBar_->sendButton()->addTarget(this, [this](ui::Control&, const ui::Event*) { sendButtonAction(); },
                                       ui::kControlEventTouchUpInside);
}

void LMRankShowCommentsViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    inputBar_->observeKeyboard([this] { tableView_->reloadData(); });
    // The two kinds get their header from different answers: a photo's is built when its comments
    // arrive, a diary entry's when getSpaceBlockMessage answers with the nick and content.
    if (isPhoto()) {
        setTitle(LMLocalizedString("LMRankShowCommentsViewControlle1", "照片详情"));
        becomeDelegate();
        requestComments(0, kPageSize);
        // The delayed request has the name "album" so that viewWillDisappear can cancel it. The
        // tokenless alternative would leave nothing to cancel it by.
        foundation::RunLoop::main().schedule(timers_, "album", kAlbumDelay, [this] { requestAlbum(); });
    } else if (currentType == kDiary) {
        setTitle(LMLocalizedString("LMRankShowCommentsViewControlle2", "日志详情"));
        becomeDelegate();
        other().getSpaceBlockMessage(showwall_details::me(), photoAlbumID);
        requestComments(0, kPageSize);
    }
    // Comes after setTitle, as it reads the title set above.
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(title());
}

void LMRankShowCommentsViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Back from the pager: the results come here again.
    becomeDelegate();
}

void LMRankShowCommentsViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    // Fired after the screen is left, requestAlbum would make this screen the delegate again and
    // take the answers away from the next one. The "header" and "footer" timers may run on, as
    // they touch only this screen's own state.
    foundation::RunLoop::main().cancel(timers_, "album");
}

void LMRankShowCommentsViewController::becomeDelegate() { other().setDelegate(this); }

// index is the position of the first comment wanted: 0 for the first page, the number already held
// for the next. The answer is not marked with it, so isMoreData_ has to be right before the answer
// arrives.
void LMRankShowCommentsViewController::requestComments(int index, int count) {
    becomeDelegate();
    if (isPhoto())
        other().getSpacePhotoComments(photoAlbumID, index, count);
    else if (currentType == kDiary)
        other().getSpaceMessageComments(photoAlbumID, index, count);
}

// The answer only fills scorllArray_, which photoButtonAction later hands to the pager.
void LMRankShowCommentsViewController::requestAlbum() {
    becomeDelegate();
    other().getSpacePhotoScorllPhoto(photoAlbumID, "1", 0, kAlbumCount);
}

// --- Header ---------------------------------------------------------------------------------

void LMRankShowCommentsViewController::buildHeader() {
    // buildHeader runs again with every page of photo comments, so each group of views is created
    // once and later calls only lay them out.
    if (!photoView_) {
        photoView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 0));
        photoView_->setBackgroundColor(ui::Color::clearColor());
        photoTimeLabel_ = std::make_shared<ui::Label>();
        photoTimeLabel_->setTextColor(ui::Color::blackColor());
        photoTimeLabel_->setFont(ui::Font::system(14));
        photoView_->addSubview(photoTimeLabel_);
        commentsButton_ = counterButton("showInfo_comments");
        commentsButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { commentsButtonAction(); },
                                   ui::kControlEventTouchUpInside);
        photoView_->addSubview(commentsButton_);
        likeButton_ = counterButton("showInfo_praise");
        likeButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { likeButtonAction(); },
                               ui::kControlEventTouchUpInside);
        photoView_->addSubview(likeButton_);
        separator_ = std::make_shared<ui::ImageView>();
        separator_->setTag(kSeparatorTag);
        separator_->setImage(LMImageCategory::imageWithName("ShowComments_cellLine"));
        photoView_->addSubview(separator_);
    }
    double bottom = 0;
    if (isPhoto()) {
        if (!buttonBgView_) {
            buttonBgView_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
            buttonBgView_->setFrame(ui::Rect(0, 0, 320, photoHeight_));
            buttonBgView_->addTarget(this, [this](ui::Control&, const ui::Event*) { photoButtonAction(); },
                                     ui::kControlEventTouchUpInside);
            photoView_->addSubview(buttonBgView_);
            // The callback uses this object directly, which is why the destructor cancels the
            // load.
            photoLoad_ = WebImageLoader::shared().loadImage(photoPath, [this](ui::ImagePtr image) {
                // Without an image the button keeps its first frame, and the header stays usable
                // with its time and counters.
                if (!image) return;
                buttonBgView_->setBackgroundImage(image);
                // A picture without width keeps the first height.
                if (image->size().width > 0)
                    photoHeight_ = 320 * image->size().height / image->size().width;
                // A picture of 640 x 480 gives 320 * 480 / 640 = 240 points. The header must then
                // be laid out again and the table reloaded, because the height of section 0 is
                // read from photoView_.
                buttonBgView_->setFrame(ui::Rect(0, 0, 320, photoHeight_));
                layoutHeader(photoHeight_);
                tableView_->reloadData();
            });
        }
        // Read from the frame rather than a constant, so that later calls keep the height the
        // picture has set.
        bottom = buttonBgView_->frame().maxY();
    } else {
        if (!userNickLabel_) {
            userNickLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 10, 160, 30));
            userNickLabel_->setTextColor(ui::Color::blackColor());
            userNickLabel_->setFont(ui::Font::boldSystem(16));
            photoView_->addSubview(userNickLabel_);
            // Starts with height 0, so the first layout uses a bottom edge of 45;
            // OnGetSpaceBlockMessage sets the real height and lays out again.
            contentTextView_ = std::make_shared<ui::Label>(ui::Rect(10, 45, 300, 0));
            contentTextView_->setFont(ui::Font::system(14));
            // 0 lifts the limit on lines, so the whole entry can be shown.
            contentTextView_->setNumberOfLines(0);
            contentTextView_->setLineBreakMode(ui::LineBreakMode::WordWrap);
            photoView_->addSubview(contentTextView_);
        }
        bottom = contentTextView_->frame().maxY();
    }
    layoutHeader(bottom);
}

// b is the bottom edge of the photo or text. With b = 240 the time and the buttons start at 245,
// the separator at 270, and the header is 275 points high.
void LMRankShowCommentsViewController::layoutHeader(double b) {
    if (!photoView_) return;
    photoTimeLabel_->setFrame(ui::Rect(10, b + 5, 180, 30));
    // Without a time stamp the label is left as it is instead of being given an empty value to
    // format.
    if (!messageTime.empty()) photoTimeLabel_->setText(LMUitily::defaultUitily().timeStringWithTimeStamp(messageTime));
    commentsButton_->setFrame(ui::Rect(200, b + 5, 60, 30));
    likeButton_->setFrame(ui::Rect(270, b + 5, 60, 30));
    separator_->setFrame(ui::Rect(0, b + 30, 320, 5));
    photoView_->setFrame(ui::Rect(0, 0, 320, b + 35));
    showCounts();
}

// The buttons may not exist yet: a diary entry's comments can arrive before the entry itself. The
// counts stay in the members, and layoutHeader calls this again once the header is built.
void LMRankShowCommentsViewController::showCounts() {
    if (commentsButton_) commentsButton_->setTitle(countTitle(commentCount_));
    if (likeButton_) likeButton_->setTitle(countTitle(likeCount_));
}

// Only the picture changes; the button keeps its place and action. It must be called after each
// change to commentsArray_ that can make it empty or fill it.
void LMRankShowCommentsViewController::updatePromptImage() {
    bgInfoButton_->setBackgroundImage(commentsArray_.empty() ? LMImageCategory::imageWithName("showComments_InfoBg")
                                                             : nullptr);
}

// --- Actions ------------------------------------------------------------------------------

void LMRankShowCommentsViewController::commentsButtonAction() {
    // The checks come before any change of state, so a guest or the owner leaves currentIndex_
    // untouched and the input bar closed.
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    if (spaceUserID == showwall_details::me())
        return addTipView(LMLocalizedString("SHOW_COMMENTS_ERROR_MESSAGE", "自己不能给自己留言"));
    // Drops the row of an earlier reply; otherwise sendButtonAction would send the new text as an
    // answer to that comment.
    currentIndex_ = -1;
    inputBar_->open();
}

void LMRankShowCommentsViewController::rowTapped(int row) {
    if (row < 0 || row >= static_cast<int>(commentsArray_.size())) return;
    tableView_->deselectRowAtIndexPath(ui::IndexPath::forRow(row, 1), true);
    // Stored for later steps: the sheet's choice and, for a reply, the send button both read it
    // again.
    currentIndex_ = row;
    // For a reply the author is the replier. With reply_uid 7 and user_id 3, user 7 is offered the
    // delete action and user 3 the reply action.
    const bool own = LMRankShowAuthorId(*commentsArray_[row]) == showwall_details::myId();
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"), "",
        std::vector<std::string>{own ? LMLocalizedString("LMRankShowFollowerViewControlle2", "删除")
                                     : LMLocalizedString("LMRankShowFollowerViewControlle3", "回复")});
    sheet->setTag(own ? kDeleteSheetTag : kReplySheetTag);
    sheet->showInView(view());
}

void LMRankShowCommentsViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // The list can change while the sheet is open, so the index is checked again before use. The
    // sheet's single action has index 0; other indexes end here.
    if (buttonIndex != 0 || currentIndex_ < 0 || currentIndex_ >= static_cast<int>(commentsArray_.size())) return;
    const auto& comment = *commentsArray_[currentIndex_];
    if (sheet.tag() == kDeleteSheetTag) {
        // The reply is matched to the comment by its id, whatever the list looks like then.
        becomeDelegate();
        // Queued before the request goes out, so the id is there whenever the answer comes.
        // deleted() takes ids from the front, which pairs answers with requests in the order they
        // were sent.
        pendingDeletes_.push_back(comment.message_id);
        if (currentType == kDiary)
            other().getSpaceMessageCommentsDel(comment.message_id);
        else
            other().getSpacePhotoCommentsDel(comment.message_id);
    } else if (sheet.tag() == kReplySheetTag) {
        // currentIndex_ keeps pointing at the row, and that is what makes sendButtonAction choose
        // the reply call.
        inputBar_->inputTextField()->setPlaceholder(LMLocalizedString("LMRankShowFollowerViewControlle3", "回复") + ":" +
                                                    comment.user_nick);
        inputBar_->open();
    }
}

void LMRankShowCommentsViewController::sendButtonAction() {
    auto& field = *inputBar_->inputTextField();
    field.resignFirstResponder();
    becomeDelegate();
    // A copy, because the field is cleared at the end of this method.
    const std::string text = field.text();
    if (text.empty()) {
        field.resignFirstResponder();
    } else if (currentIndex_ == -1) {
        // -1 marks a new comment on the photo or entry itself; an index from 0 up replies to that
        // row's comment.
        if (currentType == kDiary)
            other().getSpaceMessageCommentsGreate(showwall_details::me(), photoAlbumID, text);
        else
            other().getSpacePhotoCommentsGreate(showwall_details::me(), photoAlbumID, text);
    } else if (currentIndex_ >= 0 && currentIndex_ < static_cast<int>(commentsArray_.size())) {
        // Reached only with an index inside the list, which may have become shorter since the tap.
        // With an index beyond it nothing is sent.
        const std::string& commentId = commentsArray_[currentIndex_]->message_id;
        if (currentType == kDiary)
            other().getSpaceMessageCommentsReply(showwall_details::me(), photoAlbumID, commentId, text);
        else
            other().getSpacePhotoCommentsReply(showwall_details::me(), photoAlbumID, commentId, text);
    }
    // Runs on each path, empty text included, so that the name from a reply does not remain as the
    // placeholder of the next new comment.
    field.setPlaceholder("");
    field.setText("");
}

// The count does not change here; praised() takes the new number from the answer.
void LMRankShowCommentsViewController::likeButtonAction() {
    if (showwall_details::isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    becomeDelegate();
    if (currentType == kDiary)
        other().getSpaceMessagePraise(showwall_details::me(), photoAlbumID);
    else
        other().getSpacePhotoPraise(showwall_details::me(), photoAlbumID);
}

void LMRankShowCommentsViewController::photoButtonAction() {
    if (!isPhoto()) return;
    auto pager = std::make_shared<LMRankShowScrollPhotoViewController>();
    // The pager gets what the album request has delivered so far, which is nothing if the tap
    // comes before its answer.
    pager->_photoPages = scorllArray_;
    pager->photoID = photoID;
    pager->photoAlbumID = photoAlbumID;
    pager->photoUserItem = photoUserItem;
    presentViewController(pager, false);
}

void LMRankShowCommentsViewController::reloadTableViewDataSource() {
    // Returns before a flag is set or a request sent, so there is no loading state to end.
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    // Empties both image caches, so that the refresh fetches pictures again instead of showing
    // stored ones.
    WebImageLoader::shared().clearDisk();
    WebImageLoader::shared().clearMemory();
    // The end still pending from an earlier answer must not end this refresh.
    foundation::RunLoop::main().cancel(timers_, "header");
    reloading_ = true;
    // Set before the request, so that its answer replaces the list. The number asked for takes the
    // comments already held into account, not just one page.
    isMoreData_ = false;
    requestComments(0, showwall_details::refreshCount(commentsArray_.size(), kPageSize));
}

void LMRankShowCommentsViewController::reloadTableViewDataSource1() {
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    // As with the refresh, an end still pending from the previous page would otherwise switch off
    // reloading1_ while this page is loading.
    foundation::RunLoop::main().cancel(timers_, "footer");
    reloading1_ = true;
    isMoreData_ = true;
    // The number of comments held is the next position: with 20 held, the page starts at index 20.
    requestComments(static_cast<int>(commentsArray_.size()), kPageSize);
}

void LMRankShowCommentsViewController::doneLoadingTableViewData() {
    // The flag falls first, so that the refresh controls already get "not refreshing" if they ask
    // during headerDone. The footer's end keeps the same order.
    reloading_ = false;
    refresh_->headerDone();
}

void LMRankShowCommentsViewController::doneLoadingTableViewData1() {
    reloading1_ = false;
    refresh_->footerDone();
}

// --- Replies ------------------------------------------------------------------------------

void LMRankShowCommentsViewController::OnGetSpaceBlockMessage(const foundation::Json& reply) {
    // Taken down before the checks, so a refused answer does not leave the loading view standing.
    removeLoadViewWithTitleEXT();
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    // Both the success code and an object under "msg" are required; anything else shows the
    // service's text and leaves the header as it was.
    if (foundation::json::stringValue(reply, "code") != LMOtherWebClientManager::kSuccessCode || msg == nullptr ||
        !msg->is_object()) {
        addTipView(showwall_details::messageText(reply));
        return;
    }
    commentCount_ = foundation::json::intValue(*msg, "cnum");
    likeCount_ = foundation::json::intValue(*msg, "pnum");
    // Must precede the lines below, because it creates the nick and content labels on the first
    // call.
    buildHeader();
    userNickLabel_->setText(foundation::json::stringValue(*msg, "nick"));
    const std::string content = LMRankShowDiaryText(foundation::json::stringValue(*msg, "content"));
    contentTextView_->setText(content);
    // Measured 20 points narrower than the label and given 20 points extra, with 1e6 as a
    // practically unlimited height. Text 34 points high gives h = 54, a bottom edge of 99 and a
    // header of 134 points.
    const double h = ui::Font::system(14).sizeOf(content, ui::Size{280, 1e6}, ui::LineBreakMode::WordWrap).height + 20;
    contentTextView_->setFrame(ui::Rect(10, 45, 300, h));
    // buildHeader laid things out with the previous text height, so the row below the text has to
    // be placed again.
    layoutHeader(contentTextView_->frame().maxY());
    tableView_->reloadData();
}

// An answer for the other kind of item is dropped; the matching one goes on to the common
// commentsPage.
void LMRankShowCommentsViewController::OnGetSpacePhotoComments(const LMSpaceComments& comments) {
    if (isPhoto()) commentsPage(comments);
}

void LMRankShowCommentsViewController::OnGetSpaceMessageComments(const LMSpaceComments& comments) {
    if (currentType == kDiary) commentsPage(comments);
}

void LMRankShowCommentsViewController::commentsPage(const LMSpaceComments& comments) {
    removeLoadViewWithTitleEXT();
    // The service's numbers replace the local ones with every page, including a count that
    // deleted() has lowered in the meantime.
    commentCount_ = foundation::json::intValue(comments.cnum);
    likeCount_ = foundation::json::intValue(comments.pnum);
    // The item is optional. When present, it is kept in step so that its holder has the same count
    // as this screen.
    if (dynamicsItem) dynamicsItem->dinamic_cnum = std::to_string(commentCount_);
    if (isPhoto()) buildHeader();
    showCounts();
    // With 20 comments held, a further page of 10 makes 30, while a refresh leaves just what the
    // answer contains. Each branch schedules the end of its own indicator after kLoadingEndDelay.
    if (isMoreData_) {
        commentsArray_.insert(commentsArray_.end(), comments.dataArray.begin(), comments.dataArray.end());
        foundation::RunLoop::main().schedule(timers_, "footer", kLoadingEndDelay, [this] { doneLoadingTableViewData1(); });
    } else {
        commentsArray_ = comments.dataArray;
        foundation::RunLoop::main().schedule(timers_, "header", kLoadingEndDelay, [this] { doneLoadingTableViewData(); });
    }
    // Cleared after the branch has used it, so the next answer replaces the list unless another
    // load-more is started.
    isMoreData_ = false;
    tableView_->reloadData();
    // A page with fewer than kPageSize comments reports false, a full one true.
    refresh_->pageArrived(comments.dataArray.size() >= static_cast<size_t>(kPageSize));
    updatePromptImage();
}

void LMRankShowCommentsViewController::OnGetSpacePhotoScorll(const Photos& photos) { scorllArray_ = photos; }

// The new comment is not added locally. Reading the first page again brings it in with the id and
// time given by the service.
void LMRankShowCommentsViewController::written() { requestComments(0, kPageSize); }

void LMRankShowCommentsViewController::deleted() {
    // An answer with no queued id changes neither the list nor the count.
    if (pendingDeletes_.empty()) return;
    // Copied, not referenced, because pop_front destroys the element.
    const std::string id = pendingDeletes_.front();
    pendingDeletes_.pop_front();
    // The search goes by id, since rows may have moved since the request. A comment no longer in
    // the list is simply not found, and erase is skipped.
    const auto found = std::find_if(commentsArray_.begin(), commentsArray_.end(),
                                    [&id](const auto& comment) { return comment->message_id == id; });
    if (found != commentsArray_.end()) commentsArray_.erase(found);
    // Stops at 0 so that the button and the item do not show a negative count.
    commentCount_ = std::max(0, commentCount_ - 1);
    if (dynamicsItem) dynamicsItem->dinamic_cnum = std::to_string(commentCount_);
    showCounts();
    updatePromptImage();
    tableView_->reloadData();
}

void LMRankShowCommentsViewController::praised(const foundation::Json& reply) {
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    // Without "msg" the old count stays, though the item is still marked as praised below.
    likeCount_ = msg ? foundation::json::intValue(*msg, "num") : likeCount_;
    showCounts();
    if (dynamicsItem) {
        dynamicsItem->dinamic_pnum = std::to_string(likeCount_);
        dynamicsItem->ispraised = true;
    }
}

// The photo and diary callbacks share their handlers. The bodies of the write and delete answers
// are not read; only the like answers carry a number that is used.
void LMRankShowCommentsViewController::OnGetSpacePhotoCommentsGreate(const foundation::Json&) { written(); }
void LMRankShowCommentsViewController::OnGetSpacePhotoCommentsReply(const foundation::Json&) { written(); }
void LMRankShowCommentsViewController::OnGetSpacePhotoCommentsDel(const foundation::Json&) { deleted(); }
void LMRankShowCommentsViewController::OnGetSpaceMessageCommentsGreate(const foundation::Json&) { written(); }
void LMRankShowCommentsViewController::OnGetSpaceMessageCommentsReply(const foundation::Json&) { written(); }
void LMRankShowCommentsViewController::OnGetSpaceMessageCommentsDel(const foundation::Json&) { deleted(); }
void LMRankShowCommentsViewController::OnGetSpacePhotoCommentsPraiseResults(const foundation::Json& reply) {
    praised(reply);
}
void LMRankShowCommentsViewController::OnGetSpaceMessageCommentsPraiseResults(const foundation::Json& reply) {
    praised(reply);
}

void LMRankShowCommentsViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    removeLoadViewWithTitleEXT();
    // A refused delete is no longer waited for; a running refresh or load-more ends.
    if (!pendingDeletes_.empty()) pendingDeletes_.pop_front();
    // Both ends run, whichever of the two was active, and the flag falls so that the next page
    // replaces the list.
    isMoreData_ = false;
    doneLoadingTableViewData();
    doneLoadingTableViewData1();
    addTipView(errorMessage);
}

// --- Table ----------------------------------------------------------------------------------

std::string LMRankShowCommentsViewController::rowText(const LMPhotoMessagesItem& item) const {
    // The height is measured with this text, so it must be the same markup that the visible cell
    // is filled with.
    return LMRankShowRowFor(item, LMRankShowRowScreen::Detail).text;
}

int LMRankShowCommentsViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int LMRankShowCommentsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Section 0 has its row even before the header exists; tableViewHeightForRowAtIndexPath gives
    // it height 0 until then.
    return section == 0 ? 1 : static_cast<int>(commentsArray_.size());
}

std::shared_ptr<ui::TableViewCell> LMRankShowCommentsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCellWithIdentifier("windowReuseIdentifier");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "windowReuseIdentifier");
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            cell->setBackgroundColor(ui::Color::clearColor());
        }
        // There is one header view but possibly several cells over time, so it moves to the cell
        // now in use. The test avoids adding it again where it already sits.
        if (photoView_ && photoView_->superview() != &cell->contentView()) cell->contentView().addSubview(photoView_);
        return cell;
    }
    // The row number is part of the identifier: row 3 uses "ImageViewCell3", so a reused cell last
    // served the same row number. The height method must build the same name.
    const std::string identifier = "ImageViewCell" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<LMRankShowCommentsCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<LMRankShowCommentsCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    // A row outside the list gets a cell without new content instead of an access beyond the
    // array.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(commentsArray_.size())) return cell;
    const auto& item = *commentsArray_[indexPath.row];
    const LMRankShowRow row = LMRankShowRowFor(item, LMRankShowRowScreen::Detail);
    cell->userNameLabel()->setText(row.name);
    WebImageLoader::shared().setImage(*cell->photoImageView(), row.avatar,
                                      LMImageCategory::imageWithName("photo_cellone2_bg"));
    cell->timeLabel()->setText(LMUitily::defaultUitily().timeStringWithTimeStamp(item.publish_dt));
    // Needed although the height has been measured, because this cell need not be the one used for
    // measuring.
    cell->updateWithMessageItem1(row.text);
    return cell;
}

double LMRankShowCommentsViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath& indexPath) {
    // The height follows photoView_, so each layoutHeader that changes it needs a reload to take
    // effect.
    if (indexPath.section == 0) return photoView_ ? photoView_->frame().height() : 0;
    // 60 is also the smallest height LMRankShowRowHeight returns.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(commentsArray_.size())) return 60;
    const std::string identifier = "ImageViewCell" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<LMRankShowCommentsCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<LMRankShowCommentsCell>(ui::TableViewCellStyle::Default, identifier);
    // Fills a real cell to get the content height, so measuring and display use the same code.
    // Content of 50 gives 50 + 40 = 90, which is above 60, so the row is 95 points high.
    return LMRankShowRowHeight(cell->updateWithMessageItem1(rowText(*commentsArray_[indexPath.row])));
}

void LMRankShowCommentsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath& indexPath) {
    // Taps in section 0 are left to the header's own buttons.
    if (indexPath.section == 1) rowTapped(indexPath.row);
}

void LMRankShowCommentsViewController::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
    // The table gets its delegate in loadView before refresh_ is created, so a scroll callback
    // could find it null. The two methods below are guarded for the same reason.
    if (refresh_) refresh_->willBeginDecelerating(scrollView);
}

void LMRankShowCommentsViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (refresh_) refresh_->didScroll(scrollView);
}

void LMRankShowCommentsViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (refresh_) refresh_->didEndDragging(scrollView);
}

bool LMRankShowCommentsViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // The keyboard view is shared, so it is pointed at this field before editing begins.
    iFlyInputUtil::sharedInstance().getKeyboardView()->changeResponder(&field);
    return true;
}

void LMRankShowCommentsViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!touches.empty() && inputBar_) {
        // The bar gets one touch of the set, in the coordinates of this screen's view. The base
        // class sees the event only if there is no touch or no bar.
        inputBar_->touchEnded((*touches.begin())->locationInView(&view()));
        return;
    }
    LMHallBaseViewController::touchesEnded(touches, event);
}
