// My home: under a header with the user's photo, ID, name and mood (the current ones each time
// the screen shows, and when the current user's information comes while it shows), the rooms
// and anchors the user entered lately (segment 0, the device's recent lists) or saved (segment
// 1, the user's saved lists), each kind in a foldable section, three per row. A tap enters the
// room; a 1.0 s press starts the edit mode, whose badges remove single items. The background
// behind the header stretches when the table is pulled down. Main thread.
#pragma once

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "widgets/LMButton.h"
#include "widgets/LMCustomSegmentedView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "hall/LMHomeGridCells.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class LMUserHomeViewController : public LMHallBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public LMRoomHomeViewCellDelegate,
                                 public LMAnchorsHomeViewCellDelegate {
public:
    static constexpr int kRoomsSection = 2;
    static constexpr int kAnchorsSection = 3;
    static constexpr int kPerRow = 3;
    static constexpr double kGridRowHeight = 81;
    static constexpr double kFoldHeight = 42;
    static constexpr double kHeaderHeight = 98;
    static constexpr double kStretchLimit = 197;

    // Grid rows for n items (a row per three).
    static int gridRows(int n) { return n <= 0 ? 0 : (n + kPerRow - 1) / kPerRow; }
    // The background's offset for the table's offset y, and its scale (nullopt: unchanged).
    struct Stretch {
        double offset = 0;
        std::optional<double> scale;
    };
    static Stretch stretchForOffset(double y);

    // initWithNibName:bundle: with nil and nil.
    LMUserHomeViewController();
    ~LMUserHomeViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void OnUserInfo(int64_t userId) override;

    int currentSegmentIndex() const { return currentSegmentIndex_; }
    bool showRoomList() const { return showRoomList_; }
    bool showAnchorsList() const { return showAnchorsList_; }
    const std::vector<std::shared_ptr<LMRoomItem>>& recentRoomList() const { return recentRoomList_; }
    const std::vector<std::shared_ptr<LMRoomItem>>& saveRoomList() const { return saveRoomList_; }
    const std::vector<std::shared_ptr<LMHotUserItem>>& recetAnchorsList() const { return recetAnchorsList_; }
    const std::vector<std::shared_ptr<LMHotUserItem>>& saveAnchorsList() const { return saveAnchorsList_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::ScrollView>& imageScroller() const { return imageScroller_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& headerBGView() const { return headerBGView_; }
    const std::shared_ptr<LMButton>& headPhotoImageView() const { return headPhotoImageView_; }
    const std::shared_ptr<ui::Label>& photoUserIDLabel() const { return photoUserIDLabel_; }
    const std::shared_ptr<ui::Label>& photoUserNameLabel() const { return photoUserNameLabel_; }
    const std::shared_ptr<ui::Label>& photoContentLabel() const { return photoContentLabel_; }
    const std::shared_ptr<LMCustomSegmentedView>& segmentedView() const { return segmentedView_; }

    // The lists of the current segment, then the table.
    void updateData();
    void updateRecetAnchorsOnline();
    void updateSaveAnchorsOnline();
    void selectedSegmentIndex(int index) override;
    void switchUserListSection(const ui::Button& button);
    void getIndexEnd(int row, ui::TableViewCell& cell, int section);
    void canLongPressButtonSelect();
    void updateOffsets();
    void layoutImage();
    void enterChangeInfoViewController();

    // Web manager.
    void OnAnchorsSearchOnLine(const AnchorList& anchors) override;
    void OnStoreAnchorsType(int type, bool isSuc, const std::string& errMessage) override;
    // Room manager.
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    // Cells.
    void roomHomeViewCellbuttonSelect(int index) override;
    void roomDelCellButtonSelect(int index) override;
    void longPressButtonSelect() override;
    void roomAnchorsViewCellbuttonSelect(int index) override;
    void anchorsDelCellButtonSelect(int index) override;
    void longPressHotUsersButtonSelect() override;

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 4; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

private:
    // The rooms of a list of one-entry {"<id>": name} entries: the user's directory room of
    // that id, else a new room item.
    static std::vector<std::shared_ptr<LMRoomItem>> roomsOfEntries(const std::vector<foundation::Json>& entries);
    static std::vector<std::shared_ptr<LMHotUserItem>> anchorsOfRecentEntries(const foundation::Json& entries);
    std::vector<std::shared_ptr<LMRoomItem>>& shownRooms();
    std::vector<std::shared_ptr<LMHotUserItem>>& shownAnchors();
    void askOnline(const std::vector<std::shared_ptr<LMHotUserItem>>& anchors);
    void setEditBadges(bool shown);
    void buildHeader();
    // The header's ID, name, signature and photo of the current user.
    void showCurrentUser();

    std::vector<std::shared_ptr<LMRoomItem>> recentRoomList_;
    std::vector<std::shared_ptr<LMRoomItem>> saveRoomList_;
    std::vector<std::shared_ptr<LMHotUserItem>> recetAnchorsList_;
    std::vector<std::shared_ptr<LMHotUserItem>> saveAnchorsList_;
    int currentSegmentIndex_ = 0;
    bool showRoomList_ = false;
    bool showAnchorsList_ = true;

    std::shared_ptr<ui::View> headerBGView_;
    std::shared_ptr<ui::ImageView> headerView_;
    std::shared_ptr<ui::Label> photoUserIDLabel_;
    std::shared_ptr<ui::Label> photoUserNameLabel_;
    std::shared_ptr<ui::Label> photoContentLabel_;
    std::shared_ptr<LMButton> headPhotoImageView_;
    std::string shownPhotoUrl_;
    std::shared_ptr<LMCustomSegmentedView> segmentedView_;
    std::shared_ptr<ui::ScrollView> imageScroller_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::TableView> tableView_;
};
