/*
 * Shows the application list held by the shared web manager and keeps no copy of its own. The
 * screen makes itself the manager's delegate, asks for the list if there is none yet, and reloads
 * the table when the answer arrives. Row counts, cells and taps read the manager's list afresh, so
 * sorting or replacing it calls for a reload, which refresh does.
 */
#include "account/tools/LMRecommentAppListViewController.h"

#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "account/tools/LMRecommentAppViewCell.h"
#include "platform/ui/Image.h"
#include "screenbase/LMLocalized.h"
#include "platform/kits/Analytics.h"
#include "platform/ui/Screen.h"

LMRecommentAppListViewController::LMRecommentAppListViewController() = default;

// The manager outlives this screen and has one delegate. It is cleared only if it is still this
// screen, since another may have taken the place meanwhile.
LMRecommentAppListViewController::~LMRecommentAppListViewController() {
    auto& web = LMWebClientManager::defaultWebClient();
    if (web.delegate() == this) web.setDelegate(nullptr);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMRecommentAppListViewController::loadView() {
    LMHallBaseViewController::loadView();
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
}

void LMRecommentAppListViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    // With the no-network picture up there is no table and tableView_ stays null, so later code
    // tests it. The title, the delegate and the request below are handled either way.
    if (!showNoNetworkView()) {
        tableView_ = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
        tableView_->setBackgroundColor(ui::Color::clearColor());
        tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        tableView_->setBackgroundView(nullptr);
        tableView_->setClipsToBounds(true);
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        view().addSubview(tableView_);
    }
    setTitle(LMLocalizedString("LMRecommentAppListViewController1", "应用推荐"));
    auto& web = LMWebClientManager::defaultWebClient();
    // Set before the request so that the answer has a receiver. The test below is for a missing
    // list: one that has arrived but is empty is not asked for again.
    web.setDelegate(this);
    if (!web.appList()) web.getRecommentAppList();
}

void LMRecommentAppListViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Taken again at every appearance because another screen may have become the delegate in
    // between.
    LMWebClientManager::defaultWebClient().setDelegate(this);
    refresh();
}

// Sorts before reloading, because the table reads its rows straight from the sorted list.
void LMRecommentAppListViewController::refresh() {
    LMWebClientManager::defaultWebClient().sortRecommentAppList();
    if (tableView_) tableView_->reloadData();
}

// The argument is not used: rows come from the manager's appList(), which must hold the new list
// by the time this is called.
void LMRecommentAppListViewController::OnRecommentAppList(const std::vector<std::shared_ptr<LMRecommentAppItem>>&) {
    refresh();
}

// Gives null for a missing list or a row outside it; with three applications rows 0 to 2 are valid
// and row 3 gives null. Callers must test the result.
std::shared_ptr<LMRecommentAppItem> LMRecommentAppListViewController::itemAt(int row) const {
    const auto& list = LMWebClientManager::defaultWebClient().appList();
    if (!list || row < 0 || static_cast<size_t>(row) >= list->size()) return nullptr;
    return (*list)[static_cast<size_t>(row)];
}

int LMRecommentAppListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const auto& list = LMWebClientManager::defaultWebClient().appList();
    return list ? static_cast<int>(list->size()) : 0;
}

double LMRecommentAppListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> LMRecommentAppListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LMRecommentAppViewCell>(
        tableView.dequeueReusableCellWithIdentifier(LMRecommentAppViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<LMRecommentAppViewCell>();
    if (auto item = itemAt(indexPath.row)) {
        cell->nameLabel()->setText(item->name.value_or(""));
        cell->introLabel()->setText(item->introducion.value_or(""));
        // A reused cell still shows its former application's picture, so the stock icon goes in
        // before the real one is requested.
        cell->picImageView()->setImage(ui::Image::named("icon.png"));
        cell->picImageView()->setImageViewWithPath(item->picUrl.value_or(""), 2);
    }
    return cell;
}

void LMRecommentAppListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto item = itemAt(indexPath.row);
    if (!item) return;
    // Reported before the address is opened, since opening it can take the user out of the
    // application.
    kits::Analytics::shared().event(kTapEvent, item->name.value_or(""));
    LMUitily::defaultUitily().openApplicationURL(item->downUrl.value_or(""));
}
