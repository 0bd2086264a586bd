/*
 * Runs the screen of one person's space: a clear row over a background picture, a row of counters,
 * and a tabbed feed of photos, dynamics or visitors. viewDidLoad builds the views, makes the
 * screen the shared web client's delegate and asks for the header and the first photos. Replies
 * fill photoUserItem_ and the header; the table callbacks read their rows from the three arrays.
 * The item must hold its space_uid before the view loads or updateDataWithUI runs, since requests
 * and reply checks use it. Scrolling moves the picture and feeds the load-more footer.
 */
#include "showwall/LMRankShowPhotoInfoViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/WebImageLoader.h"
#include "widgets/XXYPhotoAnimation.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "showwall/LMRankShowCommentsViewController.h"
#include "showwall/LMRankShowFollowerViewController.h"
#include "showwall/LMRankShowGivingViewController.h"
#include "showwall/LMRankShowReviewViewController.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double kMainRowHeight = 125;
constexpr double kHeaderRowHeight = 63;
// The tab control inside this header is 39 high, so 10 points below it stay clear.
constexpr double kTabsHeight = 49;

// Reads one field of the reply's "msg" object. Without a "msg" the result is an empty string, so
// callers need no check of their own before showing or comparing it.
std::string msgText(const foundation::Json& reply, std::string_view key) {
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    return msg ? foundation::json::stringValue(*msg, key) : std::string();
}

bool succeeded(const foundation::Json& reply) {
    return foundation::json::stringValue(reply, "code") == LMOtherWebClientManager::kSuccessCode;
}

// The refusal's text: "msg" in the chosen script.
std::string refusalText(const foundation::Json& reply) {
    // Here "msg" is itself the text, while a successful reply carries an object there that msgText
    // reads by key. Call succeeded() first to know which of the two shapes to expect.
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    return msg ? LMNSNULLCategory::currentAppLocatiString(*msg) : std::string();
}

}  // namespace

LMRankShowPhotoInfoViewController::LMRankShowPhotoInfoViewController() {
    photoArray_.reserve(10);
    personalArray_.reserve(10);
    lastUserArray_.reserve(10);
    // The item exists from the start, and setPhotoUserItem also replaces a null with an empty
    // item, so the rest of the class uses photoUserItem_ without a null check.
    photoUserItem_ = std::make_shared<LMPhotoUserItem>();
}

LMRankShowPhotoInfoViewController::~LMRankShowPhotoInfoViewController() {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    // The client is shared and holds one delegate. Another screen may have taken that place since,
    // so it is cleared only while it still points here; clearing it blindly would cut the other
    // screen off from its replies.
    if (other.delegate() == this) other.setDelegate(nullptr);
    if (segmentedView_ && segmentedView_->delegate() == this) segmentedView_->setDelegate(nullptr);
    if (refreshFootView_) refreshFootView_->setDelegate(nullptr);
    if (tableView_) {
        // The views are held by shared pointers and could live on after the screen, so their plain
        // pointers back to it are cleared.
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    // Asking isViewLoaded() first keeps the destructor from calling for a view on a screen that
    // was never shown.
    if (isViewLoaded()) {
        if (auto* popover = dynamic_cast<XXYPoPoverView*>(view().viewWithTag(kPopoverTag))) popover->setDelegate(nullptr);
    }
}

void LMRankShowPhotoInfoViewController::setPhotoUserItem(const std::shared_ptr<LMPhotoUserItem>& item) {
    // A copy: replies and visitor taps change this screen's item only.
    photoUserItem_ = std::make_shared<LMPhotoUserItem>(item ? *item : LMPhotoUserItem());
}

std::string LMRankShowPhotoInfoViewController::me() const {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Room enough for any 64-bit number: 19 digits, a sign and the terminator. With nobody signed
    // in the result is "0".
    char id[32];
    std::snprintf(id, sizeof id, "%lld", static_cast<long long>(user ? user->ID() : 0));
    return id;
}

bool LMRankShowPhotoInfoViewController::isGuest() const {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Having no current user counts as being a guest, so the guest checks also cover the
    // signed-out state.
    return !user || user->isGuest();
}

// Compares text, not numbers: space_uid has to be written in plain decimal as me() writes it, and
// "0123" would not match "123".
bool LMRankShowPhotoInfoViewController::isOwnSpace() const { return me() == photoUserItem_->space_uid; }

// Maps the table's offset to the picture's. Upward scrolling moves both alike; a pull down to 125
// moves the picture at half speed, and beyond that at full speed again. The pieces meet: -50 gives
// -25, -124.5 gives floor(-62.25) = -63, -125 gives -125 + 62 = -63, and -200 gives -138. Changing
// one of the constants alone makes the picture jump at the joint.
double LMRankShowPhotoInfoViewController::parallaxOffset(double y) {
    if (y >= 0) return y;
    if (y <= -125) return y + 62;
    return std::floor(y * 0.5);
}

int LMRankShowPhotoInfoViewController::pageSize(int tab) {
    // Tabs other than 0 and 1 get the visitors' page size.
    return tab == 0 ? kPhotoPage : tab == 1 ? kDynamicPage : kVisitorPage;
}

// Turns a count of entries into table rows, rounding up so that a part-filled last row is counted.
// Seven photos give (7 + 2) / 3 = 3 rows, seven visitors (7 + 5) / 6 = 2, and no entries give 0.
// Dynamics take a row each.
int LMRankShowPhotoInfoViewController::feedRows(int tab, size_t count) {
    const int n = static_cast<int>(count);
    switch (tab) {
    case 0: return (n + 2) / 3;
    case 1: return n;
    case 2: return (n + LMRankShowPhotoInfo3Cell::kPerRow - 1) / LMRankShowPhotoInfo3Cell::kPerRow;
    default: return 0;
    }
}

// --- View -------------------------------------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, height)));
}

void LMRankShowPhotoInfoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    view().setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect bounds = view().bounds();

    imageScroller_ = std::make_shared<ui::ScrollView>(bounds);
    imageScroller_->setShowsHorizontalScrollIndicator(false);
    imageScroller_->setShowsVerticalScrollIndicator(false);
    // The picture starts 63 points above the visible area, a reserve that comes into sight when
    // the table is pulled down. At rest its lower edge is at 187, just inside the 188 points of
    // the first two rows, the second of which covers it with white.
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, -63, bounds.width(), 250));
    imageView_->setImage(ui::Image::named("show_info_cellbg.jpg"));
    imageScroller_->addSubview(imageView_);
    view().addSubview(imageScroller_);

    tableView_ = std::make_shared<ui::TableView>(bounds, ui::TableViewStyle::Plain);
    // The table lies over the picture, which shows through only because the table's background and
    // that of the first row are clear.
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view().addSubview(tableView_);

    refreshFootView_ = std::make_shared<LMLoadMoreTableFooterView>(ui::Rect(0, 0, 320, 650));
    refreshFootView_->setDelegate(this);
    // The footer stays hidden for now, and the scroll callbacks pass nothing to a hidden footer,
    // so no further page can be asked for before the first has come.
    refreshFootView_->setHidden(true);
    refreshFootView_->statusLabel().setTextColor(ui::Color::rgb255(253, 240, 220));
    refreshFootView_->statusLabel().setFont(ui::Font::system(14));
    tableView_->addSubview(refreshFootView_);

    // Must come before the requests below: the header reply writes to these labels and buttons
    // without checking that they exist.
    buildHeader();
    if (auto* nav = lmNavigationController()) {
        // The action works on the controller it is handed and captures no pointer to this screen.
        // If that controller is of another type, the cast fails and the tap does nothing.
        nav->setUpRightItem("", "nav_rightButton.png", [](ui::ViewController& top) {
            if (auto* screen = dynamic_cast<LMRankShowPhotoInfoViewController*>(&top)) screen->moreButtonClick();
        });
    }
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    auto& other = LMOtherWebClientManager::defaultWebClient();
    // Set before the requests go out, so that their replies and errors are delivered here.
    other.setDelegate(this);
    other.getSpaceUserInfo(photoUserItem_->space_uid);
    other.getSpaceUserPhoto(photoUserItem_->space_uid, 0, kPhotoPage);
}

void LMRankShowPhotoInfoViewController::buildHeader() {
    const double width = view().bounds().width();
    mainCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "MainCell");
    mainCell_->setBackgroundColor(ui::Color::clearColor());
    // The avatar reaches from 45 to 130 in a row 125 high, so clipping would cut off its lowest 5
    // points.
    mainCell_->contentView().setClipsToBounds(false);
    mainCell_->setClipsToBounds(false);
    mainCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    headPhotoImageView_ = std::make_shared<ui::Button>(ui::Rect(210, 45, 85, 85));
    // Half of the 85-point side, rounded down, which makes the square button round. The clipping
    // on the next line is what cuts the image to that shape.
    headPhotoImageView_->layer().setCornerRadius(42);
    headPhotoImageView_->setClipsToBounds(true);
    headPhotoImageView_->layer().setBorderWidth(2);
    headPhotoImageView_->layer().setBorderColor(ui::Color::whiteColor());
    headPhotoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    headPhotoImageView_->addTarget(
        this, [this](ui::Control&, const ui::Event*) { headPhotoClick(); }, ui::kControlEventTouchUpInside);
    useTypeButton_ = std::make_shared<ui::Button>(ui::Rect(15, 60, 34, 15));
    headPhotoImageView_->addSubview(useTypeButton_);
    mainCell_->contentView().addSubview(headPhotoImageView_);

    headerCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "section2");
    headerCell_->setBackgroundColor(ui::Color::clearColor());
    // The id plate at y -58 and the signature at y -83 hang above this row, over the lower part of
    // the first one. With clipping on, neither would be seen.
    headerCell_->setClipsToBounds(false);
    headerCell_->contentView().setClipsToBounds(false);
    headerCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    HeaderView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kHeaderRowHeight));
    HeaderView_->setBackgroundColor(ui::Color::whiteColor());
    auto plate = std::make_shared<ui::ImageView>(ui::Rect(0, -58, 115, 38));
    plate->setImage(ui::Image::named("userbgimageView.png"));
    // Makes one line of the id plate. The lines are 20 high but only 16 apart, so they overlap by
    // 4 points and need the clear background; the second ends at 18 + 20 = 38, the plate's height.
    auto idLine = [](double y) {
        auto label = std::make_shared<ui::Label>(ui::Rect(5, y, 120, 20));
        label->setTextColor(ui::Color::whiteColor());
        label->setFont(ui::Font::system(10));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Left);
        return label;
    };
    photoUserIDLabel_ = idLine(2);
    photoRoomIDLabel_ = idLine(18);
    plate->addSubview(photoUserIDLabel_);
    plate->addSubview(photoRoomIDLabel_);
    HeaderView_->addSubview(plate);
    // Lined up with the id lines below it (5 in from the plate): at x 0 it ran into the screen's edge.
    photoContentLabel_ = std::make_shared<ui::Label>(ui::Rect(5, -83, 150, 20));
    photoContentLabel_->setTextColor(ui::Color::whiteColor());
    photoContentLabel_->setFont(ui::Font::system(10));
    photoContentLabel_->setBackgroundColor(ui::Color::clearColor());
    photoContentLabel_->setTextAlignment(ui::TextAlignment::Left);
    HeaderView_->addSubview(photoContentLabel_);

    showInfoView_ = std::make_shared<LMRankShowInfoAView>(ui::Rect(21, 0, 85, 63));
    showInfoView_->buttonClick().setImage(ui::Image::named("show_info_flows.png"));
    showInfoView_->buttonClick().addTarget(
        this, [this](ui::Control&, const ui::Event*) { followButtonClick(); }, ui::kControlEventTouchUpInside);
    HeaderView_->addSubview(showInfoView_);
    roseButton_ = std::make_shared<ui::Button>(ui::Rect((width - 46) / 2, 8, 46, 46));
    roseButton_->setImage(ui::Image::named("show_info_flower.png"));
    roseButton_->addTarget(
        this, [this](ui::Control&, const ui::Event*) { roseButtonClick(); }, ui::kControlEventTouchUpInside);
    HeaderView_->addSubview(roseButton_);
    // 106 is the view's width of 85 plus the 21 points that the follow counter keeps from the left
    // edge, so the two counters stand at equal distances from the sides.
    showInfoView1_ = std::make_shared<LMRankShowInfoAView>(ui::Rect(width - 106, 0, 85, 63));
    showInfoView1_->buttonClick().setImage(ui::Image::named("show_info_like.png"));
    showInfoView1_->buttonClick().addTarget(
        this, [this](ui::Control&, const ui::Event*) { likeButtonClick(); }, ui::kControlEventTouchUpInside);
    HeaderView_->addSubview(showInfoView1_);
    headerCell_->contentView().addSubview(HeaderView_);

    segmentedHeader_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kTabsHeight));
    segmentedHeader_->setBackgroundColor(ui::Color::clearColor());
    segmentedView_ = std::make_shared<LMCustomSegmentedView>(
        ui::Rect(0, 0, 320, 39),
        std::vector<std::string>{LMLocalizedString("LMRankShowPhotoInfoViewControlle1", "TA的照片"),
                                 LMLocalizedString("LMRankShowPhotoInfoViewControlle2", "人个动态"),
                                 LMLocalizedString("LMRankShowPhotoInfoViewControlle3", "最近访客")},
        3);
    segmentedView_->setDelegate(this);
    segmentedHeader_->addSubview(segmentedView_);
}

// Fits the scroller, table and picture to the view's present bounds, which may differ from those
// at load time. The closing call works out the picture's offset again from where the table stands.
void LMRankShowPhotoInfoViewController::layoutBackground() {
    imageScroller_->setFrame(view().bounds());
    tableView_->setFrame(view().bounds());
    imageView_->setFrame(ui::Rect(0, -63, imageScroller_->bounds().width(), 250));
    imageScroller_->setContentSize(ui::Size{imageScroller_->bounds().width(), view().bounds().height()});
    scrollViewDidScroll(*tableView_);
}

void LMRankShowPhotoInfoViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    if (!tableView_) return;
    layoutBackground();
    // A detail screen may have changed an entry's counters.
    if (currentSegmentIndex_ == 1 && !personalArray_.empty()) tableView_->reloadData();
}

// --- Header reply, follow, like ----------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::OnGetSpaceUserInfo(const foundation::Json& reply) {
    // Done before the checks, so that a reply which is then ignored still takes the loading cover
    // away.
    removeLoadViewWithTitleEXT();
    // The screen may have moved on to a visitor's space while this reply was under way. Its
    // numbers would then land under the wrong person, so a reply with another "sid", or with none,
    // is dropped.
    if (msgText(reply, "sid") != photoUserItem_->space_uid) return;
    const foundation::Json* msg = foundation::json::member(reply, "msg");
    if (!msg || !msg->is_object()) return;
    LMPhotoUserItem& item = *photoUserItem_;
    const foundation::Json* nick = foundation::json::member(*msg, "nick");
    item.space_nick = nick ? LMNSNULLCategory::currentAppLocatiString(*nick) : std::string();
    item.space_signature = LMStringCategory::currentAppLocatiString(msgText(reply, "signature"));
    item.space_acatar = msgText(reply, "avatar");
    item.isfollow = foundation::json::boolValue(*msg, "isfollow");
    item.space_fans = msgText(reply, "fans");
    item.isPraised = foundation::json::boolValue(*msg, "ispraised");
    item.isspace = foundation::json::boolValue(*msg, "isspace");
    item.space_pnum = msgText(reply, "pnum");
    item.space_rid = msgText(reply, "rid");
    item.space_user_type = foundation::json::intValue(*msg, "utype");

    if (auto* nav = lmNavigationController()) nav->setUpTitleView(item.space_nick);
    setTitle(item.space_nick);
    photoContentLabel_->setText(item.space_signature);
    WebImageLoader::shared().setBackgroundImage(*headPhotoImageView_, item.space_acatar,
                                                ui::Image::named("photo_cellone1_bg.png"));
    showFollowState();
    turnFollowIcon(item.isfollow ? kFollowedAngle : kNotFollowedAngle);
    // A like cannot be taken back here, so the button is off for a space already liked. The follow
    // button stays on, since its tap also undoes a follow.
    showInfoView1_->buttonClick().setEnabled(!item.isPraised);
    showInfoView1_->infoLabel().setText(LMLocalizedString("SPACE_USER_LIKE_TEXT", "喜欢"));
    showInfoView_->numLabel().setText(item.space_fans);
    showInfoView1_->numLabel().setText(item.space_pnum);
    photoUserIDLabel_->setText(LMLocalizedString("SPACE_USER_ID_TEXT", "用户ID:") + item.space_uid);
    photoRoomIDLabel_->setText(LMLocalizedString("SPACE_USER_ROOMID_TEXT", "房间ID:") + item.space_rid);
    // The type number picks the image: type 2 gives "show_info_type2". The 14 letters, at most 11
    // characters of an int and the terminator fit in the 32 bytes.
    char badge[32];
    std::snprintf(badge, sizeof badge, "show_info_type%d", item.space_user_type);
    useTypeButton_->setImage(ui::Image::named(badge));
}

void LMRankShowPhotoInfoViewController::showFollowState() {
    showInfoView_->infoLabel().setText(photoUserItem_->isfollow
                                           ? LMLocalizedString("SPACE_USER_FLOWER_TEXT2", "已关注")
                                           : LMLocalizedString("SPACE_USER_FLOWER_TEXT1", "关注TA"));
}

// Turns the icon to a fixed angle, not by an amount, so repeated replies with the same state leave
// it where it is. The icon is a plain pointer into showInfoView_, which owns it; the weak pointer
// tells whether that view still exists when the block runs.
void LMRankShowPhotoInfoViewController::turnFollowIcon(double degrees) {
    ui::Button* icon = &showInfoView_->buttonClick();
    std::weak_ptr<ui::View> alive = showInfoView_;
    ui::View::animate(kFollowTurnSeconds, 0, ui::kAnimationCurveLinear, [icon, alive, degrees] {
        if (alive.lock()) icon->setTransform(ui::AffineTransform::rotation(degrees * std::numbers::pi / 180));
    });
}

void LMRankShowPhotoInfoViewController::followButtonClick() {
    if (isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    if (isOwnSpace()) return addTipView(LMLocalizedString("SPACE_USERINFO_ERROR_MESSAGE", "不能对自己进行操作"));
    // Off until the answer comes, so that quick taps cannot send a follow and its undoing side by
    // side. followResult turns it on again, and so does a transport error.
    showInfoView_->buttonClick().setEnabled(false);
    followInFlight_ = true;
    // The answer to a follow is handed over without its request, so the space it was meant for is
    // remembered here for followResult to compare.
    followedSpace_ = photoUserItem_->space_uid;
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.setDelegate(this);
    // The flag still holds the state before the tap and decides the direction. It changes only
    // when the server has agreed, so a refusal needs no rollback.
    if (photoUserItem_->isfollow)
        other.getSpaceUserDel(me(), photoUserItem_->space_uid);
    else
        other.getSpaceUserCreate(me(), photoUserItem_->space_uid);
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserGreateResults(const foundation::Json& reply) {
    followResult(reply, true);
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserDelResults(const foundation::Json& reply) {
    followResult(reply, false);
}

void LMRankShowPhotoInfoViewController::followResult(const foundation::Json& reply, bool followed) {
    removeLoadViewWithTitleEXT();
    // The flag and the button are put right before the check for another space: the button is the
    // same one whichever space is shown, and would stay off if a late answer returned first.
    followInFlight_ = false;
    showInfoView_->buttonClick().setEnabled(true);
    // The answer for a space left for a visitor's: its numbers are not this space's.
    if (followedSpace_ != photoUserItem_->space_uid) return;
    if (!succeeded(reply)) return addTipView(refusalText(reply));
    turnFollowIcon(followed ? kFollowedAngle : kNotFollowedAngle);
    photoUserItem_->isfollow = followed;
    // The count is the server's, not the old number plus or minus one, so it also takes in what
    // others did meanwhile.
    showInfoView_->numLabel().setText(msgText(reply, "num"));
    showFollowState();
}

void LMRankShowPhotoInfoViewController::likeButtonClick() {
    if (isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    if (isOwnSpace()) return addTipView(LMLocalizedString("SPACE_USERINFO_ERROR_MESSAGE", "不能对自己进行操作"));
    // Turned off at the tap, so that a second tap cannot send the same like again while the first
    // is under way.
    showInfoView1_->buttonClick().setEnabled(false);
    likeInFlight_ = true;
    addLoadViewEXT(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.setDelegate(this);
    other.getSpaceUserPraise(me(), photoUserItem_->space_uid);
}

void LMRankShowPhotoInfoViewController::OnGetSpaceUserPraiseResultsForRequest(const foundation::Json& reply,
                                                                              const LMPraiseRequest& asked) {
    removeLoadViewWithTitleEXT();
    likeInFlight_ = false;
    // A like of a space left for a visitor's: the new space's header sets the button.
    if (asked.praisedId != photoUserItem_->space_uid) return;
    if (!succeeded(reply)) return addTipView(refusalText(reply));
    ui::KeyframeAnimation scale = ui::KeyframeAnimation::make("transform.scale");
    // The last value equals the resting size, so keeping the final frame after the animation does
    // not leave the button enlarged.
    scale.values = {1.0, 1.5, 1.0};
    scale.duration = kLikeAnimationSeconds;
    scale.fillMode = ui::FillMode::Forwards;
    scale.removedOnCompletion = false;
    showInfoView1_->buttonClick().layer().addAnimation(scale, "likeScale");
    showInfoView1_->numLabel().setText(msgText(reply, "num"));
    showInfoView1_->infoLabel().setText(LMLocalizedString("SPACE_USER_LIKE_TEXT1", "已喜欢"));
}

void LMRankShowPhotoInfoViewController::OnGetSpaceAllErrorCode(const std::string& code, const std::string& errorMessage) {
    removeLoadViewWithTitleEXT();
    // The error does not say which request it belongs to, so a load of further entries under way
    // is brought to its end too.
    if (reloading1_) scheduleLoadingEnd();
    if (code == "-1") {
        // Lost in transport: the buttons of the requests under way work again.
        if (followInFlight_) showInfoView_->buttonClick().setEnabled(true);
        // Only a like under way gives the button back. Without the flag, a failed page load would
        // also switch on the button of a space that is already liked.
        if (likeInFlight_) showInfoView1_->buttonClick().setEnabled(true);
        followInFlight_ = likeInFlight_ = false;
    }
    addTipView(errorMessage);
}

// --- Roses, more functions, avatar ------------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::roseButtonClick() {
    if (isGuest()) return LMViewUitily::defaultUitily().tipUserResgisterAlert();
    auto screen = makeGivingViewController(photoUserItem_->space_uid);
    // No screen from the factory method means nothing to open. pushScreen uses its argument
    // unchecked, so its callers test it first.
    if (!screen) return;
    screen->setShouldShowBaseImageView(false);
    pushScreen(screen);
}

void LMRankShowPhotoInfoViewController::pushScreen(const std::shared_ptr<LMBaseViewController>& screen) {
    screen->setShouldShowTabBar(false);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void LMRankShowPhotoInfoViewController::moreButtonClick() {
    // The tag marks an open menu, so a second tap cannot stack another on top.
    if (view().viewWithTag(kPopoverTag)) return;
    if (auto* nav = lmNavigationController()) nav->setRightItemUnEnable();
    const double height = ui::Screen::mainScreen().bounds().height();
    auto popover = std::make_shared<XXYPoPoverView>(ui::Rect(0, 0, 320, height));
    popover->setTag(kPopoverTag);
    popover->setPopverArrow(1);
    popover->setDelegate(this);
    // The order of these titles is the row number that selectCellTypeid gets: row 0 opens the
    // followed people, row 1 the messages. Change both places together.
    popover->setTypeArray({LMLocalizedString("LMRankShowPhotoMoreFUnction1", "关注的人"),
                           LMLocalizedString("LMRankShowPhotoMoreFUnction2", "空间留言")});
    view().addSubview(popover);
    popover->showView(ui::Point{view().bounds().width() - 70, 5});
}

ui::ImagePtr LMRankShowPhotoInfoViewController::viewSnapshot() {
    ui::Canvas canvas(view().bounds().size);
    view().layer().renderInContext(canvas);
    return canvas.makeImage();
}

void LMRankShowPhotoInfoViewController::selectCellTypeid(int row, XXYPoPoverView* /*view*/) {
    // Comes before the row check, so the navigation button, switched off by moreButtonClick, works
    // again even when the row opens no screen.
    if (auto* nav = lmNavigationController()) nav->setRightItemEnable();
    if (row != 0 && row != 1) return;
    // Taken before the push, while this screen is still the one on show; the next screen gets it
    // as its background image.
    const ui::ImagePtr snapshot = viewSnapshot();
    auto screen = row == 0 ? makeFollowerViewController(photoUserItem_->space_uid, snapshot)
                           : makeReviewViewController(photoUserItem_->space_uid, snapshot);
    if (screen) pushScreen(screen);
}

void LMRankShowPhotoInfoViewController::headPhotoClick() {
    ui::Window* window = LMViewUitily::defaultUitily().currentWindow();
    if (!window) return;
    // The avatar moves with the table, so its own frame does not tell where it is on the screen.
    // Converting from its parent takes the scrolling in: with the table scrolled by 30, y 45
    // becomes 15, and the zoom starts there.
    const ui::Rect from = headPhotoImageView_->superview()
                              ? headPhotoImageView_->superview()->convertRect(headPhotoImageView_->frame(), &view())
                              : headPhotoImageView_->frame();
    auto zoom = std::make_shared<XXYPhotoAnimation>(ui::Screen::mainScreen().bounds(),
                                                    headPhotoImageView_->currentBackgroundImage(), from);
    zoom->setBackgroundColor(ui::Color::clearColor());
    window->addSubview(zoom);
}

std::shared_ptr<LMBaseViewController> LMRankShowPhotoInfoViewController::makeGivingViewController(
    const std::string& spaceId) {
    auto screen = std::make_shared<LMRankShowGivingViewController>();
    screen->spaceId = spaceId;
    return screen;
}

std::shared_ptr<LMBaseViewController> LMRankShowPhotoInfoViewController::makeFollowerViewController(
    const std::string& spaceId, const ui::ImagePtr& bgImage) {
    auto screen = std::make_shared<LMRankShowFollowerViewController>();
    screen->spaceId = spaceId;
    screen->bgImage = bgImage;
    return screen;
}

std::shared_ptr<LMBaseViewController> LMRankShowPhotoInfoViewController::makeReviewViewController(
    const std::string& spaceId, const ui::ImagePtr& bgImage) {
    auto screen = std::make_shared<LMRankShowReviewViewController>();
    screen->spaceId = spaceId;
    screen->bgImage = bgImage;
    return screen;
}

std::shared_ptr<LMBaseViewController> LMRankShowPhotoInfoViewController::makeCommentsViewController(
    const LMRankShowCommentsRequest& request) {
    auto screen = std::make_shared<LMRankShowCommentsViewController>();
    // The request is copied field by field. A field added to it reaches the comments screen only
    // if it is copied here as well.
    screen->currentType = request.currentType;
    screen->photoAlbumID = request.photoAlbumID;
    screen->messageTime = request.messageTime;
    screen->photoPath = request.photoPath;
    screen->photoID = request.photoID;
    screen->spaceUserID = request.spaceUserID;
    screen->photoUserItem = request.photoUserItem;
    screen->dynamicsItem = request.dynamicsItem;
    return screen;
}

// --- Reload for a visitor ------------------------------------------------------------------------------------

void LMRankShowPhotoInfoViewController::updateDataWithUI() {
    // Starts the screen afresh for the space now in photoUserItem_, so the item has to be replaced
    // before this is called. A follow or like still under way is left alone: its late answer
    // clears its own flag and is then dropped by the comparison of space ids.
    currentSegmentIndex_ = 0;
    if (segmentedView_) segmentedView_->setSelectedIndex(0);
    photoArray_.clear();
    personalArray_.clear();
    lastUserArray_.clear();
    currentLikeIndex_ = -1;
    if (refreshFootView_) refreshFootView_->setHidden(true);
    // Reloaded only after the arrays are emptied, so the former person's rows vanish at once and
    // the table does not ask for entries that are gone.
    if (tableView_) tableView_->reloadData();
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.setDelegate(this);
    other.getSpaceUserInfo(photoUserItem_->space_uid);
    other.getSpaceUserPhoto(photoUserItem_->space_uid, 0, kPhotoPage);
}

// --- Table ------------------------------------------------------------------------------------------------------

int LMRankShowPhotoInfoViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // The first two sections are the fixed header rows, there even when no data has come; the feed
    // of the chosen tab follows.
    if (section < 2) return 1;
    switch (currentSegmentIndex_) {
    case 0: return feedRows(0, photoArray_.size());
    case 1: return feedRows(1, personalArray_.size());
    default: return feedRows(2, lastUserArray_.size());
    }
}

double LMRankShowPhotoInfoViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) return kMainRowHeight;
    if (indexPath.section == 1) return kHeaderRowHeight;
    switch (currentSegmentIndex_) {
    case 0: return LMRankShowPhotoInfo1Cell::kRowHeight;
    case 1:
        // The table may ask about a row that the array no longer has. Such a row gets height 0
        // instead of a read past the end.
        return static_cast<size_t>(indexPath.row) < personalArray_.size()
                   ? LMRankShowPhotoInfo2Cell::rowHeight(*personalArray_[static_cast<size_t>(indexPath.row)])
                   : 0;
    default: return LMRankShowPhotoInfo3Cell::kRowHeight;
    }
}

double LMRankShowPhotoInfoViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 2 ? kTabsHeight : 0;
}

std::shared_ptr<ui::View> LMRankShowPhotoInfoViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    // The same view is handed out every time, so the tab control keeps its selection across
    // reloads.
    return section == 2 ? segmentedHeader_ : nullptr;
}

void LMRankShowPhotoInfoViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != tableView_.get()) return;
    const double y = scrollView.contentOffset().y;
    imageScroller_->setContentOffset(ui::Point{0, parallaxOffset(y)});
    // Only movement beyond the offset where the last glide began reaches the footer. If that was
    // 400, a table at 380 leaves it alone and one at 420 does not.
    if (refreshFootView_ && !refreshFootView_->isHidden() && y > point_.y)
        refreshFootView_->loadMoreScrollViewDidScroll(scrollView);
}

void LMRankShowPhotoInfoViewController::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) {
    // Remembers where a glide starts; the footer checks in the scroll and drag callbacks measure
    // against it.
    point_ = scrollView.contentOffset();
}

void LMRankShowPhotoInfoViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (showNoNetworkView()) return;
    // Unlike the check while scrolling, an offset equal to the remembered one counts here, so a
    // drag that ends exactly there still reaches the footer.
    if (refreshFootView_ && !refreshFootView_->isHidden() && scrollView.contentOffset().y >= point_.y)
        refreshFootView_->loadMoreScrollViewDidEndDragging(scrollView);
}
