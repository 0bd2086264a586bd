/*
 * Shows followed users page by page and opens a user's space when the row is tapped. The first
 * load, the header's refresh and the footer's load-more all go out through requestPage(), and the
 * answer arrives in OnGetSpaceUserFollow() or OnGetSpaceAllErrorCode(). isMoreData_ is set before
 * a request and decides whether its answer is appended or replaces the list. followerArray_ feeds
 * the table, and its size is the offset of the next page. Header and footer close by delayed calls
 * kept in timers_ under the keys "header" and "footer".
 */
#include "showwall/LMRankShowFollowerViewController.h"

#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/WebImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "showwall/LMRankShowDetailsSupport.h"
#include "showwall/LMRankShowFollowerCell.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"

using showwall_details::other;

LMRankShowFollowerViewController::LMRankShowFollowerViewController() { followerArray_.reserve(10); }

LMRankShowFollowerViewController::~LMRankShowFollowerViewController() {
    // Another screen may have become the delegate since; clearing it unasked would cut that screen
    // off from its answers.
    if (other().delegate() == this) other().setDelegate(nullptr);
    // The table exists only once loadView() has run, and it may be held elsewhere after this
    // screen is gone, so it must not keep pointers to it.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMRankShowFollowerViewController::loadView() {
    LMHallBaseViewController::loadView();
    view().setFrame(ui::Rect(0, 0, 320, ui::Screen::mainScreen().bounds().height() - 64));
    view().setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    const double W = view().bounds().width();
    const double H = view().bounds().height();
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, W, H), ui::TableViewStyle::Plain);
    tableView_->setTag(kTableTag);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);
    // Needs the finished table, to which it keeps a reference. The designated initialisers must
    // follow the order in which Owner declares its fields.
    refresh_ = std::make_unique<showwall_details::RefreshControls>(
        *tableView_, showwall_details::RefreshControls::Owner{
                         .refresh = [this] { reloadTableViewDataSource(); },
                         .loadMore = [this] { reloadTableViewDataSource1(); },
                         .refreshing = [this] { return reloading_; },
                         .loadingMore = [this] { return reloading1_; },
                         .noNetwork = [this] { return showNoNetworkView(); }});
}

void LMRankShowFollowerViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    const std::string title = LMLocalizedString("LMRankShowFollowerViewControlle1", "关注的人");
    setTitle(title);
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(title);
    requestPage(0, kPageSize);
}

// index counts users, not pages: with 20 held, the next page starts at 20. The delegate is set for
// each request because other screens use the same manager.
void LMRankShowFollowerViewController::requestPage(int index, int count) {
    other().setDelegate(this);
    other().getSpaceUserFollows(spaceId, index, count);
}

void LMRankShowFollowerViewController::reloadTableViewDataSource() {
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    // Emptying both caches makes the refresh load the avatars anew instead of showing stored ones.
    WebImageLoader::shared().clearDisk();
    WebImageLoader::shared().clearMemory();
    // The end still pending from an earlier answer must not end this refresh.
    foundation::RunLoop::main().cancel(timers_, "header");
    reloading_ = true;
    isMoreData_ = false;
    // Asks for as many users as are held, so a list of 30 does not shrink to 10 on refresh.
    requestPage(0, showwall_details::refreshCount(followerArray_.size(), kPageSize));
}

void LMRankShowFollowerViewController::reloadTableViewDataSource1() {
    if (showNoNetworkView())
        return addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
    // As for the header: an end still pending would clear reloading1_ while the new request is
    // running.
    foundation::RunLoop::main().cancel(timers_, "footer");
    reloading1_ = true;
    isMoreData_ = true;
    requestPage(static_cast<int>(followerArray_.size()), kPageSize);
}

void LMRankShowFollowerViewController::doneLoadingTableViewData() {
    // Cleared first, so a header that asks for the loading state while it closes hears false.
    reloading_ = false;
    refresh_->headerDone();
}
void LMRankShowFollowerViewController::doneLoadingTableViewData1() {
    reloading1_ = false;
    refresh_->footerDone();
}

// With 10 held, an appended answer of 7 makes 17, while a refresh puts its answer in place of the
// old list. The matching header or footer is closed only after kLoadingEndDelay.
void LMRankShowFollowerViewController::OnGetSpaceUserFollow(const Users& follows) {
    if (isMoreData_) {
        followerArray_.insert(followerArray_.end(), follows.begin(), follows.end());
        foundation::RunLoop::main().schedule(timers_, "footer", kLoadingEndDelay, [this] { doneLoadingTableViewData1(); });
    } else {
        followerArray_ = follows;
        foundation::RunLoop::main().schedule(timers_, "header", kLoadingEndDelay, [this] { doneLoadingTableViewData(); });
    }
    // Reset once used, so the next answer replaces the list unless a load-more sets it again.
    isMoreData_ = false;
    tableView_->reloadData();
    // Comes after reloadData(), because the footer is placed by the content height. With exactly
    // 20 users both pages are full and the footer stays; the third request brings none and hides
    // it.
    refresh_->pageArrived(follows.size() >= static_cast<size_t>(kPageSize));
}

// The callback does not say which request failed, so both ends run, at once and without the delay.
// The users already held stay listed.
void LMRankShowFollowerViewController::OnGetSpaceAllErrorCode(const std::string&, const std::string& errorMessage) {
    isMoreData_ = false;
    doneLoadingTableViewData();
    doneLoadingTableViewData1();
    addTipView(errorMessage);
}

int LMRankShowFollowerViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(followerArray_.size());
}

std::shared_ptr<ui::TableViewCell> LMRankShowFollowerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LMRankShowFollowerCell>(
        table.dequeueReusableCellWithIdentifier(LMRankShowFollowerCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<LMRankShowFollowerCell>(ui::TableViewCellStyle::Default,
                                                        LMRankShowFollowerCell::kReuseIdentifier);
    // A row outside the list still gets a cell rather than null.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(followerArray_.size())) return cell;
    const auto& user = *followerArray_[indexPath.row];
    WebImageLoader::shared().setImage(*cell->photoImageView(), user.space_acatar,
                                      LMImageCategory::imageWithName("photo_cellone2_bg"));
    cell->nameLabel()->setText(user.space_nick);
    cell->userIdLabel()->setText(LMLocalizedString("SPACE_USER_ID_TEXT", "用户ID:") + user.space_uid);
    // The empty text is set on purpose: a reused cell would otherwise keep the previous user's
    // room.
    cell->roomLabel()->setText(user.space_rid.empty() ? std::string()
                                                      : LMLocalizedString("SPACE_USER_ROOMID_TEXT", "房间ID:") +
                                                            user.space_rid);
    return cell;
}

void LMRankShowFollowerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath& indexPath) {
    rowTapped(indexPath.row);
}

void LMRankShowFollowerViewController::rowTapped(int row) {
    if (row < 0 || row >= static_cast<int>(followerArray_.size())) return;
    // Deselects before the space check, so the highlight also goes when only the tip is shown.
    tableView_->deselectRowAtIndexPath(ui::IndexPath::forRow(row, 0), true);
    const auto& user = followerArray_[row];
    if (!user->isspace) return addTipView(LMLocalizedString("SHOW_PHOTO_ERROR_MESSAGE", "个人空间未开通"));
    // The space screen keeps its own copy of the user: the list's item stays as it is.
    auto space = std::make_shared<LMRankShowPhotoInfoViewController>();
    // Set up before the push, so the new screen has its user before it is shown.
    space->setShouldShowTabBar(false);
    space->setShouldShowBaseImageView(false);
    space->setPhotoUserItem(user);
    if (auto* nav = navigationController()) nav->pushViewController(space, true);
}

// The table's delegate is set in loadView() before refresh_ exists, so this and the next two
// handlers check for null.
void LMRankShowFollowerViewController::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
    if (refresh_) refresh_->willBeginDecelerating(scrollView);
}

void LMRankShowFollowerViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (refresh_) refresh_->didScroll(scrollView);
}

// The flag for a following deceleration is ignored; RefreshControls judges the release by network
// state and offset.
void LMRankShowFollowerViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (refresh_) refresh_->didEndDragging(scrollView);
}
