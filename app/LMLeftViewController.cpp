/*
 * Builds the side menu from a header, which holds either a visitor view or a member view, and a
 * table of themes followed by fixed rows. Loading the view prepares both header views, and
 * updateHeadViewData attaches the one that fits the login state each time the menu appears or
 * account answers arrive. Choosing a row creates a screen and hands it to the container through
 * giveRoot. The remembered row, currentIndexPath_, ties this together: choosing the same row again
 * only closes the menu, and it is cleared when the screen shown does not come from a row.
 */
#include "app/LMLeftViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "account/settings/LMSettingsViewController.h"
#include "account/login/LMSweepQRViewController.h"
#include "widgets/DeviceIdentity.h"
#include "screenbase/LMHotUserThemeOrder.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMMainViewController.h"
#include "hall/LMTopViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "showwall/ShiftSubviewsForStatusBar.h"

#include <algorithm>

namespace {

// Selects between two layouts: the root view starts at y 0 or at y 20. The table height in
// loadView and the status-bar shift in viewDidLoad use the same test and have to agree with it.
bool newerLayout() { return DeviceIdentity::foundationVersionNumber() > 993; }

const ui::Color kHeaderTextColour = ui::Color::rgb255(244, 147, 97);

// Wraps the screen in a new navigation controller each time, so the earlier stack is not reused.
// Without a menu container nothing happens and the screen is released.
void giveRoot(std::shared_ptr<LMBaseViewController> screen) {
    if (SlideFrameController* container = LMViewUitily::defaultUitily().menuController())
        container->setRootController(std::make_shared<LMNavigationController>(std::move(screen)), true);
}

}  // namespace

LMLeftViewController::LMLeftViewController() {
    // The menu starts with the first theme as the current row; viewDidLoad marks it in the table
    // once there are themes.
    currentIndexPath_ = ui::IndexPath::forRow(0, 0);
    // The handler captures a bare this, so the registration must not outlive the object. The
    // destructor removes it first.
    foundation::NotificationCenter::defaultCenter().addObserver(
        observers_, "updateCellSelectState", nullptr,
        [this](const foundation::Notification&) { updateCellSelectState(); });
}

LMLeftViewController::~LMLeftViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
    // The table is shared and may outlive the menu if someone else holds it, so its pointers back
    // to this object are cleared here.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    // The tap recognizer also points back to this object as its delegate, so it gets the same
    // treatment as the table.
    if (headloginView_)
        for (const auto& recognizer : headloginView_->gestureRecognizers()) recognizer->setDelegate(nullptr);
}

void LMLeftViewController::loadView() {
    // Worked example with a screen 568 high: the root is 548 high in both layouts. In the newer
    // one the header starts at 0 and the table runs from 60 to 548; in the older one the header
    // starts at 20 and the table runs from 80 to 568. The table is 488 high either way.
    const double height = ui::Screen::mainScreen().bounds().height();
    auto root = std::make_shared<ui::View>(newerLayout() ? ui::Rect(0, 0, kWidth, height - 20)
                                                         : ui::Rect(0, 20, kWidth, height - 20));
    const ui::Rect frame = root->frame();
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    background->setImage(ui::Image::named("leftViewController_bg.png"));
    root->addSubview(background);
    headView_ = std::make_shared<ui::View>(ui::Rect(0, frame.y(), frame.width(), kHeaderHeight));
    headView_->setBackgroundColor(ui::Color::clearColor());
    // The root must be set before the two header builders run, because both take their width from
    // view().bounds().
    setView(root);
    // These calls only prepare the two header views. Neither is attached to headView_ until
    // updateHeadViewData chooses one.
    addHeadunLoginView();
    addHeadLoginView();
    root->addSubview(headView_);
    const double top = headView_->frame().maxY();
    const double bottom = frame.height() + (newerLayout() ? 0 : 20);
    tableView_ =
        std::make_shared<ui::TableView>(ui::Rect(0, top, frame.width(), bottom - top), ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    root->addSubview(tableView_);
}

void LMLeftViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (newerLayout()) ShiftSubviewsForStatusBar(view());
    takeThemes();
    // With no themes the first section has no rows, so selecting row 0 there would point at
    // nothing. The current path may also have been cleared already.
    if (!roomThemeDic_.empty() && currentIndexPath_) {
        tableView_->reloadData();
        tableView_->selectRowAtIndexPath(currentIndexPath_, true, ui::TableViewScrollPosition::Top);
    }
}

void LMLeftViewController::viewWillAppear(bool) {
    // Only the header: the appearance steps of the base classes are not for the menu.
    updateBlanceData();
    // Shows the header at once with the data at hand; the answer to the value request made just
    // before rebuilds it through OnOMGUserValueOfUserLevel.
    updateHeadViewData();
}

void LMLeftViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    // Only the table is let go here, so code that can run later, such as updateCellSelectState,
    // checks it for null. The header views are kept, and loadView uses them again.
    tableView_.reset();
}

// Replaces the whole map with the web manager's current one. The lookups below call this first, so
// asking for a theme can also change the number of rows the table reports next.
void LMLeftViewController::takeThemes() { roomThemeDic_ = LMWebClientManager::defaultWebClient().hotUserDicTheme(); }

std::vector<std::string> LMLeftViewController::roomThemeIDList() {
    takeThemes();
    return LMHotUserThemeOrder::roomThemeIDList(roomThemeDic_);
}

std::shared_ptr<LMHotUserThemeItem> LMLeftViewController::roomThemeItemWithIndex(int index) {
    takeThemes();
    return LMHotUserThemeOrder::roomThemeItemWithIndex(roomThemeDic_, index);
}

// --- Header ------------------------------------------------------------------------------------------

void LMLeftViewController::updateBlanceData() {
    // The menu becomes the delegate before asking, so that the answer finds it in place. This
    // takes the slot from the screen that held it, which is why accountRelay exists to pass
    // answers on.
    LMManagerSeam::setAccountDelegate(this);
    LMManagerSeam::GetUserValue();
}

void LMLeftViewController::updateHeadViewData() {
    if (!headView_) return;
    // Both views are taken off before one is added, so the header never shows the two on top of
    // each other, whatever it held before.
    if (headunLoginView_) headunLoginView_->removeFromSuperview();
    if (headloginView_) headloginView_->removeFromSuperview();
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // A guest session counts as a visitor: with isLogin true and a guest user, the login button is
    // shown. If the manager reports a login but there is no user item yet, the member view is
    // chosen.
    const bool loggedIn = LMManagerSeam::isLogin() && !(user && user->isGuest());
    if (loggedIn && headloginView_)
        headView_->addSubview(headloginView_);
    else if (headunLoginView_)
        headView_->addSubview(headunLoginView_);
}

void LMLeftViewController::addHeadunLoginView() {
    if (headloginView_) headloginView_->removeFromSuperview();
    // Nothing in the visitor view depends on the user, so it is built once and kept, unlike the
    // member view, whose contents are made again on each call.
    if (headunLoginView_) return;
    const double width = view().bounds().width();
    headunLoginView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, kHeaderHeight));
    background->setImage(ui::Image::named("left_head_image_bg.png"));
    headunLoginView_->addSubview(background);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 40, 40));
    picture->setImage(ui::Image::named("user_defaut_image.png"));
    picture->setBackgroundColor(ui::Color::clearColor());
    picture->layer().setCornerRadius(15);
    picture->setClipsToBounds(true);
    headunLoginView_->addSubview(picture);
    // The picture ends at x 50, so the button starts at 70.
    auto button = std::make_shared<ui::Button>(ui::Rect(picture->frame().maxX() + 20, 10, 80, 40));
    button->setTitle(LMLocalizedString("USER_LOGIN_TEXT", "登录") + "/" +
                     LMLocalizedString("USER_REGISTER_TEXT", "注册"));
    button->setTitleColor(ui::Color::whiteColor());
    button->titleLabel().setFont(ui::Font::boldSystem(16));
    button->setBackgroundColor(ui::Color::clearColor());
    // The button belongs to a view this controller holds, so a strong capture would form a cycle
    // and keep both alive. The weak pointer needs a shared owner to exist already, so this cannot
    // be called from the constructor.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    button->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMLeftViewController>(weakSelf.lock())) me->loginAction();
        },
        ui::kControlEventTouchUpInside);
    headunLoginView_->addSubview(button);
}

double LMLeftViewController::nameLabelWidth(const std::optional<std::string>& name) {
    if (!name) return 20;
    // Measured in the same bold 14 font that addHeadLoginView gives the name label; change both
    // together or names get cut. A name 60 points wide gets 80, while names of 100 and of 300
    // points both get 120, which keeps a long name from pushing the level icon further right.
    const double width = ui::Font::boldSystem(14).sizeOf(*name, ui::Size{1000, 35}).width;
    return width <= 100 ? width + 20 : 120;
}

std::optional<std::string> LMLeftViewController::levelImageName(int vipLevel, int peerLevel) {
    // The peer level wins over the vip level. Vip 3 with peer 0 gives Icon_vip3.png, vip 0 with
    // peer 0 gives no picture, and peer 2 gives Icon_peer2.png whatever the vip level is. Vip 130
    // with peer 0 passes both tests and gives Purple_show_star3.png, counting from 127.
    if (vipLevel <= 127 && peerLevel <= 0) {
        if (vipLevel == 0) return std::nullopt;
        return "Icon_vip" + std::to_string(vipLevel) + ".png";
    }
    if (peerLevel > 0) return "Icon_peer" + std::to_string(peerLevel) + ".png";
    return "Purple_show_star" + std::to_string(vipLevel - 127) + ".png";
}

void LMLeftViewController::addHeadLoginView() {
    if (headunLoginView_) headunLoginView_->removeFromSuperview();
    const double width = view().bounds().width();
    // The outer view and its tap recognizer are made once and kept. Adding a recognizer on each
    // rebuild would make one tap fire several times.
    if (!headloginView_) {
        headloginView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
        headloginView_->setBackgroundColor(ui::Color::clearColor());
        std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
            if (auto me = std::dynamic_pointer_cast<LMLeftViewController>(weakSelf.lock())) me->tapheadloginView(r);
        });
        tap->numberOfTapsRequired = 1;
        tap->numberOfTouchesRequired = 1;
        tap->setCancelsTouchesInView(false);
        // The delegate hook gestureRecognizerShouldReceiveTouch keeps this tap from also taking
        // presses on the recharge button inside the same view.
        tap->setDelegate(this);
        headloginView_->addGestureRecognizer(tap);
    }
    // The subviews are copied first, because removing a view changes the list that would otherwise
    // be walked.
    std::vector<std::shared_ptr<ui::View>> old(headloginView_->subviews().begin(), headloginView_->subviews().end());
    for (auto& sub : old) sub->removeFromSuperview();
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();

    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, kHeaderHeight));
    background->setImage(ui::Image::named("left_head_image_bg.png"));
    headloginView_->addSubview(background);
    auto frame = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 42, 42));
    frame->setImage(ui::Image::named("left_head_image_head_bg.png"));
    headloginView_->addSubview(frame);
    auto picture = std::make_shared<LMImageView>(ui::Rect(11, 11, 40, 40));
    picture->setBackgroundColor(ui::Color::clearColor());
    picture->layer().setCornerRadius(15);
    picture->setClipsToBounds(true);
    // Set before the user's own picture is requested, so the header still has a picture when there
    // is no user item.
    picture->setImage(ui::Image::named("user_defaut_image.png"));
    headloginView_->addSubview(picture);
    if (user) picture->setImageViewWithPath(user->photoUrl(), user->phoneNum() < 32000 ? 1 : 2);

    const std::optional<std::string> name = user ? user->name() : std::nullopt;
    // The frame picture ends at x 52, so the name and the balance below it both start at 65.
    auto nameLabel = std::make_shared<ui::Label>(ui::Rect(frame->frame().maxX() + 13, 16, nameLabelWidth(name), 20));
    nameLabel->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    nameLabel->setFont(ui::Font::boldSystem(14));
    nameLabel->setBackgroundColor(ui::Color::clearColor());
    nameLabel->setTextColor(kHeaderTextColour);
    nameLabel->setText(name.value_or(""));
    headloginView_->addSubview(nameLabel);

    auto balance = std::make_shared<ui::Label>(ui::Rect(frame->frame().maxX() + 13, 36, 150, 20));
    balance->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    balance->setFont(ui::Font::system(14));
    balance->setBackgroundColor(ui::Color::clearColor());
    balance->setTextColor(kHeaderTextColour);
    // Without a user item the balance reads 0 rather than being left out.
    balance->setText(LMLocalizedString("LMTopViewCell4", "Zu") + "：" + std::to_string(user ? user->userBalance() : 0));
    headloginView_->addSubview(balance);

    // The icon follows the name: a label 80 wide starting at 65 ends at 145, so the icon stands at
    // 150. It stays empty when levelImageName finds no picture.
    auto level = std::make_shared<ui::ImageView>(ui::Rect(nameLabel->frame().maxX() + 5, 10, 20, 20));
    level->setBackgroundColor(ui::Color::clearColor());
    if (user)
        if (auto picture = levelImageName(user->vipLevel(), user->peerLevel()))
            level->setImage(ui::Image::named(*picture));
    headloginView_->addSubview(level);

    auto recharge = std::make_shared<ui::Button>(ui::Rect(203, 14, 45, 23));
    recharge->titleLabel().setFont(ui::Font::system(12));
    recharge->setTitle(LMLocalizedString("LMMyPurseViewController1", "充值"));
    recharge->setTitleColor(ui::Color::rgb255(98, 176, 240));
    recharge->setBackgroundColor(ui::Color::clearColor());
    recharge->setBackgroundImage(LMImageCategory::imageWithName("left_recharge"));
    recharge->setBackgroundImage(LMImageCategory::imageWithName("left_recharge_select"), ui::kControlStateSelected);
    recharge->setContentEdgeInsets(ui::EdgeInsets{0, 8, 0, 0});
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    recharge->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMLeftViewController>(weakSelf.lock())) me->rechargeAction();
        },
        ui::kControlEventTouchUpInside);
    headloginView_->addSubview(recharge);
}

// --- The account manager's answers --------------------------------------------------------------------

LMOMGWebClientDelegate* LMLeftViewController::accountRelay() const {
    // The menu passes answers on only while it is the container's left or right controller.
    // Otherwise the result is null and nothing is relayed.
    SlideFrameController* container = LMViewUitily::defaultUitily().menuController();
    if (!container || (container->leftViewController().get() != this && container->rightViewController().get() != this))
        return nullptr;
    // The visible screen need not be an account delegate, in which case the cast gives null. The
    // comparison casts this to the same base, and returning null for the menu itself keeps an
    // answer from being relayed back here without end.
    auto* screen = dynamic_cast<LMOMGWebClientDelegate*>(container->visibleScreen());
    return screen == static_cast<const LMOMGWebClientDelegate*>(this) ? nullptr : screen;
}

bool LMLeftViewController::implements(Selector selector) const {
    // Adds the value answer to those the base class reports, matching the override below.
    return selector == Selector::OnOMGUserValueOfUserLevel || LMHallBaseViewController::implements(selector);
}

void LMLeftViewController::OnOMGUserValueOfUserLevel(int64_t userId) {
    // addHeadLoginView takes the visitor view off the header, so updateHeadViewData must follow to
    // attach the right view; alone, the first call could leave a visitor with an empty header. The
    // base call comes last and still runs.
    addHeadLoginView();
    updateHeadViewData();
    LMHallBaseViewController::OnOMGUserValueOfUserLevel(userId);
}

void LMLeftViewController::OnUserInfo(int64_t userId) {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Information about other users does not touch the header, and before the view is loaded there
    // is nothing to rebuild. The base class gets the answer in either case.
    if (user && user->ID() == userId && headloginView_) {
        addHeadLoginView();
        updateHeadViewData();
    }
    LMHallBaseViewController::OnUserInfo(userId);
}

void LMLeftViewController::OnStoreRoom(int64_t roomId, int type, bool isSuc) {
    // The base handler is not called, so when no screen is covered the answer ends here.
    if (LMOMGWebClientDelegate* covered = accountRelay()) covered->OnStoreRoom(roomId, type, isSuc);
}

// --- Actions -----------------------------------------------------------------------------------------

void LMLeftViewController::loginAction() { LMViewUitily::defaultUitily().enterLoginViewWithType(0); }

void LMLeftViewController::registerAction() { LMViewUitily::defaultUitily().enterRegisterViewPush(false); }

void LMLeftViewController::rechargeAction() { LMViewUitily::defaultUitily().enterRechargeViewPush(false); }

void LMLeftViewController::tapheadloginView(ui::GestureRecognizer&) {
    // The home screen opened below belongs to no table row, so the current row is cleared;
    // choosing that row afterwards then opens its screen again instead of just closing the menu.
    updateCellSelectState();
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    foundation::RunLoop::main().schedule(requests_, "actionHomeViewController", 0.5, [weakSelf] {
        if (auto me = std::dynamic_pointer_cast<LMLeftViewController>(weakSelf.lock())) me->actionHomeViewController();
    });
}

void LMLeftViewController::actionHomeViewController() {
    // Two taps within the delay queue two calls under the same token. The first to run drops the
    // other, so only one home screen is made.
    foundation::RunLoop::main().cancelAll(requests_);
    auto home = std::make_shared<LMUserHomeViewController>();
    home->setShouldShowCurveMenu(true);
    home->setShouldShowBackItem(false);
    home->setShouldSpansRoot(true);
    giveRoot(home);
}

void LMLeftViewController::updateCellSelectState() {
    // Deselecting needs the old path, so the reset comes last. The table may be missing after
    // viewDidUnload, but the path is cleared all the same.
    if (tableView_ && currentIndexPath_) tableView_->deselectRowAtIndexPath(*currentIndexPath_, true);
    if (tableView_) tableView_->reloadData();
    currentIndexPath_.reset();
}

// --- Table ---------------------------------------------------------------------------------------------------

int LMLeftViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // The first section counts the themes held now. The second has kOtherRows rows, a number that
    // must match both the kRows texts and the cases in tableViewDidSelectRowAtIndexPath.
    if (section == 0) return static_cast<int>(roomThemeDic_.size());
    return section == 1 ? kOtherRows : 0;
}

std::shared_ptr<ui::TableViewCell> LMLeftViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    // A new cell is made for each request, so the label added below never lands on top of one from
    // an earlier use.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(ui::Color::clearColor());
    auto selected = std::make_shared<ui::ImageView>(ui::Image::named("left_cell_Section_bg.png"));
    cell->setSelectedBackgroundView(selected);
    // With the menu 275 wide this gives (275 - 45) / 2 = 115 for the text.
    const double width = (view().bounds().width() - 45) / 2;
    auto label = std::make_shared<ui::Label>(ui::Rect(45, indexPath.section == 0 ? 9 : 12, width, 20));
    label->setFont(ui::Font::boldSystem(14));
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Left);
    if (indexPath.section == 0) {
        // A theme that is no longer found, or one without a name, gives a row with no text.
        if (auto theme = roomThemeItemWithIndex(indexPath.row)) label->setText(theme->hotUserThemeName.value_or(""));
    } else {
        // The order here is the order of the switch in tableViewDidSelectRowAtIndexPath: entry 2,
        // for instance, opens the feedback screen. Moving an entry means moving its case too.
        static const std::pair<const char*, const char*> kRows[] = {
            {"LMTopViewController7", "排行榜"},        {"LMRecommentAppListViewController1", "应用推荐"},
            {"LMSettingsViewController8", "意见反馈"}, {"LMSettingsViewController", "我的设置"},
            {"LMSquareViewController8", "扫描二维码"},
        };
        if (indexPath.row >= 0 && indexPath.row < kOtherRows)
            label->setText(LMLocalizedString(kRows[indexPath.row].first, kRows[indexPath.row].second));
    }
    cell->contentView().addSubview(label);
    return cell;
}

std::shared_ptr<ui::View> LMLeftViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section != 0 && section != 1) return nullptr;
    const double width = view().bounds().width();
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, kRowHeight));
    // The background is set only if the pattern image could be loaded.
    if (auto pattern = ui::Image::named("left_section_bg.png")) header->setBackgroundColor(ui::Color::pattern(pattern));
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(0, 2.5, 40, 40));
    // The section number is part of the image name, giving left_section_icon0 and
    // left_section_icon1.
    icon->setImage(LMImageCategory::imageWithName("left_section_icon" + std::to_string(section)));
    header->addSubview(icon);
    auto label = std::make_shared<ui::Label>(ui::Rect(icon->frame().maxX() + 1, 7, width, 30));
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::boldSystem(14));
    label->setText(section == 0 ? LMLocalizedString("LEFT_SEATION_TEXT1", "主播")
                                : LMLocalizedString("LEFT_SEATION_TEXT2", "其他"));
    header->addSubview(label);
    return header;
}

void LMLeftViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The screen for this row is already at the root, so the menu just closes and the screen keeps
    // its state.
    if (currentIndexPath_ && *currentIndexPath_ == indexPath) {
        if (SlideFrameController* container = LMViewUitily::defaultUitily().menuController())
            container->showRootController(true);
        return;
    }
    // Recorded before the screen is built; the guest branch of the scanner row has to undo it.
    currentIndexPath_ = indexPath;
    std::shared_ptr<LMBaseViewController> screen;
    if (indexPath.section == 0) {
        std::shared_ptr<LMHallBaseViewController> hall;
        if (indexPath.row == 0) {
            auto home = std::make_shared<LMMainViewController>();
            // The home screen gets the first theme's id if there is one, and otherwise keeps its
            // own starting value.
            if (auto first = roomThemeItemWithIndex(0)) home->setCurHotThemeId(first->hotUserThemeId);
            hall = home;
        } else {
            auto list = std::make_shared<LMMainDetailViewController>();
            list->setHotUserThemeItem(roomThemeItemWithIndex(indexPath.row));
            hall = list;
        }
        hall->setShouldShowCurveMenu(true);
        hall->setShouldShowBackItem(false);
        hall->setShouldShowRightButton(true);
        hall->setShouldSpansRoot(true);
        screen = hall;
    } else {
        switch (indexPath.row) {
            case 0: {
                auto top = std::make_shared<LMTopViewController>();
                top->setShouldShowCurveMenu(true);
                top->setShouldShowBackItem(false);
                top->setShouldShowRightButton(true);
                top->setShouldShowRoomBanner(true);
                top->setShouldSpansRoot(true);
                screen = top;
                break;
            }
            case 1: {
                auto apps = std::make_shared<LMRecommentAppListViewController>();
                apps->setShouldShowCurveMenu(true);
                apps->setShouldShowBackItem(false);
                apps->setShouldSpansRoot(true);
                screen = apps;
                break;
            }
            case 2: {
                auto feedback = std::make_shared<LMFeedBackViewController>();
                feedback->setShouldSpansRoot(false);
                feedback->setShouldShowBackItem(false);
                screen = feedback;
                break;
            }
            case 3: {
                auto settings = std::make_shared<LMSettingsViewController>();
                settings->setShouldShowCurveMenu(false);
                settings->setShouldShowBackItem(false);
                settings->setShouldSpansRoot(true);
                screen = settings;
                break;
            }
            case 4: {
                auto user = LMWebClientManager::defaultWebClient().currentUserItem();
                // A guest is asked to log in and the root stays as it was. The selection is
                // cleared first, so a later tap on this row is handled as a new choice, not as the
                // current row.
                if (user && user->isGuest()) {
                    updateCellSelectState();
                    LMViewUitily::defaultUitily().tipUserLoginAlert();
                    return;
                }
                auto qr = std::make_shared<LMSweepQRViewController>();
                qr->setShouldShowCurveMenu(true);
                qr->setShouldShowBackItem(false);
                qr->setShouldSpansRoot(true);
                screen = qr;
                break;
            }
            // Leaving here means that a screen exists whenever the code after the switch is
            // reached.
            default: return;
        }
    }
    // The feedback row, for example, is logged as "menu choice 1.2".
    LMShellEvents::post("menu choice " + std::to_string(indexPath.section) + "." + std::to_string(indexPath.row));
    giveRoot(screen);
}

bool LMLeftViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) {
    // Touches that start on a button are refused, so pressing recharge does not also open the
    // user's home screen. Touches on other views, or on none, are accepted.
    return dynamic_cast<ui::Button*>(touch.view()) == nullptr;
}
