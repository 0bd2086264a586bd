// After the service accepted a new account: shows nickname, user name and id, logs the
// account in at once, and offers the personal data editor and closing the registration
// stack. A failed login is tried again at most three times, 2, 4 and 8 s after the
// failures, never after a wrong password (2) or a refusal with a reason (5); once no login
// is under way, "完成" closes the stack even without one, so the user is not held here.
// Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class LMRegisterSucViewController : public LMHallBaseViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr int kMaxRetries = 3;
    static constexpr double kFirstRetryDelay = 2;

    LMRegisterSucViewController(std::string userName, std::string password, std::string nickName,
                                std::string idString);
    ~LMRegisterSucViewController() override;

    const std::string& userName() const { return userName_; }
    const std::string& password() const { return password_; }
    const std::string& nickName() const { return nickName_; }
    const std::string& idString() const { return idString_; }
    ui::TableView* tableView() const { return tableView_.get(); }
    // A login sent or a retry waiting.
    bool isLoggingIn() const { return loggingIn_; }

    void viewDidLoad() override;
    void viewDidUnload() override;

    void loginAction();
    void userInfoAction();
    void enterHallAction();

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 46; }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 0; }
    double tableViewHeightForFooterInSection(ui::TableView&, int) override { return 0; }

private:
    void retryLater();

    std::string userName_;
    std::string password_;
    std::string nickName_;
    std::string idString_;
    std::shared_ptr<ui::TableView> tableView_;
    bool loggingIn_ = false;
    int retries_ = 0;
    foundation::OwnerToken token_;
};
