// The users whom a space's owner follows, 20 at a time, refreshed by pulling down and paged
// by pulling up; a user with a personal space opens it. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "app/LMHallBaseViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LMRankShowFollowerViewController : public LMHallBaseViewController,
                                         public LMOtherWebClientDelegate,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr int kPageSize = 20;
    static constexpr int kTableTag = 1000;
    static constexpr double kRowHeight = 75;
    static constexpr double kLoadingEndDelay = 1.0;

    // Makes the personal space screen of a user (set by the space screen's module).
    using SpaceScreenMaker = std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<LMPhotoUserItem>)>;
    static void setSpaceScreenMaker(SpaceScreenMaker maker);

    LMRankShowFollowerViewController();
    ~LMRankShowFollowerViewController() override;

    // Set by the opener.
    std::string spaceId;
    ui::ImagePtr bgImage;

    void loadView() override;
    void viewDidLoad() override;

    const std::vector<std::shared_ptr<LMPhotoUserItem>>& followerArray() const { return followerArray_; }
    bool reloading() const { return reloading_; }
    bool reloading1() const { return reloading1_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& refreshFootView() const { return refreshFootView_; }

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
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;

private:
    void requestPage(int index, int count);

    std::vector<std::shared_ptr<LMPhotoUserItem>> followerArray_;
    bool reloading_ = false;
    bool reloading1_ = false;
    bool isMoreData_ = false;
    ui::Point point_{};
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> refreshFootView_;
    std::shared_ptr<ui::Label> refreshFlootViewLabel_;
    foundation::OwnerToken timers_;  // last
};
