// A form for logging in with a Chirplet user name and password through the passport's
// microblog bridge. No screen shows it. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYTextField.h"
#include "platform/ui/TableView.h"

#include <memory>

// One screen plays several parts: data source and delegate of its table, delegate of its text
// fields and receiver of the login result. Its destructor has to undo the first three links.
class LMChirpletLoginViewController : public LMHallBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    LMChirpletLoginViewController();
    ~LMChirpletLoginViewController() override;

    // Null until viewDidLoad has run.
    ui::TableView* tableView() const { return tableView_.get(); }
    // Null until the table has asked for the first row; the password field likewise waits for the
    // second.
    XXYTextField* nameTextField() const { return nameTextField_.get(); }
    XXYTextField* passwordTextField() const { return passwordTextField_.get(); }

    void viewDidLoad() override;
    void loginAction();

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    // Two rows take 90 of the table's 102 points; the icon and field positions in the cells assume
    // this height.
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 45; }

private:
    std::shared_ptr<ui::TableView> tableView_;
    // Kept here as well as in the cells, so the fields survive the clearing of a reused cell.
    std::shared_ptr<XXYTextField> nameTextField_;
    std::shared_ptr<XXYTextField> passwordTextField_;
};
