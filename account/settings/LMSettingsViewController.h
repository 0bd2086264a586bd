// "我的设置": personal data, purse, saved accounts, input method, reminders, traffic
// figures, rating, version check, about, and logging out. Members see four sections,
// guests two (guest: the current user, else the one archived at the last user-information
// answer, is a guest or there is neither). A failed user-information request is asked
// again at most three times, 2, 4 and 8 s after the failures. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>

class LMSettingsViewController : public LMHallBaseViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr int kTableTag = 1000;
    static constexpr int kNewRateTag = 1010;
    static constexpr double kNewMarkInset = 4;  // the rate mark's room from the row's right end
    static constexpr int kMaxUserInfoRetries = 3;
    static constexpr double kFirstUserInfoRetry = 2;
    static constexpr int kUploadedPhotoNumbers = 32000;

    LMSettingsViewController();
    ~LMSettingsViewController() override;

    ui::TableView* tableView() const { return tableView_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    void refresh();
    void setupDetailTitle();
    bool isGuest() const;
    void enterLoginView();
    void logOutLumora();
    void showAppStoeScore();
    void enterMyPurseView();
    void enterMoreAccountView();
    void enterInputmethod();
    void enterTipSettingsView();
    void enterFlowNumView();
    void enterLumoraAboutView();

    // Sections of a member: One, Two, Three, Four; of a guest: Three, Four.
    void settingsOne(int row, ui::TableViewCell& cell);
    void settingsTwo(int row, ui::TableViewCell& cell);
    void settingsThree(int row, ui::TableViewCell& cell);
    void settingsFour(int row, ui::TableViewCell& cell);
    void settingsOneSelected(int row);
    void settingsTwoSelected(int row);
    void settingsThreeSelected(int row);
    void settingsFourSelected(int row, int section);

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    void OnUserInfo(int64_t userId) override;
    void OnUserInfoFail(int64_t userId) override;

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    enum class Group { One, Two, Three, Four };
    Group groupOf(int section) const;
    void push(std::shared_ptr<ui::ViewController> screen);

    std::shared_ptr<ui::TableView> tableView_;
    int userInfoRetries_ = 0;
    foundation::OwnerToken token_;
};
