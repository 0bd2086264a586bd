// The own accounts logged in on this device (the model's saved-account list, passwords
// from the secrets file): the one in use marked, a tap switches to another, and the footer
// leads to registering or adding an account. The account layer writes the list; this
// screen only reads it. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"

#include <memory>

class LMMoreAccountMangerViewController : public LMHallBaseViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate {
public:
    LMMoreAccountMangerViewController();
    ~LMMoreAccountMangerViewController() override;

    const foundation::Json& accountDic() const { return accountDic_; }
    ui::TableView* tableView() const { return tableView_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void refresh();
    void registerAction();
    void addUserAction();
    // The entry is the account in use: its "UDID" read as a number is the current user's
    // id, or its "UDID" is the current user's user name.
    static bool isCurrentUser(const foundation::Json& entry);

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    void OnUserInfo(int64_t userId) override;
    void OnUserInfoFail(int64_t userId) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 49; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    const foundation::Json* entryAt(int row) const;

    foundation::Json accountDic_ = foundation::Json::object();
    std::shared_ptr<ui::TableView> tableView_;
};
