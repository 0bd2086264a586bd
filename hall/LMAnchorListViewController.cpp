/*
 * Shows one theme's anchors in a two-column table, fetches them in pages from the web manager and
 * hides or shows the navigation bar as the list scrolls. A fetch starts from showTheme, a pull or
 * the display of the load-more row, passes through askPage and comes back in OnAnchorsList, which
 * replaces or extends listData_ and reloads the table. The answer carries only anchors and a theme
 * id, so isMoreLoding_ and moreGivenUp_ remember whether it belongs at the end of the list. While
 * no theme id is set, every answer is dropped.
 */
#include "hall/LMAnchorListViewController.h"

#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "widgets/DeviceIdentity.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "hall/LMHallRoomEntry.h"
#include "hall/LMSquareViewController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

bool listNewerLayout() { return DeviceIdentity::foundationVersionNumber() > 993; }

LMWebClientManager& listWeb() { return LMWebClientManager::defaultWebClient(); }

}  // namespace

// --- Rules -------------------------------------------------------------------------------------------------

int LMAnchorListViewController::anchorRows(int n, bool isMoreData) {
    // An odd count leaves the last row half full and gets no load-more row, even with more data: 5
    // anchors give 3 rows, 10 give 5, or 6 when more may exist.
    if (n % 2 == 1) return (n + 1) / 2;
    return n / 2 + (isMoreData ? 1 : 0);
}

bool LMAnchorListViewController::isLoadMoreRow(int row, int n, bool isMoreData) {
    // With 10 anchors, rows 0 to 4 hold them and row 5 is the load-more row.
    return n % 2 == 0 && isMoreData && row == n / 2;
}

LMAnchorListViewController::BarStep LMAnchorListViewController::barStep(int y, double lastPosition, double overflow) {
    // A negative offset means the table is pulled past its top; that movement leaves the bar
    // alone.
    if (y < 0) return BarStep::None;
    // The step is strict: from a last position of 100, y = 125 does nothing and y = 126 hides the
    // bar, provided the overflow is above 65.
    if (y - lastPosition > kBarStep) return overflow > kBarMinOverflow ? BarStep::Hide : BarStep::None;
    // From 100, y = 74 shows the bar. The test against overflow keeps the spring back from beyond
    // the end of the content from counting as a scroll up.
    if (lastPosition - y > kBarStep) return y < overflow ? BarStep::Show : BarStep::None;
    return BarStep::None;
}

// --- Life cycle ----------------------------------------------------------------------------------------------

LMAnchorListViewController::LMAnchorListViewController() { listData_.reserve(kPageSize); }

LMAnchorListViewController::~LMAnchorListViewController() {
    // The scheduled calls capture this as a bare pointer, so they must be gone before the object
    // is.
    foundation::RunLoop::main().cancelAll(token_);
    if (tableView_) {
        // The table is shared and may outlive the screen, while its data source and delegate are
        // plain pointers to it.
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (refreshControl_) refreshControl_->removeTarget(nullptr, ui::kControlEventValueChanged);
}

void LMAnchorListViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    setView(root);
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(5, 5, 310, height - 5), ui::TableViewStyle::Plain);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    refreshControl_ = PullRefreshControl::attach(*tableView_);
    // The handler calls a virtual method, so a subclass's own refresh runs on a pull.
    refreshControl_->addTarget(
        this, [this](ui::Control&, const ui::Event*) { dropViewDidBeginRefreshing(); }, ui::kControlEventValueChanged);
}

void LMAnchorListViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    updateTitleForAppearance();
}

// With a room kept and no right button, neither branch runs and the title stays as it was.
void LMAnchorListViewController::updateTitleForAppearance() {
    if (!LMManagerSeam::roomSessionKept())
        updateTitleTextAligmentRight(true);
    else if (shouldShowRightButton())
        updateTitleTextAligmentRight(false);
}

void LMAnchorListViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    // Timers and page answers can still arrive after this, which is why the other methods test
    // tableView_ before using it.
    tableView_.reset();
}

// --- Title ---------------------------------------------------------------------------------------------------

void LMAnchorListViewController::updateTitleTextAligmentRight(bool alignmentRight) {
    setTitle(themeTitle());
    auto* nav = lmNavigationController();
    // The bar belongs to the whole navigation stack, so only the screen on top may change it; the
    // title above is set in either case.
    if (!nav || nav->topViewController() != this) return;
    nav->setUpTitlevButtonView(
        themeTitle(), "",
        [](ui::ViewController& top) {
            // The tap acts on the controller handed in instead of a captured this, so the button
            // holds no pointer to a screen that may be gone.
            if (auto* screen = dynamic_cast<LMAnchorListViewController*>(&top)) screen->searchViewControler();
        },
        alignmentRight);
}

void LMAnchorListViewController::updateDefautTitleText() { updateTitleTextAligmentRight(true); }

void LMAnchorListViewController::searchViewControler() {
    auto search = std::make_shared<LMSquareViewController>();
    if (!LMNavigationController::isIOS7()) search->setHidesBottomBarWhenPushed(true);
    search->setShouldShowTabBar(false);
    search->setShouldShowRightButton(true);
    search->setShouldShowBackItem(true);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->pushViewController(search, true);
}

// --- Pages ---------------------------------------------------------------------------------------------------

void LMAnchorListViewController::showTheme(const std::vector<std::shared_ptr<LMHotUserItem>>& cached) {
    if (!cached.empty()) {
        listData_ = cached;
        // The cache does not say whether more anchors exist, so more is assumed; if there are
        // none, the next page comes back empty and OnAnchorsList clears the flag.
        isMoreData_ = true;
        reloadTable();
        return;
    }
    askPage(0, kPageSize);
}

// index is an offset in anchors, not a page number. The web manager is shared, so the screen makes
// itself the delegate before it asks.
void LMAnchorListViewController::askPage(int index, int count) {
    listWeb().setDelegate(this);
    listWeb().getHotUserList(curHotThemeId_.value_or(""), index, count);
    watchRequest();
}

void LMAnchorListViewController::watchRequest() {
    // Cancelling first restarts the 20 seconds, so one timer runs and it belongs to the latest
    // request.
    foundation::RunLoop::main().cancel(token_, "pageGiveUp");
    foundation::RunLoop::main().schedule(token_, "pageGiveUp", kPageGiveUpSeconds, [this] { pageGaveUp(); });
}

void LMAnchorListViewController::pageGaveUp() {
    // Kept for a late answer: with isMoreLoding_ cleared below, anchors 10 to 19 would otherwise
    // replace the list instead of following 0 to 9.
    if (isMoreLoding_) moreGivenUp_ = true;
    isMoreLoding_ = false;
    if (refreshControl_) refreshControl_->endRefreshing();
    // The row shows "加载更多" again; it asks again when it is displayed again.
    if (tableView_)
        for (const auto& cell : tableView_->visibleCells())
            if (auto* more = dynamic_cast<LMMainMoreViewCell*>(cell.get())) more->loadingMore(false);
}

void LMAnchorListViewController::OnAnchorsList(const AnchorList& anchors, const std::string& themeId) {
    // A page of another theme (one still under way from an earlier screen) changes nothing.
    if (!curHotThemeId_ || themeId != *curHotThemeId_) {
        droppedPage(themeId);
        return;
    }
    // Cancelled only after the theme check, so another theme's page does not end the wait for this
    // one.
    foundation::RunLoop::main().cancel(token_, "pageGiveUp");
    // 10 or more anchors suggest another page, 9 end the list. This holds for a refresh too: one
    // that asked for 30 and got 12 still counts as having more.
    isMoreData_ = anchors.size() >= static_cast<size_t>(kPageSize);
    // An empty answer leaves the present anchors on screen, even after a refresh.
    if (!anchors.empty()) {
        if (isMoreLoding_ || moreGivenUp_) {
            listData_.insert(listData_.end(), anchors.begin(), anchors.end());
        } else {
            // Only a replacing answer is stored with the theme; appended pages stay in this
            // screen's list.
            listData_ = anchors;
            auto& themes = listWeb().hotUserDicTheme();
            if (const auto theme = themes.find(themeId); theme != themes.end() && theme->second)
                theme->second->setHotUserList(anchors);
        }
    }
    moreGivenUp_ = false;
    foundation::RunLoop::main().cancel(token_, "endRefreshing");
    foundation::RunLoop::main().schedule(token_, "endRefreshing", kRefreshEndDelay, [this] {
        if (refreshControl_) refreshControl_->endRefreshing();
    });
    // Cleared only here because the choice between appending and replacing reads it.
    isMoreLoding_ = false;
    reloadTable();
}

void LMAnchorListViewController::loadMore() {
    moreGivenUp_ = false;
    // With 20 anchors held, this asks for 10 starting at index 20.
    askPage(static_cast<int>(listData_.size()), kPageSize);
}

// Both flags are cleared so the answer replaces the list. A list of 30 asks for 30 and so keeps
// its length, one of 4 asks for 10.
void LMAnchorListViewController::dropViewDidBeginRefreshing() {
    isMoreLoding_ = false;
    moreGivenUp_ = false;
    // An empty list asks a whole page, so a first load that failed recovers.
    askPage(0, std::max(static_cast<int>(listData_.size()), kPageSize));
}

void LMAnchorListViewController::reloadTable() {
    if (tableView_) tableView_->reloadData();
}

// --- Anchors ---------------------------------------------------------------------------------------------------

void LMAnchorListViewController::squareHotUsersCellbuttonSelect(int index) {
    // The index counts anchors over the whole list, not rows; one outside the list is ignored.
    if (index < 0 || static_cast<size_t>(index) >= listData_.size()) return;
    LMHallRoomEntry::enterAnchorRoom(*this, listData_[static_cast<size_t>(index)]);
}

void LMAnchorListViewController::OnLoginRoomSucc() {
    LMHallRoomEntry::OnLoginRoomSucc(*this);
    updateTitleForAppearance();  // the room's button may have come back beside the title
}

void LMAnchorListViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
    updateTitleForAppearance();
}

void LMAnchorListViewController::OnLoginWithType(int code, int64_t, const std::optional<std::string>& failReason) {
    LMHallRoomEntry::OnAutoLoginAnswer(*this, code, failReason);
}

// --- Table -------------------------------------------------------------------------------------------------------

int LMAnchorListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section != anchorsSection()) return 1;
    return anchorRows(static_cast<int>(listData_.size()), isMoreData_);
}

double LMAnchorListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == anchorsSection() ? anchorRowHeight() : 95;
}

// Looks at the row and not at the section, so it fits the anchors' section alone.
std::shared_ptr<ui::TableViewCell> LMAnchorListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const int n = static_cast<int>(listData_.size());
    if (isLoadMoreRow(indexPath.row, n, isMoreData_)) {
        auto cell = std::dynamic_pointer_cast<LMMainMoreViewCell>(tableView.dequeueReusableCellWithIdentifier("CellIdentifier1"));
        const bool made = !cell;
        if (made) {
            cell = std::make_shared<LMMainMoreViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier1");
            cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            cell->setBackgroundColor(ui::Color::clearColor());
        }
        // Runs for new and reused cells alike; made lets the subclass do one-time setup.
        prepareMoreCell(*cell, made);
        return cell;
    }
    const std::string identifier = anchorCellIdentifier();
    auto cell = std::dynamic_pointer_cast<LMSquareHotUsersViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<LMSquareHotUsersViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->setDelegate(this);
    cell->startUpdate();
    // Row 2 starts at anchor 4. With 5 anchors the loop adds that one and stops at n, leaving the
    // second place without data.
    const int first = indexPath.row * 2;
    cell->setCurrentTag(first);
    for (int i = first; i < first + 2 && i < n; ++i) cell->addDataArray(listData_[static_cast<size_t>(i)]);
    cell->refresh();
    return cell;
}

// Displaying the load-more row is enough to start a fetch, without a tap. The flag is set before
// the delayed request, and cancelling the earlier call makes repeated displays within half a
// second ask once.
void LMAnchorListViewController::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    auto* more = dynamic_cast<LMMainMoreViewCell*>(&cell);
    if (!more || !isMoreData_) return;
    isMoreLoding_ = true;
    more->loadingMore(true);
    foundation::RunLoop::main().cancel(token_, "loadMore");
    foundation::RunLoop::main().schedule(token_, "loadMore", kLoadMoreDelay, [this] { loadMore(); });
}

// --- Navigation bar ---------------------------------------------------------------------------------------------

void LMAnchorListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != tableView_.get()) return;
    // Truncation goes toward zero, so -0.4 becomes 0 and is not taken for a pull past the top.
    const int y = static_cast<int>(std::trunc(scrollView.contentOffset().y));
    const double overflow = scrollView.contentSize().height - scrollView.frame().height();
    switch (barStep(y, lastPosition_, overflow)) {
    case BarStep::Hide:
        // Moves on even when the bar is already hidden, so turning back is measured from the
        // latest step: offsets 30, 60, then 34 show the bar, as 60 - 34 exceeds 25.
        lastPosition_ = y;
        if (isShowNavState_) hideNav();
        break;
    case BarStep::Show:
        lastPosition_ = y;
        if (!isShowNavState_) showNav();
        break;
    case BarStep::None: break;
    }
}

void LMAnchorListViewController::hideNav() {
    if (listNewerLayout() && tableView_) {
        const ui::Rect frame = tableView_->frame();
        // Moves the table's top from 5 to 25 and keeps its height; showNav moves it back under the
        // same condition.
        tableView_->setFrame(ui::Rect(5, 25, 310, frame.height()));
    }
    if (auto* nav = lmNavigationController()) nav->setNavigationBarHidden(true, barAnimates());
    isShowNavState_ = false;
    // viewWithTag can return the view it is called on, and hiding that would blank the whole
    // screen.
    if (ui::View* menu = view().viewWithTag(kCurveMenuTag); menu && menu != &view()) menu->setHidden(true);
}

void LMAnchorListViewController::showNav() {
    if (auto* nav = lmNavigationController()) nav->setNavigationBarHidden(false, barAnimates());
    if (listNewerLayout() && tableView_) {
        const ui::Rect frame = tableView_->frame();
        tableView_->setFrame(ui::Rect(5, 5, 310, frame.height()));
    }
    // Set even without a navigation controller, so the state follows the last call and not the bar
    // itself.
    isShowNavState_ = true;
    if (ui::View* menu = view().viewWithTag(kCurveMenuTag); menu && menu != &view()) menu->setHidden(false);
}
