// One photo or diary entry of a personal space with its comment thread: comments paged in by
// 10, write, reply, delete one's own, praise, and the photo opened full screen in the pager.
// Counts come from the service's replies and are handed back through the feed entry the
// opener gave. Main thread; the screen's observers and delayed requests end with it.
#pragma once

#include "LumoraModel/model/LMPhotoItem.h"
#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "widgets/WebImageLoader.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "showwall/LMRankShowDetailsSupport.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Photo and diary entries share this one screen: currentType picks the side, and the manager
// answers each side through its own callbacks, the SpacePhoto ones or the SpaceMessage ones. Both
// comment callbacks deliver the same LMSpaceComments, so a change to one side usually needs its
// twin changed too.
class LMRankShowCommentsViewController : public LMHallBaseViewController,
                                         public LMOtherWebClientDelegate,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public ui::ActionSheetDelegate {
public:
    // currentType starts at 0, which is neither kPhoto nor kDiary, so the opener has to set it.
    static constexpr int kPhoto = 2;
    static constexpr int kDiary = 1;
    static constexpr int kPageSize = 10;
    // Has the same value as kReplySheetTag, so the number 1000 alone does not say which of the two
    // is meant.
    static constexpr int kTableTag = 1000;
    // InputBar finds its cover by tag and removes the view it finds, so a tag handed to it must
    // not be used by another view below the screen's view.
    static constexpr int kCoverTag = 11010;
    static constexpr int kDeleteSheetTag = 9999;
    static constexpr int kReplySheetTag = 1000;
    static constexpr int kSeparatorTag = 10001;
    static constexpr double kAlbumDelay = 5.0;
    static constexpr double kLoadingEndDelay = 1.0;
    static constexpr double kPhotoHeight = 200;
    static constexpr int kAlbumCount = 100;

    LMRankShowCommentsViewController();
    ~LMRankShowCommentsViewController() override;

    // Set by the opener before the push.
    int currentType = 0;
    std::string photoAlbumID;
    std::string photoID;
    std::string photoPath;
    std::string messageTime;
    std::string spaceUserID;
    std::shared_ptr<LMPhotoUserItem> photoUserItem;
    // Held by shared pointer, so opener and screen look at one object and a value written here is
    // seen there without a callback.
    std::shared_ptr<LMPhtotDynamicsItem> dynamicsItem;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int commentCount() const { return commentCount_; }
    int likeCount() const { return likeCount_; }
    const std::vector<std::shared_ptr<LMPhotoMessagesItem>>& commentsArray() const { return commentsArray_; }
    const std::vector<std::shared_ptr<LMPhotoItem>>& scorllArray() const { return scorllArray_; }
    int currentIndex() const { return currentIndex_; }
    bool isMoreData() const { return isMoreData_; }
    bool reloading() const { return reloading_; }
    bool reloading1() const { return reloading1_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& photoView() const { return photoView_; }
    const std::shared_ptr<ui::Button>& buttonBgView() const { return buttonBgView_; }
    const std::shared_ptr<ui::Label>& contentTextView() const { return contentTextView_; }
    const std::shared_ptr<ui::Button>& commentsButton() const { return commentsButton_; }
    const std::shared_ptr<ui::Button>& likeButton() const { return likeButton_; }
    const std::shared_ptr<ui::Button>& bgInfoButton() const { return bgInfoButton_; }
    // Returns by value because footer() holds the derived footer type: the conversion makes a
    // temporary pointer, and a reference to it would dangle. This accessor and the next two
    // dereference pointers that start out null, so they may be called only once the controls
    // exist.
    std::shared_ptr<ui::View> refreshFootView() const { return refresh_->footer(); }
    const std::shared_ptr<LMRefreshTableHeaderView>& refreshHeaderView() const { return refresh_->header(); }
    showwall_details::InputBar& inputBar() const { return *inputBar_; }

    // Actions.
    void commentsButtonAction();
    void likeButtonAction();
    void photoButtonAction();
    void sendButtonAction();
    void rowTapped(int row);
    // Pull to refresh and load more (the header and footer triggers), their ends.
    void reloadTableViewDataSource();
    void reloadTableViewDataSource1();
    void doneLoadingTableViewData();
    void doneLoadingTableViewData1();

    // Manager.
    void OnGetSpaceBlockMessage(const foundation::Json& reply) override;
    void OnGetSpacePhotoComments(const LMSpaceComments& comments) override;
    void OnGetSpaceMessageComments(const LMSpaceComments& comments) override;
    void OnGetSpacePhotoScorll(const Photos& photos) override;
    void OnGetSpacePhotoCommentsGreate(const foundation::Json& reply) override;
    void OnGetSpacePhotoCommentsReply(const foundation::Json& reply) override;
    void OnGetSpacePhotoCommentsDel(const foundation::Json& reply) override;
    void OnGetSpaceMessageCommentsGreate(const foundation::Json& reply) override;
    void OnGetSpaceMessageCommentsReply(const foundation::Json& reply) override;
    void OnGetSpaceMessageCommentsDel(const foundation::Json& reply) override;
    void OnGetSpacePhotoCommentsPraiseResults(const foundation::Json& reply) override;
    void OnGetSpaceMessageCommentsPraiseResults(const foundation::Json& reply) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // Hears from each sheet whose delegate is this screen. kDeleteSheetTag (9999) and
    // kReplySheetTag (1000) differ, so the sheet's tag can tell them apart.
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    // InputBar::touchEnded() expects a point in the screen view's coordinates, so a touch must be
    // expressed in those before it is passed on.
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    // Tests for 2 alone, so an unset currentType of 0 takes the same branch as a diary entry.
    bool isPhoto() const { return currentType == kPhoto; }
    void becomeDelegate();
    void requestComments(int index, int count);
    void requestAlbum();
    void buildHeader();
    void layoutHeader(double bottom);
    // Takes the type that the photo and the diary callback both receive, so one path can serve
    // both.
    void commentsPage(const LMSpaceComments& comments);
    // written() and deleted() get no argument, so nothing of the reply reaches them through the
    // call; praised() is handed the whole reply.
    void written();
    void deleted();
    void praised(const foundation::Json& reply);
    void updatePromptImage();
    void showCounts();
    std::string rowText(const LMPhotoMessagesItem& item) const;

    // Kept apart from commentsArray_.size(), because the array holds only loaded pages: with 25
    // comments and one page loaded, the count is 25 and the size 10.
    int commentCount_ = 0;
    int likeCount_ = 0;
    std::vector<std::shared_ptr<LMPhotoMessagesItem>> commentsArray_;
    std::vector<std::shared_ptr<LMPhotoItem>> scorllArray_;
    // -1 is no valid position, so check the range before indexing scorllArray_ with it.
    int currentIndex_ = -1;
    bool isMoreData_ = false;
    bool reloading_ = false;
    // RefreshControls asks for the refreshing and the loading-more state separately, hence two
    // flags.
    bool reloading1_ = false;
    double photoHeight_ = kPhotoHeight;
    std::deque<std::string> pendingDeletes_;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> photoView_;
    std::shared_ptr<ui::Button> buttonBgView_;
    std::shared_ptr<ui::Label> userNickLabel_;
    std::shared_ptr<ui::Label> contentTextView_;
    std::shared_ptr<ui::Label> photoTimeLabel_;
    std::shared_ptr<ui::Button> commentsButton_;
    std::shared_ptr<ui::Button> likeButton_;
    std::shared_ptr<ui::ImageView> separator_;
    std::shared_ptr<ui::Button> bgInfoButton_;
    // RefreshControls keeps a plain reference to the table, so it must stay declared below
    // tableView_: members are destroyed in reverse order, and the controls then go while the table
    // is still held.
    std::unique_ptr<showwall_details::RefreshControls> refresh_;
    // The bar keeps a plain reference to the view it was built over and must not outlive it.
    std::unique_ptr<showwall_details::InputBar> inputBar_;
    std::shared_ptr<WebImageLoader::Load> photoLoad_;
    // Being destroyed first, it ends the delayed calls before the members they would touch are
    // gone.
    foundation::OwnerToken timers_;  // last: delayed requests end with the screen
};
