// The show wall's entry screen: the current issue of the photo ranking by roses, up to the
// top hundred users in five sections (places 1, 2-3, then rows of three), each photo opening
// the user's personal space. A first-use cover lets only the first place through until a
// photo was tapped ("customView2"); a pull refreshes (clearing the image cache); the share
// button offers the share sheet with the screen's own Facebook and Twitter targets; anchors
// get the button to the rose bidding screen; visitors not logged in get the login item.
// Replies of LMOtherWebClientManager arrive on the main thread; a failed ranking request
// closes the overlay, ends a refresh and shows the tip. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "showwall/LMRankShowPhotoCell.h"
#include "showwall/LMRefreshTableHeaderView.h"

#include <memory>
#include <string>
#include <vector>

class LMRankShowPhotoViewController : public LMHallBaseViewController,
                                      public LMOtherWebClientDelegate,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public LMRankShowPhotoCellDelegate,
                                      public LMRefreshTableHeaderDelegate {
public:
    static constexpr int kTableTag = 1000;
    static constexpr int kCoverTag = 100000;
    static constexpr double kRefreshEndDelay = 1.0;
    // Row capacities of sections 1 to 4 and the places their headers name.
    static constexpr int kSectionCapacity[4] = {4, 8, 8, 13};
    static constexpr int kSectionPlaces[4] = {15, 40, 60, 100};
    static constexpr const char* kShareText = "Vellico（原Lumora）秀舞台找到属于你心中的美女";
    static constexpr const char* kFacebookTarget = "faceb";
    static constexpr const char* kTwitterTarget = "twitte";

    LMRankShowPhotoViewController();
    ~LMRankShowPhotoViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The section rows for a list of `count` users (element 0 "0", then up to four
    // sections of 4, 8, 8 and 13 rows).
    static std::vector<std::string> sectionListFor(size_t count);
    // The list index of position k of row `row` in section `section` (1 to 4).
    static int photoIndex(const std::vector<std::string>& sections, int section, int row, int k);

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::vector<std::shared_ptr<LMPhotoUserItem>>& arrayList() const { return arrayList_; }
    const std::vector<std::string>& arraySectionList() const { return arraySectionList_; }
    const std::string& titleInfoString() const { return titleInfoString_; }
    const std::shared_ptr<LMRefreshTableHeaderView>& refreshHeaderView() const { return refreshHeaderView_; }
    const std::shared_ptr<ui::View>& refreshFootView() const { return refreshFootView_; }
    const std::shared_ptr<ui::Label>& refreshFlootViewLabel() const { return refreshFlootViewLabel_; }
    bool reloading() const { return reloading_; }
    ui::Button* shareButton() const { return shareButton_.get(); }
    // The button to the rose bidding screen (null until an anchor reply said yes).
    ui::Button* biddingButton() const { return biddingButton_.get(); }

    void initData();
    void updatData();
    void doneLoadingTableViewData();
    void shareButtonClick();
    void loginButtonClick();
    // The bidding button's tap: pushes the rose bidding screen.
    void biddingButtonClick();

    // Cell.
    void photoCellbuttonSelect(int index) override;

    // Manager.
    using LMOMGWebClientDelegate::implements;
    bool implements(LMOtherWebClientDelegate::Selector selector) const override {
        return selector == LMOtherWebClientDelegate::Selector::OnGetSpaceUserRank;
    }
    void OnGetSpaceUserRank(const Users& list) override;
    void OnGetUserIsAnchors(const foundation::Json& reply) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // Refresh header.
    void refreshTableHeaderDidTriggerRefresh(LMRefreshTableHeaderView& header) override;
    bool refreshTableHeaderDataSourceIsLoading(LMRefreshTableHeaderView&) override { return reloading_; }

protected:
    // The rose bidding screen (a later part of the show wall supplies it; null: nothing).
    virtual std::shared_ptr<LMBaseViewController> makeBiddingViewController();

private:
    void fillCell(LMRankShowPhotoCell& cell, const ui::IndexPath& indexPath);
    void fillTile(LMRankShowPhotoView& tile, size_t index, const std::string& size, const std::string& placeholder);
    void showCover();
    void removeCover();
    void showFooter();
    void scheduleRefreshEnd();
    bool loggedInMember() const;

    std::shared_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<LMPhotoUserItem>> arrayList_;
    std::vector<std::string> arraySectionList_;
    std::string titleInfoString_;
    std::shared_ptr<LMRefreshTableHeaderView> refreshHeaderView_;
    std::shared_ptr<ui::View> refreshFootView_;
    std::shared_ptr<ui::Label> refreshFlootViewLabel_;
    bool reloading_ = false;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<ui::Button> biddingButton_;
    foundation::OwnerToken token_;  // last: delayed work dies with the screen
};
