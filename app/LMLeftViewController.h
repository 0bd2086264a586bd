// The left menu under the side-menu container: at the top login and registration for a
// visitor, or the logged-in user with picture, name, level icon, "Zu" balance and a
// recharge button; below, the anchor themes (the first leads to the home screen) and the
// other sections of the application. Choosing a row puts a new navigation stack with the
// chosen screen at the container's root; the current row only closes the menu. One lives
// for the whole process. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/TableView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMHotUserThemeItem;

class LMLeftViewController : public LMHallBaseViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    static constexpr double kWidth = 275;
    static constexpr double kHeaderHeight = 60;
    static constexpr double kRowHeight = 45;
    static constexpr int kOtherRows = 5;

    LMLeftViewController();
    ~LMLeftViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void updateBlanceData();
    void updateHeadViewData();
    void addHeadunLoginView();
    void addHeadLoginView();
    // The account manager's answers. While the menu holds them, the screen it covers hears
    // every one too (none is lost to the menu); the menu itself only builds its header.
    bool implements(Selector selector) const override;
    void OnOMGUserValueOfUserLevel(int64_t userId) override;
    // The member's name and picture come with the user information, which right after a
    // login follows the values: the header is built again with them.
    void OnUserInfo(int64_t userId) override;
    // The saved-room answer goes to the covered screen only: the menu draws no tip of its own.
    void OnStoreRoom(int64_t roomId, int type, bool isSuc) override;
    // The screen the menu covers, when it takes the account manager's answers (else null):
    // the hall base relays every other answer there.
    LMOMGWebClientDelegate* accountRelay() const override;
    void loginAction();
    void registerAction();
    void rechargeAction();
    void tapheadloginView(ui::GestureRecognizer& recognizer);
    void actionHomeViewController();
    void updateCellSelectState();

    // Themes by display order (taken again from the web manager).
    std::vector<std::string> roomThemeIDList();
    std::shared_ptr<LMHotUserThemeItem> roomThemeItemWithIndex(int index);

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return kRowHeight; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::map<std::string, std::shared_ptr<LMHotUserThemeItem>>& roomThemeDic() const { return roomThemeDic_; }
    const std::shared_ptr<ui::View>& headView() const { return headView_; }
    const std::shared_ptr<ui::View>& headunLoginView() const { return headunLoginView_; }
    const std::shared_ptr<ui::View>& headloginView() const { return headloginView_; }
    const std::optional<ui::IndexPath>& currentIndexPath() const { return currentIndexPath_; }

    // The width of the name label for a name (w + 20 up to 100 points, else 120; 20 without
    // a name).
    static double nameLabelWidth(const std::optional<std::string>& name);
    // The level picture of the header, nullopt for none.
    static std::optional<std::string> levelImageName(int vipLevel, int peerLevel);

private:
    void takeThemes();

    std::shared_ptr<ui::TableView> tableView_;
    std::map<std::string, std::shared_ptr<LMHotUserThemeItem>> roomThemeDic_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::View> headunLoginView_;
    std::shared_ptr<ui::View> headloginView_;
    std::optional<ui::IndexPath> currentIndexPath_;
    foundation::OwnerToken requests_;
    foundation::OwnerToken observers_;
};
