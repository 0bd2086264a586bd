/*
 * Runs a ranking screen that requests a user list, turns it into table sections and fills reusable
 * cells with three-across photo tiles. initData makes this object the web client's delegate and
 * sends the request; the reply replaces arrayList_, and updatData derives arraySectionList_ from
 * it before reloading. The table callbacks read both lists, so they have to change together.
 * reloading_ marks a pull refresh from its trigger until the delayed doneLoadingTableViewData. A
 * tile's button tag carries its list index, and photoCellbuttonSelect takes such an index to open
 * a user's page.
 */
#include "showwall/LMRankShowPhotoViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/tools/LMShareViewController.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/LMShareSheetView.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/WebImageLoader.h"
#include "widgets/XXYCoverView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/ShareKit.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "showwall/LMRankShowBiddingViewController.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"

#include <any>
#include <cstdio>

namespace {

// User defaults key for the cover. photoCellbuttonSelect sets it to true on a photo tap, and
// updatData shows the cover for as long as it reads false.
constexpr const char* kCoverDefault = "customView2";
// Section 0 has its own height for each of its two rows; rows of the later sections share
// kRowHeight. The header height applies from section 1 on.
constexpr double kFirstRowHeight = 173;
constexpr double kSecondRowHeight = 121;
constexpr double kRowHeight = 81;
constexpr double kHeaderHeight = 19;

// The current key window drawn into a picture of its size.
ui::ImagePtr windowSnapshot() {
    ui::Window* window = ui::Window::keyWindow();
    // Without a key window there is nothing to draw; shareButtonClick then leaves the record's
    // picture unset.
    if (!window) return nullptr;
    ui::Canvas canvas(window->bounds().size);
    window->layer().renderInContext(canvas);
    return canvas.makeImage();
}

// Presents the share editor for a platform over the screen the sheet hands over.
void presentShare(const std::any& presenter, int shareType, const ui::ImagePtr& image, const std::string& text) {
    // The pointer form of any_cast yields null instead of throwing when the value has another
    // type. The match is exact: the any must hold a ui::ViewController*, as a pointer to a derived
    // class stored under its own type would not be found.
    auto* const* from = std::any_cast<ui::ViewController*>(&presenter);
    if (!from || !*from) return;
    auto share = std::make_shared<LMShareViewController>();
    share->setShareType(shareType);
    share->setShareImage(image);
    share->setShareText(text);
    auto navigation = std::make_shared<LMNavigationController>(share);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    (*from)->presentViewController(navigation, true);
}

}  // namespace

// Only capacity is set aside here. Both lists stay empty until the first reply, so the table
// starts with no sections.
LMRankShowPhotoViewController::LMRankShowPhotoViewController() {
    arrayList_.reserve(40);
    arraySectionList_.reserve(10);
}

LMRankShowPhotoViewController::~LMRankShowPhotoViewController() {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    // The web client has one delegate slot that another object may have taken since, so it is
    // cleared only if it still points here. Clearing it unconditionally would cut off the new
    // holder's replies.
    if (other.delegate() == this) other.setDelegate(nullptr);
    // The header and the table hold this screen as a plain delegate pointer, and shared ownership
    // may keep them alive longer than the screen, so the links are cut here.
    if (refreshHeaderView_) refreshHeaderView_->setDelegate(nullptr);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

// --- Section arithmetic -----------------------------------------------------------------------------------

std::vector<std::string> LMRankShowPhotoViewController::sectionListFor(size_t count) {
    // Element 0 is a placeholder that makes vector positions equal table section numbers. The row
    // count of section 0 comes from arrayList_ instead.
    std::vector<std::string> sections{"0"};
    // The first three users belong to section 0; the rest go three to a row, rounded up by the +2.
    // With 4 users that is (4 - 3 + 2) / 3 = 1 row, with 50 users 49 / 3 = 16. The test for fewer
    // than 4 also keeps the unsigned subtraction from wrapping.
    int rows = count < 4 ? 0 : static_cast<int>((count - 3 + 2) / 3);
    // Sections are filled in order until the rows run out. 16 rows give 4, then 8, then the
    // remaining 4, so the result is "0", "4", "8", "4". Rows beyond the total capacity of 33 are
    // dropped.
    for (int capacity : kSectionCapacity) {
        if (rows < capacity) {
            // When the rows end exactly at a section boundary no empty section is added: 15 users
            // make 4 rows and the result "0", "4".
            if (rows > 0) sections.push_back(std::to_string(rows));
            break;
        }
        sections.push_back(std::to_string(capacity));
        rows -= capacity;
    }
    return sections;
}

// Adds up the rows of the sections before this one, starting at 1 because section 0 holds the
// fixed first three places. With sections "0", "4", "8", the tile at section 2, row 1, k 2 has
// index 3 + 12 + 3 + 2 = 20. The result may lie past the end of the list in a partly filled last
// row, so callers must check it.
int LMRankShowPhotoViewController::photoIndex(const std::vector<std::string>& sections, int section, int row, int k) {
    int before = 0;
    for (int s = 1; s < section && static_cast<size_t>(s) < sections.size(); ++s)
        before += foundation::intValue(sections[static_cast<size_t>(s)]);
    return 3 + 3 * before + 3 * row + k;
}

// --- View -------------------------------------------------------------------------------------------------------

void LMRankShowPhotoViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, height)));
    // Built with the view, so the fan-out menu the base screen adds on load lies above them.
    const double width = view().bounds().width();

    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableViewStyle::Plain);
    tableView_->setTag(kTableTag);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);

    const double tableHeight = tableView_->bounds().height();
    // Placed at a negative y, directly above the table's content, so that it comes into sight only
    // when the table is pulled down past its top.
    refreshHeaderView_ = std::make_shared<LMRefreshTableHeaderView>(ui::Rect(0, -tableHeight, width, tableHeight));
    refreshHeaderView_->setDelegate(this);
    tableView_->addSubview(refreshHeaderView_);
    refreshHeaderView_->refreshLastUpdatedDate();

    // Starts hidden; showFooter moves it below the rows and reveals it once the list is long
    // enough.
    refreshFootView_ = std::make_shared<ui::View>(ui::Rect(0, tableView_->contentSize().height, 320, 650));
    refreshFootView_->setHidden(true);
    refreshFlootViewLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 320, 40));
    refreshFlootViewLabel_->setTextColor(ui::Color::grayColor());
    refreshFlootViewLabel_->setBackgroundColor(ui::Color::clearColor());
    refreshFlootViewLabel_->setFont(ui::Font::system(14));
    refreshFootView_->addSubview(refreshFlootViewLabel_);
    tableView_->addSubview(refreshFootView_);

    shareButton_ = std::make_shared<ui::Button>(ui::Rect(width - 30, 96, 30, 66));
    shareButton_->setImage(ui::Image::named("rankshow_photo_share.png"));
    shareButton_->addTarget(
        this, [this](ui::Control&, const ui::Event*) { shareButtonClick(); }, ui::kControlEventTouchUpInside);
    view().addSubview(shareButton_);
}

void LMRankShowPhotoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController())
        nav->setUpTitleView(LMLocalizedString("LMNewMediaViewControllerOther4", "秀舞台"));
    setTitle(LMLocalizedString("LMNewMediaViewControllerOther4", "秀舞台"));
    view().setBackgroundColor(ui::Color::blackColor());
    // Comes last because a reply works on the table and views built in loadView.
    initData();
}

bool LMRankShowPhotoViewController::loggedInMember() const {
    // Needs both the login state and a user item that is not a guest. A true result therefore
    // tells the caller that the current user item is not null, which OnGetSpaceUserRank relies on.
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return LMOMGWebClientManager::defaultWebClient().isLogin() && user && !user->isGuest();
}

void LMRankShowPhotoViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    // Evaluated on each appearance, so a login or logout made on another screen shows in the right
    // item and title on return.
    auto* nav = lmNavigationController();
    if (!nav) return;
    if (loggedInMember()) {
        nav->hideRightItem();
    } else {
        nav->setUpRightItem(LMLocalizedString("USER_LOGIN_TEXT", "登录"), "", [](ui::ViewController& top) {
            // The callback receives the top screen instead of capturing this one, and does nothing
            // if a screen of another class is on top.
            if (auto* screen = dynamic_cast<LMRankShowPhotoViewController*>(&top)) screen->loginButtonClick();
        });
    }
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (LMOMGWebClientManager::defaultWebClient().isLogin()) {
        if (user && user->isGuest()) {
            nav->setupDetailTitleView(LMLocalizedString("USER_IS_GEUST", "游客"));
        } else {
            // The title falls back in steps: the name, then the numeric ID if the name is missing
            // or empty, then an empty string if there is no user item.
            const std::string name = user ? user->name().value_or("") : "";
            nav->setupDetailTitleView(!name.empty() ? name : (user ? std::to_string(user->ID()) : std::string()));
        }
    } else {
        // Without a login the title reports the network state: loading if there is a connection,
        // otherwise no network.
        nav->setupDetailTitleView(LMUitily::defaultUitily().examineNetWorkStatus()
                                      ? LMLocalizedString("NETWORK_LOADING_NOW", "正在加载...")
                                      : LMLocalizedString("ERROR_NETWORK_NOT", "无网络"));
    }
}

void LMRankShowPhotoViewController::loginButtonClick() { LMViewUitily::defaultUitily().enterLoginViewWithType(0); }

// --- Requests and replies --------------------------------------------------------------------------------

void LMRankShowPhotoViewController::initData() {
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    auto& other = LMOtherWebClientManager::defaultWebClient();
    // The delegate is set before the request so that the reply comes to this screen, and it is set
    // again on each call because another screen may have taken the slot.
    other.setDelegate(this);
    other.getSpaceUserRank();
}

void LMRankShowPhotoViewController::scheduleRefreshEnd() {
    // The delayed call is registered under token_ and this name;
    // refreshTableHeaderDidTriggerRefresh cancels it with the same pair, so the two strings must
    // stay identical.
    foundation::RunLoop::main().schedule(token_, "doneLoadingTableViewData", kRefreshEndDelay,
                                         [this] { doneLoadingTableViewData(); });
}

void LMRankShowPhotoViewController::OnGetSpaceUserRank(const Users& list) {
    removeLoadViewWithTitleEXT();
    // Stored before updatData reloads the table, since fillCell puts this text into the first row.
    titleInfoString_ = LMOtherWebClientManager::defaultWebClient().currentString();
    arrayList_.assign(list.begin(), list.end());
    scheduleRefreshEnd();
    updatData();
    // The anchor question is asked only for a non-empty ranking and a real member, and its answer
    // arrives in OnGetUserIsAnchors. The 32-byte buffer is ample for a 64-bit decimal, which needs
    // at most 20 characters and a terminator.
    if (!arrayList_.empty() && loggedInMember()) {
        const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        char id[32];
        std::snprintf(id, sizeof id, "%lld", static_cast<long long>(user->ID()));
        LMOtherWebClientManager::defaultWebClient().getUserisAnchorsWithID(id);
    }
    showFooter();
}

void LMRankShowPhotoViewController::showFooter() {
    if (!refreshFootView_ || !tableView_) return;
    // The label quotes the 100th user, element 99, so this check also guards that access. A
    // refresh that returns a shorter list hides a footer shown before.
    if (arrayList_.size() < 100) {
        refreshFootView_->setHidden(true);
        return;
    }
    // The content height changes with the number of rows, so the position is taken anew on each
    // call; updatData runs before this.
    refreshFootView_->setFrame(ui::Rect(0, tableView_->contentSize().height, 320, 650));
    refreshFootView_->setBackgroundColor(ui::Color::whiteColor());
    refreshFootView_->setHidden(false);
    refreshFlootViewLabel_->setText(LMLocalizedString("SHOW_PHOTO_FLOOT_TEXT", "第100名用户使用玫瑰数量:") +
                                    arrayList_[99]->rose_amount);
    refreshFlootViewLabel_->setTextAlignment(ui::TextAlignment::Center);
}

void LMRankShowPhotoViewController::OnGetSpaceAllErrorCode(const std::string& /*code*/,
                                                           const std::string& errorMessage) {
    // The ranking stays as it was; the overlay and a refresh end as after a reply.
    removeLoadViewWithTitleEXT();
    // Only a pull refresh has a header to close; after a failed first load reloading_ is false and
    // nothing is scheduled.
    if (reloading_) scheduleRefreshEnd();
    addTipView(errorMessage);
}

void LMRankShowPhotoViewController::updatData() {
    // The sections are recomputed before the reload because the data source answers from them;
    // stale row counts would map tiles to the wrong users.
    arraySectionList_ = sectionListFor(arrayList_.size());
    if (tableView_) tableView_->reloadData();
    if (!foundation::UserDefaults::standard().boolForKey(kCoverDefault)) showCover();
}

void LMRankShowPhotoViewController::showCover() {
    // The tag lookup keeps a second cover from being stacked when another update arrives while the
    // first is still up.
    if (view().viewWithTag(kCoverTag) || !tableView_) return;
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    auto cover = std::make_shared<XXYCoverView>(ui::Rect(0, 0, 320, height));
    cover->setTag(kCoverTag);
    cover->setBackgroundColor(ui::Color::clearColor());
    std::vector<std::shared_ptr<ui::View>> through;
    // Finds the cell at section 0, row 0 among the visible ones and lets touches through to it, so
    // the cover can be dismissed by tapping the first photo.
    for (const auto& cell : tableView_->visibleCells()) {
        if (auto path = tableView_->indexPathForCell(*cell); path && *path == ui::IndexPath::forRow(0, 0))
            through.push_back(cell);
    }
    cover->setPassthroughViews(through);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, height));
    if (auto image = ui::Image::named("cover_image2.png")) picture->setImage(image->stretchable(0, 300));
    cover->addSubview(picture);
    cover->setStackingLevel(kOverlayLevel);
    view().addSubview(cover);
    // Keeps the first row in place under the cover picture. Removing the cover does not undo this;
    // photoCellbuttonSelect turns scrolling back on.
    tableView_->setScrollEnabled(false);
}

void LMRankShowPhotoViewController::removeCover() {
    if (ui::View* cover = view().viewWithTag(kCoverTag)) cover->removeFromSuperview();
}

void LMRankShowPhotoViewController::OnGetUserIsAnchors(const foundation::Json& reply) {
    // The question is repeated after each successful refresh, so an existing button is kept and
    // not added twice. A later negative reply does not remove it.
    if (!foundation::json::boolValue(reply, "result") || biddingButton_) return;
    const double width = view().bounds().width();
    const double height = view().bounds().height();
    // Sits in the bottom right corner: a view 320 wide puts its left edge at 260.
    biddingButton_ = std::make_shared<ui::Button>(ui::Rect(width - 60, height - 60, 60, 60));
    biddingButton_->setImage(ui::Image::named("ssrankCell_ClickButton.png"));
    biddingButton_->addTarget(
        this, [this](ui::Control&, const ui::Event*) { biddingButtonClick(); }, ui::kControlEventTouchUpInside);
    view().addSubview(biddingButton_);
}

void LMRankShowPhotoViewController::biddingButtonClick() {
    auto screen = makeBiddingViewController();
    // An override of makeBiddingViewController may return null, in which case the tap has no
    // effect.
    if (!screen) return;
    screen->setShouldShowTabBar(false);
    screen->setShouldShowBaseImageView(false);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

std::shared_ptr<LMBaseViewController> LMRankShowPhotoViewController::makeBiddingViewController() {
    return std::make_shared<LMRankShowBiddingViewController>();
}

void LMRankShowPhotoViewController::photoCellbuttonSelect(int index) {
    // These three steps precede the checks on purpose of order: the tap ends the cover and
    // restores scrolling even if the index is out of range or the user has no open space.
    removeCover();
    foundation::UserDefaults::standard().setBool(kCoverDefault, true);
    if (tableView_) tableView_->setScrollEnabled(true);
    // Guards the list access, for instance against an index from a tile filled before the list
    // became shorter.
    if (index < 0 || static_cast<size_t>(index) >= arrayList_.size()) return;
    const auto& user = arrayList_[static_cast<size_t>(index)];
    if (!user->isspace) {
        addTipView(LMLocalizedString("SHOW_PHOTO_ERROR_MESSAGE", "个人空间未开通"));
        return;
    }
    // The next screen gets its own item with four copied fields, so changes it makes there do not
    // reach the entry in arrayList_.
    auto item = std::make_shared<LMPhotoUserItem>();
    item->space_uid = user->space_uid;
    item->space_acatar = user->space_acatar;
    item->isspace = user->isspace;
    item->rose_amount = user->rose_amount;
    auto space = std::make_shared<LMRankShowPhotoInfoViewController>();
    space->setShouldShowTabBar(false);
    space->setShouldShowBaseImageView(false);
    space->setHidesBottomBarWhenPushed(true);
    space->setPhotoUserItem(item);
    if (auto* nav = navigationController()) nav->pushViewController(space, true);
}

void LMRankShowPhotoViewController::doneLoadingTableViewData() {
    // Cleared before the header is told, because refreshTableHeaderDataSourceIsLoading answers
    // with this flag.
    reloading_ = false;
    if (refreshHeaderView_ && tableView_) refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(*tableView_);
}

void LMRankShowPhotoViewController::refreshTableHeaderDidTriggerRefresh(LMRefreshTableHeaderView&) {
    // Returning before reloading_ is set leaves the screen idle, so a later pull can try again,
    // and the image cache is kept while nothing could be fetched.
    if (showNoNetworkView()) {
        addTipView(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"));
        return;
    }
    WebImageLoader::shared().clearDisk();
    WebImageLoader::shared().clearMemory();
    // The end still pending from an earlier answer must not end this refresh.
    foundation::RunLoop::main().cancel(token_, "doneLoadingTableViewData");
    // Set before the request so that a failure reply finds it true and schedules the end of the
    // refresh.
    reloading_ = true;
    LUMORA_LOG("加载刷新数据");
    initData();
}

// --- Share ------------------------------------------------------------------------------------------------------

void LMRankShowPhotoViewController::shareButtonClick() {
    const std::string text = LMStringCategory::currentAppLocatiString(kShareText);
    // Taken before the sheet is shown, so the picture holds the ranking and not the sheet.
    const ui::ImagePtr image = windowSnapshot();
    auto& kit = kits::ShareKit::shared();
    // The targets outlive the screen: they keep the share's text and picture, not the screen.
    const auto facebook = kit.registerTarget(
        foundation::Json(kFacebookTarget), "facebook", "facebook", "facebook",
        [image, text](const std::any& presenter) { presentShare(presenter, 1, image, text); });
    const auto twitter = kit.registerTarget(
        foundation::Json(kTwitterTarget), "twitter", "twitter", "twitter",
        [image, text](const std::any& presenter) { presentShare(presenter, 2, image, text); });
    // Registration can yield no target; the sheet is then not opened at all, as its list names
    // both targets.
    if (!facebook || !twitter) {
        LUMORA_LOG("you must set the snsName as a NSString not a NSNumber !");
        return;
    }
    kits::ShareKit::Record record;
    record.text = text;
    if (image) record.picture = image->pngData();
    record.wxMessageType = 2;
    LMShareSheetView::showKitSheet(*this, std::move(record),
                                   {kits::ShareKit::kQzone, kits::ShareKit::kChirplet, kits::ShareKit::kTencentWeibo,
                                    kits::ShareKit::kRenren, kits::ShareKit::kWechatSession,
                                    kits::ShareKit::kWechatTimeline, kFacebookTarget, kTwitterTarget});
}

// --- Table ------------------------------------------------------------------------------------------------------

int LMRankShowPhotoViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(arraySectionList_.size());
}

int LMRankShowPhotoViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Row 0 holds the first place and row 1 the second and third, so one user gives one row and
    // two or more give two.
    if (section == 0) return arrayList_.empty() ? 0 : (arrayList_.size() == 1 ? 1 : 2);
    if (section < 0 || static_cast<size_t>(section) >= arraySectionList_.size()) return 0;
    return foundation::intValue(arraySectionList_[static_cast<size_t>(section)]);
}

double LMRankShowPhotoViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) return indexPath.row == 0 ? kFirstRowHeight : kSecondRowHeight;
    return kRowHeight;
}

double LMRankShowPhotoViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? 0 : kHeaderHeight;
}

std::shared_ptr<ui::View> LMRankShowPhotoViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    // Section 0 has no header, and the upper bound keeps section - 1 inside the four entries of
    // kSectionPlaces. Section 1 reads entry 0 and names the first 15 places.
    if (section < 1 || section > 4) return nullptr;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(ui::Color::blackColor());
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 2, 320, 15));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::system(10));
    label->setText(LMStringCategory::currentAppLocatiString("前" + std::to_string(kSectionPlaces[section - 1]) + "名"));
    header->addSubview(label);
    return header;
}

std::shared_ptr<ui::TableViewCell> LMRankShowPhotoViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    char identifier[32];
    // The identifier contains the position, such as "2s3" for section 2, row 3, because a cell is
    // constructed for a given row and section. A shared identifier could hand a small-tile cell to
    // the first row.
    std::snprintf(identifier, sizeof identifier, "%ds%d", indexPath.section, indexPath.row);
    auto cell = std::dynamic_pointer_cast<LMRankShowPhotoCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<LMRankShowPhotoCell>(ui::TableViewCellStyle::Default, identifier, indexPath.row,
                                                     indexPath.section);
        cell->setDelegate(this);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // Runs for new and reused cells alike, since a reused one still shows the content of its last
    // use.
    fillCell(*cell, indexPath);
    return cell;
}

void LMRankShowPhotoViewController::fillTile(LMRankShowPhotoView& tile, size_t index, const std::string& size,
                                             const std::string& placeholder) {
    // The index is not checked here; callers must make sure it is below arrayList_.size().
    const auto& user = arrayList_[index];
    tile.userIdLabel().setText(user->space_nick);
    // If no URL can be formed for this size, an empty string is passed on along with the
    // placeholder image.
    const std::string url = LMStringCategory::photoStringBySizeString(user->space_acatar, size).value_or("");
    WebImageLoader::shared().setBackgroundImage(tile.photoButton(), url, ui::Image::named(placeholder));
    // The tag is the position in the whole ranking, not within the row, and must be renewed on
    // each fill because a cell can be reused after the list has changed.
    tile.photoButton().setTag(static_cast<int>(index));
}

void LMRankShowPhotoViewController::fillCell(LMRankShowPhotoCell& cell, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0 && indexPath.row == 0) {
        if (cell.titleInfo()) cell.titleInfo()->setText(titleInfoString_);
        if (!arrayList_.empty() && cell.photoView1()) fillTile(*cell.photoView1(), 0, "_240x180", "photo_cellone_bg.png");
        return;
    }
    if (indexPath.section == 0 && indexPath.row == 1) {
        if (arrayList_.size() >= 2 && cell.photoView21())
            fillTile(*cell.photoView21(), 1, "_240x180", "photo_cellone1_bg.png");
        if (arrayList_.size() >= 3 && cell.photoView22())
            fillTile(*cell.photoView22(), 2, "_240x180", "photo_cellone1_bg.png");
        return;
    }
    for (int k = 0; k < 3; ++k) {
        LMRankShowPhotoView* tile = cell.smallPhotoView(k);
        if (!tile) continue;
        const int index = photoIndex(arraySectionList_, indexPath.section, indexPath.row, k);
        // Hides the unused places of a partly filled last row. With 5 users, section 1, row 0
        // covers indexes 3, 4 and 5, and the third tile is hidden.
        if (index < 0 || static_cast<size_t>(index) >= arrayList_.size()) {
            tile->setHidden(true);
            continue;
        }
        // A reused cell may have had this tile hidden for a shorter list, so it has to be shown
        // again explicitly.
        tile->setHidden(false);
        fillTile(*tile, static_cast<size_t>(index), "_120x90", "photo_cellone2_bg.png");
    }
}

void LMRankShowPhotoViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (refreshHeaderView_) refreshHeaderView_->refreshScrollViewDidScroll(scrollView);
}

void LMRankShowPhotoViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    // Without a network the release is not passed to the header, so letting go of a pulled table
    // starts no refresh from here.
    if (showNoNetworkView()) return;
    if (refreshHeaderView_) refreshHeaderView_->refreshScrollViewDidEndDragging(scrollView);
}
