// The rankings: the rich list, the gift-consumption list and the room-popularity list, each
// for the day, the week, the month or all time. A segmented control picks the list, four
// date buttons the period; every choice asks its ranking and the answer for the list and
// period shown fills the table (an older answer arriving later is dropped). Rooms of the
// popularity list are entered when the user default "SHOWENTERROOM" is YES. Main thread.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "widgets/LMCustomSegmentedView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

class LMTopViewCell : public ui::TableViewCell {
public:
    static std::string identifierForType(int typeTag) { return "CellActivity" + std::to_string(typeTag); }

    // The layout of the reuse identifier; the room list's gets the disclosure indicator and
    // the blue selection when rooms can be entered.
    LMTopViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, bool canEnterRooms = false);
    ~LMTopViewCell() override;

    void updateCellWithUserItem(const LMUserItem& user, int typeTag, int dateTag, int row);
    void updateCellWithRoomItem(const LMRoomItem& room, int typeTag, int dateTag, int row);

    // The period captions of the gift list ("昨日消费" ...) and of the room list ("昨日累计"
    // ...); empty for another period.
    static std::string giftCaption(int dateTag);
    static std::string roomCaption(int dateTag);

    ui::Label& numLabel() const { return *numLabel_; }
    ui::ImageView& numImageView() const { return *numImageView_; }
    ui::ImageView& photoImageView() const { return *photoImageView_; }
    ui::Label& nikeNameLabel() const { return *nikeNameLabel_; }
    ui::Label& infoLabel() const { return *infoLabel_; }

private:
    void updateRank(int row);

    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<ui::ImageView> numImageView_;
    std::shared_ptr<ui::ImageView> photoImageView_;
    std::shared_ptr<ui::Label> nikeNameLabel_;
    std::shared_ptr<ui::Label> infoLabel_;
};

class LMTopViewController : public LMHallBaseViewController,
                            public LMOtherWebClientDelegate,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr int kDateButtonTag = 1000;
    static constexpr double kRowHeight = 45;
    static constexpr double kListGap = 6;  // between the list's rim and its rows or the fan-out button

    LMTopViewController();
    ~LMTopViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int currentTypeTag() const { return currentTypeTag_; }
    int currentDateTag() const { return currentDateTag_; }
    const std::vector<std::shared_ptr<LMBaseItem>>& topArrayList() const { return topArrayList_; }
    const std::shared_ptr<LMCustomSegmentedView>& segmentedView() const { return segmentedView_; }
    const std::shared_ptr<ui::View>& mainView() const { return mainView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    // The list chosen: it starts again with the day.
    void selectedSegmentIndex(int index) override;
    void dateButtonClick(const ui::Button& button);
    void updateDateButton(int tag);

    // Other web manager: a ranking (null when the request failed).
    void OnTopList(const TopList& list) override;
    void OnTopListForRequest(const TopList& list, const LMTopListRequest& asked) override;
    // Room manager.
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void askList();

    std::vector<std::shared_ptr<LMBaseItem>> topArrayList_;
    int currentTypeTag_ = 0;
    int currentDateTag_ = 0;
    std::shared_ptr<LMCustomSegmentedView> segmentedView_;
    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<ui::TableView> tableView_;
};
