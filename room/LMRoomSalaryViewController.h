// The salary page of the current room: the room's fund, today's claimable salary and the
// online times that earn it, and a button that claims today's salary once. The service
// computes every figure. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <array>
#include <memory>
#include <string>

// The page registers itself as a plain pointer with the manager and the table, so it must
// unregister before it dies; the destructor does both. Replies and table calls land in the
// overrides below.
class LMRoomSalaryViewController : public LMHallBaseViewController,
                                   public LMOtherWebClientDelegate,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    // Sizes both label arrays and the row list in the source file. A seventh row of 46 would need
    // 322 points, more than the fixed 300 of the table, which does not scroll.
    static constexpr int kRowCount = 6;
    static constexpr double kRowHeight = 46;

    LMRoomSalaryViewController();
    ~LMRoomSalaryViewController() override;

    const std::string& roomId() const { return roomId_; }
    // Only stores the id. A change after viewDidLoad is used by the next claim but does not query
    // the figures again.
    void setRoomId(std::string id) { roomId_ = std::move(id); }
    const std::string& userId() const { return userId_; }
    void setUserId(std::string id) { userId_ = std::move(id); }
    const foundation::Json& dicList() const { return dicList_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Rebuilds the button and the value texts from dicList_; it can be called again for a new
    // record.
    void createUI();
    void getpayCheck();

    // Other-web manager.
    void OnSelectPayCheck(const foundation::Json& wage) override;
    void OnGetPayCheck(const std::optional<std::string>& recode, const std::optional<std::string>& msg) override;
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) override;

    // Table.
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    // Null until viewDidLoad has run.
    const std::shared_ptr<ui::TableView>& aTableView() const { return aTableView_; }
    // Null until a record that is not empty has arrived, and null again when an empty one follows.
    const std::shared_ptr<ui::Button>& payButton() const { return payButton_; }
    // The value label of a row (0 to 5).
    const std::shared_ptr<ui::Label>& valueLabel(int row) const { return valueLabels_.at(static_cast<size_t>(row)); }

private:
    void releaseManager();

    std::string roomId_;
    std::string userId_;
    // Starts as an empty object, so field lookups before the first reply find an object and not a
    // null value.
    foundation::Json dicList_ = foundation::Json::object();
    std::shared_ptr<ui::TableView> aTableView_;
    // One label per row for the life of the page. Cells come and go and only borrow them.
    std::array<std::shared_ptr<ui::Label>, kRowCount> captionLabels_;
    std::array<std::shared_ptr<ui::Label>, kRowCount> valueLabels_;
    std::shared_ptr<ui::Button> payButton_;
    // True while a query or claim is open; errors that arrive when it is false are ignored.
    bool waiting_ = false;
};
