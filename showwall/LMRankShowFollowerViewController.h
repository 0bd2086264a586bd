// The users whom a space's owner follows, 20 at a time, refreshed by pulling down and paged
// by pulling up; a user with a personal space opens it. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "showwall/LMRankShowDetailsSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Shows a list of users in a table for which this screen is both data source and delegate, while
// it also receives the web client's answers itself. The users live in followerArray_, the screen's
// own storage, and the pull controls live in refresh_. Loading state is kept in two parallel sets,
// each with a flag, a method that starts loading and a method that ends it; the second set carries
// the suffix 1.
class LMRankShowFollowerViewController : public LMHallBaseViewController,
                                         public LMOtherWebClientDelegate,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr int kPageSize = 20;
    static constexpr int kTableTag = 1000;
    static constexpr double kRowHeight = 75;
    static constexpr double kLoadingEndDelay = 1.0;

    LMRankShowFollowerViewController();
    ~LMRankShowFollowerViewController() override;

    // Set by the opener.
    std::string spaceId;
    ui::ImagePtr bgImage;

    void loadView() override;
    void viewDidLoad() override;

    // Hands out a reference to the live list, not a copy, so it is valid no longer than this
    // screen.
    const std::vector<std::shared_ptr<LMPhotoUserItem>>& followerArray() const { return followerArray_; }
    bool reloading() const { return reloading_; }
    bool reloading1() const { return reloading1_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // Dereferences refresh_, which starts out null, so neither this nor refreshHeaderView() may be
    // called before the refresh controls exist.
    std::shared_ptr<ui::View> refreshFootView() const { return refresh_->footer(); }
    const std::shared_ptr<LMRefreshTableHeaderView>& refreshHeaderView() const { return refresh_->header(); }

    void reloadTableViewDataSource();
    void reloadTableViewDataSource1();
    void doneLoadingTableViewData();
    void doneLoadingTableViewData1();
    void rowTapped(int row);

    void OnGetSpaceUserFollow(const Users& follows) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    // The index path is ignored because rows share one height; a full page of 20 rows takes 20 *
    // 75 = 1500 points.
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

private:
    void requestPage(int index, int count);

    std::vector<std::shared_ptr<LMPhotoUserItem>> followerArray_;
    bool reloading_ = false;
    bool reloading1_ = false;
    bool isMoreData_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::unique_ptr<showwall_details::RefreshControls> refresh_;
    // Members are destroyed in reverse order of declaration, so this token goes before refresh_,
    // tableView_ and the list. A member added below it would be gone before the token is.
    foundation::OwnerToken timers_;  // last
};
