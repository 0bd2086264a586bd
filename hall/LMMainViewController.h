// The home screen: the activity banner above the anchors of the first anchor theme (lowest
// display order). At its first load after launch (no themes known yet) it also starts the
// application's work with the servers: the automatic login with the saved account (when a
// network is there), the version check, the word list and the theme list; the first theme's
// first page follows when the themes arrive. It shows the login prompt when the splash ends
// for a guest ("alertLogin") and renews its title on "updateNavTitleView". Main thread.
#pragma once

#include "hall/LMAnchorListViewController.h"
#include "hall/XXYBannerView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMMainViewController : public LMAnchorListViewController {
public:
    static constexpr int kUserInfoRetries = 3;
    static constexpr double kUserInfoFirstRetry = 2;  // then doubled

    LMMainViewController();
    ~LMMainViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<XXYBannerView>& xxyBannerView() const { return xxyBannerView_; }

    // The themes of the web manager in display order; the theme at a position (null past
    // the end).
    std::vector<std::string> roomThemeIDList() const;
    std::shared_ptr<LMHotUserThemeItem> roomThemeItemWithIndex(int index) const;

    // The banner from the web manager's activities.
    void creatBannerUI();
    // The activities with a picture ("pic" present, not null, not empty), in their order.
    static std::vector<foundation::Json> updateBannerData(const foundation::Json& activities);

    // "alertLogin": the login prompt for a guest who did not choose to stay logged in.
    void alertLogin();

    void dropViewDidBeginRefreshing() override;

    // Web manager.
    void OnAnchorsThemeList(const std::vector<std::shared_ptr<LMHotUserThemeItem>>& themes) override;
    void OnActivityList(bool loaded) override;
    // Account manager.
    void OnUserInfo(int64_t userId) override;
    void OnUserInfoFail(int64_t userId) override;
    int userInfoRetries() const { return userInfoRetries_; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;

protected:
    int anchorsSection() const override { return 1; }
    double anchorRowHeight() const override { return 116; }
    std::string anchorCellIdentifier() const override { return "CellIdentifier2"; }
    bool barAnimates() const override { return false; }
    std::string themeTitle() const override;
    void prepareMoreCell(LMMainMoreViewCell& cell, bool made) override;
    void droppedPage(const std::string& themeId) override;

private:
    std::shared_ptr<XXYBannerView> xxyBannerView_;
    int userInfoRetries_ = 0;
    foundation::OwnerToken observers_;
};
