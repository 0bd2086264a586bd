// The message board of one personal space over a shaded picture of the screen it came
// from: messages and replies paged in by 10, write, reply, delete one's own. Main thread;
// the keyboard observation ends with the screen.
#pragma once

#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "showwall/LMRankShowDetailsSupport.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Besides being a screen, the class is the delegate of the web client, the table and the action
// sheet, and the table's data source. The callbacks below all work on the same reviewArray_, so a
// change to the list must be followed by reloadData to keep row numbers and messages in step.
class LMRankShowReviewViewController : public LMHallBaseViewController,
                                       public LMOtherWebClientDelegate,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::ActionSheetDelegate {
public:
    // Used both as the number of messages asked for and as the size from which an answer counts as
    // a full page.
    static constexpr int kPageSize = 10;
    static constexpr int kTableTag = 1000;
    static constexpr int kCoverTag = 10000;
    static constexpr int kDeleteSheetTag = 9999;
    // Equal to kTableTag without a clash, since the tag is compared only on the sheet handed to
    // the delegate method.
    static constexpr int kReplySheetTag = 1000;
    // Seconds between a page's arrival and the end of its refresh indicator.
    static constexpr double kLoadingEndDelay = 1.0;

    LMRankShowReviewViewController();
    ~LMRankShowReviewViewController() override;

    // Set by the opener.
    std::string spaceId;
    ui::ImagePtr bgImage;

    void loadView() override;
    void viewDidLoad() override;

    const std::vector<std::shared_ptr<LMPhotoMessagesItem>>& reviewArray() const { return reviewArray_; }
    int currentIndex() const { return currentIndex_; }
    bool reloading() const { return reloading_; }
    bool reloading1() const { return reloading1_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // This accessor and the two below dereference objects made in loadView, so they must not be
    // called earlier.
    std::shared_ptr<ui::View> refreshFootView() const { return refresh_->footer(); }
    const std::shared_ptr<LMRefreshTableHeaderView>& refreshHeaderView() const { return refresh_->header(); }
    showwall_details::InputBar& inputBar() const { return *inputBar_; }

    void newMessageAction();
    void rowTapped(int row);
    void sendButtonAction();
    void hideInputView();
    void reloadTableViewDataSource();
    void reloadTableViewDataSource1();
    // Both are run by the delayed timers after a page arrives, and directly when an error is
    // reported.
    void doneLoadingTableViewData();
    void doneLoadingTableViewData1();

    void OnGetSpaceUserMessage(const Messages& messages) override;
    void OnGetSpaceUserMessageGreate(const foundation::Json& reply) override;
    void OnGetSpaceUserMessageReply(const foundation::Json& reply) override;
    void OnGetSpaceUserMessageDel(const foundation::Json& reply) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    void requestPage(int index, int count);

    // Rows map straight to positions here: row 3 is reviewArray_[3].
    std::vector<std::shared_ptr<LMPhotoMessagesItem>> reviewArray_;
    // Row the input bar replies to, or -1 for a new message. It is not adjusted when the list
    // changes, so each use checks it against the list size.
    int currentIndex_ = -1;
    // True from a load-more request until the next page answer or error; tells the answer to
    // append.
    bool isMoreData_ = false;
    bool reloading_ = false;
    bool reloading1_ = false;
    // Ids of deletions still unanswered, oldest first. Answers take from the front, which relies
    // on them arriving in the order of the requests.
    std::deque<std::string> pendingDeletes_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    std::shared_ptr<ui::TableView> tableView_;
    // Built with a reference to the table, so it is declared after tableView_ and is destroyed
    // before it.
    std::unique_ptr<showwall_details::RefreshControls> refresh_;
    std::unique_ptr<showwall_details::InputBar> inputBar_;
    // Members are destroyed in reverse order, so this goes first, ahead of the refresh_ that the
    // scheduled callbacks use. New members belong above it.
    foundation::OwnerToken timers_;  // last
};
