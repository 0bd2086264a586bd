/*
 * Fills a table of two sections, the banner cell and the first theme's anchors, from what the web
 * manager holds. The first page comes by one of two paths: viewDidLoad shows the stored list when
 * themes are known, and otherwise asks for the themes, whose arrival in OnAnchorsThemeList asks
 * for the page. The banner is drawn by creatBannerUI, first in loadView and again when the
 * activities asked for by viewWillAppear come in. A failed user information request is repeated by
 * a timer. Notifications and timer both hang on observers_.
 */
#include "hall/LMMainViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "screenbase/LMHotUserThemeOrder.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"

namespace {

LMWebClientManager& homeWeb() { return LMWebClientManager::defaultWebClient(); }

}  // namespace

// Both callbacks keep a bare this, so they must not outlive the screen; the destructor removes
// them by the same token. The theme id stays empty until viewDidLoad or OnAnchorsThemeList finds a
// first theme.
LMMainViewController::LMMainViewController() {
    setCurHotThemeId(std::string());
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(observers_, "alertLogin", nullptr, [this](const foundation::Notification&) { alertLogin(); });
    center.addObserver(observers_, "updateNavTitleView", nullptr,
                       [this](const foundation::Notification&) { updateDefautTitleText(); });
}

LMMainViewController::~LMMainViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
    // Drops a pending GetCurrentUserInfo retry too, which would otherwise still send its request
    // after the screen is gone.
    foundation::RunLoop::main().cancelAll(observers_);
}

std::vector<std::string> LMMainViewController::roomThemeIDList() const {
    return LMHotUserThemeOrder::roomThemeIDList(homeWeb().hotUserDicTheme());
}

std::shared_ptr<LMHotUserThemeItem> LMMainViewController::roomThemeItemWithIndex(int index) const {
    return LMHotUserThemeOrder::roomThemeItemWithIndex(homeWeb().hotUserDicTheme(), index);
}

std::string LMMainViewController::themeTitle() const {
    auto first = roomThemeItemWithIndex(0);
    return first ? first->hotUserThemeName.value_or("") : std::string();
}

// --- Life cycle ----------------------------------------------------------------------------------------------

void LMMainViewController::loadView() {
    LMAnchorListViewController::loadView();
    creatBannerUI();
}

void LMMainViewController::viewDidLoad() {
    LMAnchorListViewController::viewDidLoad();
    setShouldShowRoomBanner(true);
    auto first = roomThemeItemWithIndex(0);
    setCurHotThemeId(first ? first->hotUserThemeId : std::nullopt);
    // With themes already held the screen draws at once from the first theme's stored list and
    // skips the start-up requests further down. A theme without a list, or no first theme, shows
    // as an empty page.
    if (!homeWeb().hotUserDicTheme().empty()) {
        updateTitleTextAligmentRight(true);
        showTheme(first ? first->hotUserList().value_or(std::vector<std::shared_ptr<LMHotUserItem>>{})
                        : std::vector<std::shared_ptr<LMHotUserItem>>{});
        return;
    }
    // The first home screen after launch starts the work with the servers.
    if (LMUitily::defaultUitily().examineNetWorkStatus()) {
        // The delegate is set before the login starts, so that an answer finds this screen. Only
        // the login depends on the network check; the four requests after it go out either way.
        LMManagerSeam::setAccountDelegate(this);
        LMViewUitily::defaultUitily().loginWithSaveUser();
    }
    homeWeb().getLumoraVersionIsCheckNetWork(false);
    homeWeb().moveIllegalWordKqw();
    homeWeb().getIllegalWordKQW();
    homeWeb().getHotUserThemeList();
}

void LMMainViewController::viewWillAppear(bool animated) {
    // Goes straight to LMHallBaseViewController, so a viewWillAppear of LMAnchorListViewController
    // is not run from here.
    LMHallBaseViewController::viewWillAppear(animated);
    homeWeb().getActivityList();
    updateTitleForAppearance();
}

// --- Themes and pages ------------------------------------------------------------------------------------------

void LMMainViewController::OnAnchorsThemeList(const std::vector<std::shared_ptr<LMHotUserThemeItem>>& themes) {
    if (themes.empty()) return;
    // The argument only tells whether themes came. The first one is looked up in the web manager's
    // dictionary, as in viewDidLoad, so both agree on which theme is first.
    auto first = roomThemeItemWithIndex(0);
    setCurHotThemeId(first ? first->hotUserThemeId : std::nullopt);
    askPage(0, kPageSize);
    updateTitleTextAligmentRight(true);
}

void LMMainViewController::dropViewDidBeginRefreshing() {
    // Without themes there is no page to refresh, so the theme list is asked for again and the
    // page follows through OnAnchorsThemeList.
    if (homeWeb().hotUserDicTheme().empty()) {
        homeWeb().getHotUserThemeList();
        watchRequest();
        return;
    }
    LMAnchorListViewController::dropViewDidBeginRefreshing();
}

void LMMainViewController::droppedPage(const std::string&) { LUMORA_LOG(""); }

void LMMainViewController::prepareMoreCell(LMMainMoreViewCell& cell, bool made) {
    if (!made) return;
    auto background = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    background->setBackgroundColor(ui::Color::clearColor());
    cell.setBackgroundView(background);
    cell.loadingMore(isMoreData());
}

std::shared_ptr<ui::TableViewCell> LMMainViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                        const ui::IndexPath& indexPath) {
    if (indexPath.section == anchorsSection())
        return LMAnchorListViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    auto cell = tableView.dequeueReusableCellWithIdentifier("CellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->setBackgroundColor(ui::Color::clearColor());
    // The screen has one banner view. When the table hands out a different cell the banner moves
    // into it; when it already sits there, nothing is added.
    if (xxyBannerView_ && xxyBannerView_->superview() != &cell->contentView()) cell->contentView().addSubview(xxyBannerView_);
    return cell;
}

// --- Banner --------------------------------------------------------------------------------------------------

std::vector<foundation::Json> LMMainViewController::updateBannerData(const foundation::Json& activities) {
    std::vector<foundation::Json> shown;
    if (!activities.is_array()) return shown;
    for (const foundation::Json& activity : activities) {
        const foundation::Json* pic = foundation::json::member(activity, "pic");
        if (pic == nullptr || pic->is_null()) continue;
        if (foundation::json::stringValue(*pic).empty()) continue;
        shown.push_back(activity);
    }
    return shown;
}

void LMMainViewController::creatBannerUI() {
    const std::vector<foundation::Json> shown = updateBannerData(homeWeb().activityList());
    // The view is built once and kept; later calls only swap its slides. With no activity to show,
    // the earlier slides stay, or at first the placeholder alone.
    if (!xxyBannerView_) {
        xxyBannerView_ = std::make_shared<XXYBannerView>(ui::Rect(0, 0, 310, 90));
        xxyBannerView_->setCurrentViewController(std::dynamic_pointer_cast<ui::ViewController>(weak_from_this().lock()));
        xxyBannerView_->setBackgroundColor(ui::Color::clearColor());
        auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 310, 90));
        background->setImage(ui::Image::named(XXYBannerView::kPlaceholder));
        xxyBannerView_->insertSubview(background, 0);
    }
    if (!shown.empty()) {
        xxyBannerView_->slideImages() = shown;
        xxyBannerView_->CreatUI();
    }
    reloadTable();
}

void LMMainViewController::OnActivityList(bool) { creatBannerUI(); }

// --- Account ---------------------------------------------------------------------------------------------------

// The information is in: a retry still pending would ask again for nothing, and by then
// maybe for another account.
void LMMainViewController::OnUserInfo(int64_t) {
    userInfoRetries_ = 0;
    foundation::RunLoop::main().cancel(observers_, "GetCurrentUserInfo");
}

void LMMainViewController::OnUserInfoFail(int64_t) {
    if (auto* nav = lmNavigationController()) nav->setupDetailTitleView("");
    if (userInfoRetries_ >= kUserInfoRetries) return;
    // The delay doubles with the count: 2 * 1, 2 * 2 and 2 * 4 give 2, 4 and 8. A fourth failure
    // in a row finds the count at 3 and schedules nothing; OnUserInfo sets it back to 0.
    const double delay = kUserInfoFirstRetry * (1 << userInfoRetries_);
    ++userInfoRetries_;
    foundation::RunLoop::main().cancel(observers_, "GetCurrentUserInfo");
    foundation::RunLoop::main().schedule(observers_, "GetCurrentUserInfo", delay,
                                         [] { LMOMGWebClientManager::defaultWebClient().GetCurrentUserInfo(); });
}

void LMMainViewController::alertLogin() {
    auto user = homeWeb().currentUserItem();
    if (user && user->isGuest() && !foundation::UserDefaults::standard().boolForKey("isLogin"))
        LMViewUitily::defaultUitily().tipUserLoginAlert();
}
