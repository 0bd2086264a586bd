// A personal space of the show wall: the owner's header (avatar, signature, ids, badge) over
// a parallax background, the follow and like counters with their buttons, the rose button,
// and three feeds under tabs (photos, dynamics, recent visitors) paged from
// LMOtherWebClientManager with a load-more footer. A visitor's tap reloads the screen in
// place for the visitor's space. The screen works on its own copy of the user item it was
// handed, so the opening screen's list never changes. Replies for a space no longer shown
// (header "sid", the owner a page was asked for) are dropped, and a dynamic's praise is
// matched by the entry's id. Counters show what replies carry. Guests get the login prompt
// for every write; one's own space refuses follow and like. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "widgets/LMCustomSegmentedView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "showwall/LMLoadMoreTableFooterView.h"
#include "showwall/LMRankShowPhotoInfoCells.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the photo and diary detail screen is opened with.
struct LMRankShowCommentsRequest {
    int currentType = 0;  // 1 diary, 2 photo
    std::string photoAlbumID;
    std::string messageTime;
    std::string photoPath;
    std::string photoID;
    std::string spaceUserID;
    std::shared_ptr<LMPhotoUserItem> photoUserItem;
    std::shared_ptr<LMPhtotDynamicsItem> dynamicsItem;  // null for a photo of the photos tab
};

class LMRankShowPhotoInfoViewController : public LMHallBaseViewController,
                                          public LMOtherWebClientDelegate,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public XXYPoPoverViewDelegate,
                                          public LMLoadMoreTableFooterDelegate,
                                          public LMRankShowPhotoInfo1CellDelegate,
                                          public LMRankShowPhotoInfo2CellDelegate,
                                          public LMRankShowPhotoInfo3CellDelegate {
public:
    static constexpr int kPopoverTag = 400;
    static constexpr int kPhotoPage = 24;
    static constexpr int kDynamicPage = 5;
    static constexpr int kVisitorPage = 30;
    static constexpr double kLoadingEndDelay = 1.0;
    static constexpr double kLikeAnimationSeconds = 2.5;
    static constexpr double kFollowTurnSeconds = 0.3;
    static constexpr double kFollowedAngle = -45;
    static constexpr double kNotFollowedAngle = 180;

    LMRankShowPhotoInfoViewController();
    ~LMRankShowPhotoInfoViewController() override;

    // The space to show: the screen keeps its own copy.
    const std::shared_ptr<LMPhotoUserItem>& photoUserItem() const { return photoUserItem_; }
    void setPhotoUserItem(const std::shared_ptr<LMPhotoUserItem>& item);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The background's offset for a table offset y (the parallax).
    static double parallaxOffset(double y);
    // Rows of the feed section for a tab and a list length.
    static int feedRows(int tab, size_t count);
    static int pageSize(int tab);

    // Views.
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::ScrollView* imageScroller() const { return imageScroller_.get(); }
    ui::Button* headPhotoImageView() const { return headPhotoImageView_.get(); }
    ui::Button* useTypeButton() const { return useTypeButton_.get(); }
    ui::Label* photoContentLabel() const { return photoContentLabel_.get(); }
    ui::Label* photoUserIDLabel() const { return photoUserIDLabel_.get(); }
    ui::Label* photoRoomIDLabel() const { return photoRoomIDLabel_.get(); }
    LMRankShowInfoAView* showInfoView() const { return showInfoView_.get(); }
    LMRankShowInfoAView* showInfoView1() const { return showInfoView1_.get(); }
    ui::Button* roseButton() const { return roseButton_.get(); }
    LMCustomSegmentedView* segmentedView() const { return segmentedView_.get(); }
    LMLoadMoreTableFooterView* refreshFootView() const { return refreshFootView_.get(); }

    // Feeds.
    const LMOtherWebClientDelegate::Photos& photoArray() const { return photoArray_; }
    const LMOtherWebClientDelegate::Dynamics& personalArray() const { return personalArray_; }
    const LMOtherWebClientDelegate::Users& lastUserArray() const { return lastUserArray_; }
    int currentSegmentIndex() const { return currentSegmentIndex_; }
    int currentLikeIndex() const { return currentLikeIndex_; }
    bool reloading1() const { return reloading1_; }

    // Actions.
    void followButtonClick();
    void likeButtonClick();
    void roseButtonClick();
    void moreButtonClick();
    void headPhotoClick();
    void updateDataWithUI();
    void praiseButtonClick(int row);
    void commentButtonClick(int row);
    void requestPage(int tab);
    void doneLoadingMore();

    // Tabs and popover.
    void selectedSegmentIndex(int index) override;
    void selectCellTypeid(int row, XXYPoPoverView* view) override;

    // Cells.
    void photoInfo1CellbuttonSelect(int index) override;
    void photoInfo2CellbuttonSelect(int index, const ui::IndexPath& cellForRowAtIndexPath) override;
    void photoInfo3CellbuttonSelect(int index) override;

    // Manager.
    void OnGetSpaceUserInfo(const foundation::Json& reply) override;
    void OnGetSpaceUserPhotoForRequest(const Photos& photos, const LMSpacePageRequest& asked) override;
    void OnGetSpaceUserMessageContentForRequest(const Dynamics& dynamics, const LMSpacePageRequest& asked) override;
    void OnGetSpaceUserRectionForRequest(const Users& visitors, const LMSpacePageRequest& asked) override;
    void OnGetSpaceUserGreateResults(const foundation::Json& reply) override;
    void OnGetSpaceUserDelResults(const foundation::Json& reply) override;
    void OnGetSpaceUserPraiseResultsForRequest(const foundation::Json& reply, const LMPraiseRequest& asked) override;
    void OnGetSpacePhotoCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                        const LMPraiseRequest& asked) override;
    void OnGetSpaceMessageCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                          const LMPraiseRequest& asked) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // Load-more footer.
    void loadMoreTableFooterDidTriggerLoad(LMLoadMoreTableFooterView& footer) override;
    bool loadMoreTableFooterDataSourceIsLoading(LMLoadMoreTableFooterView&) override { return reloading1_; }

protected:
    // The screens of the show wall's second part (null: nothing opens).
    virtual std::shared_ptr<LMBaseViewController> makeGivingViewController(const std::string& spaceId);
    virtual std::shared_ptr<LMBaseViewController> makeFollowerViewController(const std::string& spaceId,
                                                                             const ui::ImagePtr& bgImage);
    virtual std::shared_ptr<LMBaseViewController> makeReviewViewController(const std::string& spaceId,
                                                                           const ui::ImagePtr& bgImage);
    virtual std::shared_ptr<LMBaseViewController> makeCommentsViewController(const LMRankShowCommentsRequest& request);

private:
    std::string me() const;
    bool isGuest() const;
    bool isOwnSpace() const;
    void buildHeader();
    void layoutBackground();
    void turnFollowIcon(double degrees);
    void showFollowState();
    void followResult(const foundation::Json& reply, bool followed);
    void praiseResult(const foundation::Json& reply, const LMPraiseRequest& asked);
    void pageArrived(int tab);
    void placeFooter(bool shown);
    void scheduleLoadingEnd();
    void pushDetail(const LMRankShowCommentsRequest& request);
    void pushScreen(const std::shared_ptr<LMBaseViewController>& screen);
    ui::ImagePtr viewSnapshot();
    std::shared_ptr<LMRankShowCommentsRequest> detailOfDynamic(size_t row, int photo) const;

    std::shared_ptr<LMPhotoUserItem> photoUserItem_;
    std::shared_ptr<ui::View> HeaderView_;
    std::shared_ptr<ui::Button> headPhotoImageView_;
    std::shared_ptr<ui::Button> useTypeButton_;
    std::shared_ptr<ui::Label> photoContentLabel_, photoUserIDLabel_, photoRoomIDLabel_;
    std::shared_ptr<LMRankShowInfoAView> showInfoView_, showInfoView1_;
    std::shared_ptr<ui::Button> roseButton_;
    std::shared_ptr<LMCustomSegmentedView> segmentedView_;
    std::shared_ptr<ui::View> segmentedHeader_;
    std::shared_ptr<ui::ScrollView> imageScroller_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableViewCell> mainCell_, headerCell_;
    LMOtherWebClientDelegate::Photos photoArray_;
    LMOtherWebClientDelegate::Dynamics personalArray_;
    LMOtherWebClientDelegate::Users lastUserArray_;
    int currentSegmentIndex_ = 0;
    int currentLikeIndex_ = -1;
    std::shared_ptr<LMLoadMoreTableFooterView> refreshFootView_;
    ui::Point point_{};
    bool reloading1_ = false;
    bool followInFlight_ = false;
    std::string followedSpace_;  // the space a follow or unfollow under way was sent for
    bool likeInFlight_ = false;
    foundation::OwnerToken token_;  // last: delayed work dies with the screen
};
