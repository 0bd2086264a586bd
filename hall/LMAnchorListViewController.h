// What the home screen and the theme screen share: the anchors of one theme in a table, two
// per row, paged in by 10 with a load-more row, refreshed by pulling the table down, the
// navigation bar hidden while the user scrolls down, a tapped anchor entered, and the title
// naming the theme with the search button. A subclass says where the anchors' section is and
// how its rows look. Main thread; the screen's timers and delayed calls end with it.
#pragma once

#include "LumoraModel/model/LMHotUserItem.h"
#include "screenbase/LMHallBaseViewController.h"
#include "widgets/PullRefreshControl.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMAnchorListViewController : public LMHallBaseViewController,
                                   public LMSquareHotUsersViewCellDelegate,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr int kPageSize = 10;
    static constexpr double kRefreshEndDelay = 1.0;
    static constexpr double kLoadMoreDelay = 0.5;
    // A page request unanswered this long gives up its spinners.
    static constexpr double kPageGiveUpSeconds = 20;
    static constexpr int kBarStep = 25;
    static constexpr int kBarMinOverflow = 65;

    // Rows of the anchors for n anchors: a row per two, and the load-more row after an even
    // list while more may exist.
    static int anchorRows(int n, bool isMoreData);
    static bool isLoadMoreRow(int row, int n, bool isMoreData);
    // What a scroll to offset y does with the bar, given the offset at the last change and
    // the content's overflow over the table (content height - table height).
    enum class BarStep { None, Hide, Show };
    static BarStep barStep(int y, double lastPosition, double overflow);

    ~LMAnchorListViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    const std::vector<std::shared_ptr<LMHotUserItem>>& listData() const { return listData_; }
    const std::optional<std::string>& curHotThemeId() const { return curHotThemeId_; }
    void setCurHotThemeId(std::optional<std::string> id) { curHotThemeId_ = std::move(id); }
    bool isMoreData() const { return isMoreData_; }
    bool isMoreLoding() const { return isMoreLoding_; }
    bool isShowNavState() const { return isShowNavState_; }
    double lastPosition() const { return lastPosition_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<PullRefreshControl>& refreshControl() const { return refreshControl_; }

    // Web manager: a page of anchors.
    void OnAnchorsList(const AnchorList& anchors, const std::string& themeId) override;
    // Account manager: the automatic login's answer.
    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    // Room manager.
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    // Anchors row: the tapped anchor enters its room.
    void squareHotUsersCellbuttonSelect(int index) override;

    void loadMore();
    virtual void dropViewDidBeginRefreshing();
    void searchViewControler();
    void updateTitleTextAligmentRight(bool alignmentRight);
    void updateDefautTitleText();
    void hideNav();
    void showNav();

    // Table.
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewWillDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell,
                                  const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

protected:
    LMAnchorListViewController();

    // Where the anchors are and how their rows look.
    virtual int anchorsSection() const = 0;
    virtual double anchorRowHeight() const = 0;
    virtual std::string anchorCellIdentifier() const = 0;
    virtual bool barAnimates() const = 0;
    // The title (the theme's name).
    virtual std::string themeTitle() const = 0;
    // The load-more row as the table asks for it (`made`: a new cell).
    virtual void prepareMoreCell(LMMainMoreViewCell& cell, bool made) = 0;
    // A page of another theme.
    virtual void droppedPage(const std::string& /*themeId*/) {}

    // Asks a page of the current theme and watches it for an answer.
    void askPage(int index, int count);
    // Gives up the spinners when no page arrives within kPageGiveUpSeconds.
    void watchRequest();
    // The title as the screen comes on: right-aligned without a room, centred with a room
    // when the screen shows its right button.
    void updateTitleForAppearance();
    // Shows a theme's cached first page, or asks it (index 0, count 10).
    void showTheme(const std::vector<std::shared_ptr<LMHotUserItem>>& cached);
    void reloadTable();

private:
    void pageGaveUp();

    std::vector<std::shared_ptr<LMHotUserItem>> listData_;
    std::optional<std::string> curHotThemeId_;
    bool isMoreData_ = false;
    bool isMoreLoding_ = false;
    bool isShowNavState_ = true;
    double lastPosition_ = 0;
    // A load-more page given up: its late answer still belongs at the end of the list.
    bool moreGivenUp_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<PullRefreshControl> refreshControl_;
    foundation::OwnerToken token_;
};
