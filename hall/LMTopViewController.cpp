/*
 * Shows a ranking for a chosen list and period and fills its rows from the web client's answers.
 * Picking a list or a period changes currentTypeTag_ or currentDateTag_ and ends in askList, which
 * puts up the loading overlay and sends the request. The answer enters through
 * OnTopListForRequest, is compared with those two tags, and replaces topArrayList_ before the
 * table reloads. Cells are kept apart by a reuse identifier made from the list type, so their
 * layout is settled once, at creation. In the room list a tap starts a room login, which ends in
 * OnLoginRoomSucc or OnLoginRoomFailed.
 */
#include "hall/LMTopViewController.h"

#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SpreadMenu.h"

#include <algorithm>
#include "widgets/WebImageLoader.h"
#include "hall/LMHallRoomEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "room/LMNewMediaViewController.h"

namespace {

const ui::Color kSelectedDate = ui::Color::rgb255(244, 147, 97);
const ui::Color kOtherDate = ui::Color::rgb255(98, 176, 240);
const ui::Color kTopName = ui::Color::rgb255(255, 60, 0);

// Read afresh at each call, so a changed default counts from the next tap on. A cell already made
// keeps the accessory and selection style it was created with.
bool canEnterRooms() { return foundation::UserDefaults::standard().boolForKey("SHOWENTERROOM"); }

std::shared_ptr<ui::View> stretchedBackground(const ui::Rect& frame) {
    auto background = std::make_shared<ui::ImageView>(frame);
    // The caps of 6 keep the picture's rim unstretched, so one picture serves both the 40-point
    // date bar and the much taller list. When the picture can't be found, the view is still
    // returned, just without an image.
    if (auto image = ui::Image::named("white_alpha_BG")) background->setImage(image->stretchable(6, 6));
    return background;
}

}  // namespace

// --- Cell -----------------------------------------------------------------------------------------------------

LMTopViewCell::LMTopViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, bool canEnterRooms)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    numLabel_ = std::make_shared<ui::Label>(ui::Rect(5, 3, 25, 38));
    numLabel_->setFont(ui::Font::system(20));
    numLabel_->setTextAlignment(ui::TextAlignment::Center);
    numLabel_->setTextColor(ui::Color::rgb255(240, 147, 97));
    numLabel_->setBackgroundColor(ui::Color::clearColor());
    numImageView_ = std::make_shared<ui::ImageView>(ui::Rect(5, 3, 25, 38));
    photoImageView_ = std::make_shared<ui::ImageView>(ui::Rect(40, 4.5, 36, 36));
    photoImageView_->layer().setCornerRadius(5);
    photoImageView_->setClipsToBounds(true);
    nikeNameLabel_ = std::make_shared<ui::Label>(ui::Rect(91, -0.5, 174, 20));
    nikeNameLabel_->setFont(ui::Font::system(14));
    nikeNameLabel_->setBackgroundColor(ui::Color::clearColor());
    // The two text lines meet without a gap: the name runs from -0.5 to 19.5 and this one from
    // 19.5 to 39.5.
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect(91, 19.5, 174, 20));
    infoLabel_->setFont(ui::Font::system(14));
    infoLabel_->setTextColor(ui::Color::grayColor());
    infoLabel_->setBackgroundColor(ui::Color::clearColor());
    // The order matters: the medal picture has the same frame as the number label and is added
    // after it, so it lies on top. All five start hidden and the layout below shows what it needs;
    // the medal waits for updateRank.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{numLabel_, numImageView_, photoImageView_,
                                                                   nikeNameLabel_, infoLabel_}) {
        view->setHidden(true);
        contentView().addSubview(view);
    }
    numLabel_->setHidden(false);
    photoImageView_->setHidden(false);
    nikeNameLabel_->setHidden(false);
    // The parameter was moved into the base class above and can't be read any more, so the
    // identifier is taken back from there.
    const std::string& id = ui::TableViewCell::reuseIdentifier();
    if (id == identifierForType(0)) {
        // List 0 has no second line, so the name moves to the middle of the row: 12 plus half of
        // 20 is 22, level with the photo's centre at 22.5.
        nikeNameLabel_->setFrame(ui::Rect(91, 12, 174, 20));
    } else {
        infoLabel_->setHidden(false);
    }
    if (id == identifierForType(2) && canEnterRooms) {
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    } else {
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
}

// The loader was given the photo view by reference, so a load still under way is cancelled before
// that view goes.
LMTopViewCell::~LMTopViewCell() { WebImageLoader::shared().cancelImageLoad(*photoImageView_); }

// The tag counts the date buttons from the left, 0 for the day up to 3 for the total. The caller
// sets the amount right behind the caption, with no space between.
std::string LMTopViewCell::giftCaption(int dateTag) {
    switch (dateTag) {
    case 0: return LMLocalizedString("LMTopViewCell", "昨日消费");
    case 1: return LMLocalizedString("LMTopViewCell1", "本周消费");
    case 2: return LMLocalizedString("LMTopViewCell2", "本月消费");
    case 3: return LMLocalizedString("LMTopViewCell3", "累计消费");
    default: return "";
    }
}

std::string LMTopViewCell::roomCaption(int dateTag) {
    switch (dateTag) {
    case 0: return LMLocalizedString("LMTopViewCell5", "昨日累计");
    case 1: return LMLocalizedString("LMTopViewCell6", "本周累计");
    case 2: return LMLocalizedString("LMTopViewCell7", "本月累计");
    case 3: return LMLocalizedString("LMTopViewCell8", "累计");
    default: return "";
    }
}

// Rows count from 0 and ranks from 1, so row 2 becomes rank 3 and takes the picture "top3". Cells
// are reused for other rows, so both branches set the medal's visibility and the name colour;
// otherwise a former top row would keep its looks further down.
void LMTopViewCell::updateRank(int row) {
    numLabel_->setText(std::to_string(row + 1));
    if (row <= 2) {
        numImageView_->setImage(ui::Image::named("top" + std::to_string(row + 1)));
        numImageView_->setHidden(false);
        nikeNameLabel_->setTextColor(kTopName);
    } else {
        numImageView_->setHidden(true);
        nikeNameLabel_->setTextColor(ui::Color::blackColor());
    }
}

// Rank and photo are set for whatever list is given, the texts only for lists 0 and 1. Missing
// optional values become empty text, so a user 42 without a name shows as "(42)".
void LMTopViewCell::updateCellWithUserItem(const LMUserItem& user, int typeTag, int dateTag, int row) {
    updateRank(row);
    WebImageLoader::shared().setImage(*photoImageView_, user.picUrl().value_or(""), ui::Image::named("Default_user_photo"));
    const std::string name = user.name().value_or("") + "(" + std::to_string(user.ID()) + ")";
    if (typeTag == 0) {
        nikeNameLabel_->setText(name);
    } else if (typeTag == 1) {
        nikeNameLabel_->setText(name);
        infoLabel_->setText(giftCaption(dateTag) + user.usePoint().value_or("") + LMLocalizedString("LMTopViewCell4", "Zu"));
    }
}

void LMTopViewCell::updateCellWithRoomItem(const LMRoomItem& room, int typeTag, int dateTag, int row) {
    updateRank(row);
    WebImageLoader::shared().setImage(*photoImageView_, room.picURL().value_or(""), ui::Image::named("Default_room_pic.png"));
    // For another list the cell keeps just the rank and photo set above.
    if (typeTag != 2) return;
    nikeNameLabel_->setText(room.name().value_or("") + "(" + std::to_string(room.ID()) + ")");
    infoLabel_->setText(roomCaption(dateTag) + std::to_string(room.curUser()) + LMLocalizedString("LMTopViewCell9", "人观看"));
}

// --- Screen -----------------------------------------------------------------------------------------------------

LMTopViewController::LMTopViewController() { topArrayList_.reserve(10); }

// The delegates are plain pointers to this screen, and the web client is shared. Its delegate is
// cleared only while it is still this screen, so a screen that has taken over since keeps its
// answers. The table may be held elsewhere too, so it is cut loose as well.
LMTopViewController::~LMTopViewController() {
    auto& other = LMOtherWebClientManager::defaultWebClient();
    if (other.delegate() == this) other.setDelegate(nullptr);
    if (segmentedView_ && segmentedView_->delegate() == this) segmentedView_->setDelegate(nullptr);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LMTopViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, height)));
}

void LMTopViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) nav->setUpTitleView(LMLocalizedString("LMTopViewController7", "排行榜"));
    topArrayList_.clear();
    const double height = view().bounds().height();

    segmentedView_ = std::make_shared<LMCustomSegmentedView>(
        ui::Rect(0, 0, 320, 35),
        std::vector<std::string>{LMLocalizedString("LMTopViewController", "富豪榜"),
                                 LMLocalizedString("LMTopViewController1", "礼物消费榜"),
                                 LMLocalizedString("LMTopViewController2", "房间人气榜")},
        2);
    segmentedView_->setBackgroundColor(ui::Color::clearColor());
    segmentedView_->setDelegate(this);
    segmentedView_->setSelectedIndex(currentTypeTag_);
    view().addSubview(segmentedView_);

    // Together with 45 above, the panel ends at the bottom of the view: a view 416 high gives a
    // panel of 371, and 45 + 371 = 416.
    mainView_ = std::make_shared<ui::View>(ui::Rect(20, 45, 280, height - 35 - 10));
    mainView_->setBackgroundColor(ui::Color::clearColor());
    mainView_->addSubview(stretchedBackground(ui::Rect(0, 0, 280, 40)));
    static const std::pair<const char*, const char*> kDates[] = {{"LMTopViewController3", "日榜"},
                                                                 {"LMTopViewController4", "周榜"},
                                                                 {"LMTopViewController5", "月榜"},
                                                                 {"LMTopViewControlle5", "总榜"}};
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect(70.0 * i, 0, 70, 40));
        // The tag carries the period: updateDateButton subtracts kDateButtonTag again, so 1002
        // stands for period 2, the month. Four buttons of 70 fill the panel's width of 280.
        button->setTag(kDateButtonTag + i);
        button->setTitle(LMLocalizedString(kDates[i].first, kDates[i].second));
        button->setTitleColor(i == currentDateTag_ ? kSelectedDate : kOtherDate);
        button->addTarget(
            this, [this](ui::Control& sender, const ui::Event*) { dateButtonClick(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        mainView_->addSubview(button);
    }
    view().addSubview(mainView_);

    // Leaving here means there is no table, though the segments and date buttons are already up.
    // That is why later code checks tableView_ before using it.
    if (showNoNetworkView()) {
        LUMORA_LOG("无数据");
        return;
    }
    const double panel = mainView_->frame().height();
    // The list starts 50 below the panel's top, under the date bar of 40 and a gap of 10. A panel
    // of 371 leaves 321 for it.
    double listHeight = panel - 40 - 10;
    // Opened from the menu, the screen carries the fan-out button at its bottom left: the list
    // ends above it instead of running under it.
    if (auto* menu = dynamic_cast<SpreadMenu*>(view().viewWithTag(kCurveMenuTag))) {
        // The button's top is converted into the panel's coordinates, the ones the list's frame
        // uses. The panel is already inside view() at this point, so both belong to one view tree.
        const double buttonTop = menu->addButton().convertRect(menu->addButton().bounds(), mainView_.get()).y();
        // Taking off 50, the list's own top, turns an end position into a height. With the button
        // at 340 the height is 340 - 6 - 50 = 284, so the list ends at 334, six points above it.
        listHeight = std::min(listHeight, buttonTop - kListGap - 50);
    }
    tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 50, 280, listHeight), ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundView(stretchedBackground(ui::Rect(0, 0, 280, listHeight)));
    // The first row keeps clear of the list's rounded rim.
    auto rim = std::make_shared<ui::View>(ui::Rect(0, 0, 280, kListGap));
    rim->setBackgroundColor(ui::Color::clearColor());
    tableView_->setTableHeaderView(rim);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    mainView_->addSubview(tableView_);
    askList();
}

void LMTopViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->showNavigationbar(true);
}

void LMTopViewController::viewWillDisappear(bool animated) {
    LMHallBaseViewController::viewWillDisappear(animated);
    auto* nav = LMViewUitily::defaultUitily().currentNavigationController();
    // The bars are hidden only when the screen on top is the media one; leaving for another screen
    // keeps them. viewWillAppear brings them back on return.
    if (nav && dynamic_cast<LMNewMediaViewController*>(nav->topViewController())) {
        ui::Application::sharedApplication().setStatusBarHidden(true);
        nav->hideNavigationBar(false);
    }
}

// Called for the first load and after each choice. Both tags must be set before, since they are
// sent with the request and later decide whether its answer still counts.
void LMTopViewController::askList() {
    // One overlay for the choice under way: an overtaken request's answer is ignored and
    // would never take its own away.
    removeLoadViewWithTitle();
    addLoadView(LMLocalizedString("NETWORK_LOADING", "加载中...."));
    auto& other = LMOtherWebClientManager::defaultWebClient();
    other.getListWithTypeId(currentTypeTag_, currentDateTag_);
    other.setDelegate(this);
}

// Goes through the first date button's tag, so the period returns to 0, the colours follow and the
// new list is asked for in one pass.
void LMTopViewController::selectedSegmentIndex(int index) {
    currentTypeTag_ = index;
    updateDateButton(kDateButtonTag);
}

void LMTopViewController::dateButtonClick(const ui::Button& button) { updateDateButton(button.tag()); }

// Takes a button tag, not a period. Before the panel exists there is nothing to colour, yet the
// period is still set and the list asked for.
void LMTopViewController::updateDateButton(int tag) {
    for (int i = 0; i < 4 && mainView_; ++i)
        if (auto* button = dynamic_cast<ui::Button*>(mainView_->viewWithTag(kDateButtonTag + i)))
            button->setTitleColor(kDateButtonTag + i == tag ? kSelectedDate : kOtherDate);
    currentDateTag_ = tag - kDateButtonTag;
    askList();
}

// If the week is tapped and then the month, the week's answer has period 1 against the current 2
// and is dropped. The overlay then stays up until the month's answer comes.
void LMTopViewController::OnTopListForRequest(const TopList& list, const LMTopListRequest& asked) {
    // Requests overlap: only the answer for the list and period shown counts.
    if (asked.listType != currentTypeTag_ || asked.period != currentDateTag_) return;
    OnTopList(list);
}

// A null list and an empty one are handled alike: the old rows go and the tip is shown. The array
// is cleared first because an answer replaces the rows and doesn't add to them.
void LMTopViewController::OnTopList(const TopList& list) {
    removeLoadViewWithTitle();
    topArrayList_.clear();
    if (list && !list->empty())
        topArrayList_.insert(topArrayList_.end(), list->begin(), list->end());
    else
        addTipView(LMLocalizedString("ERROR_NETWORK_OVER_TIME", "连接服务器超时，请您稍后重新尝试！"));
    if (tableView_) tableView_->reloadData();
}

int LMTopViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(topArrayList_.size());
}

std::shared_ptr<ui::TableViewCell> LMTopViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       const ui::IndexPath& indexPath) {
    // The identifier includes the list type, so a dequeued cell already has the layout this list
    // needs.
    const std::string identifier = LMTopViewCell::identifierForType(currentTypeTag_);
    auto cell = std::dynamic_pointer_cast<LMTopViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = std::make_shared<LMTopViewCell>(ui::TableViewCellStyle::Default, identifier, canEnterRooms());
    // A row beyond the array gets the cell as it is, without new content.
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= topArrayList_.size()) return cell;
    const auto& element = topArrayList_[static_cast<size_t>(indexPath.row)];
    // The element's real type decides how the cell is filled, since the array holds users and
    // rooms under one base type.
    if (auto user = std::dynamic_pointer_cast<LMUserItem>(element))
        cell->updateCellWithUserItem(*user, currentTypeTag_, currentDateTag_, indexPath.row);
    else if (auto room = std::dynamic_pointer_cast<LMRoomItem>(element))
        cell->updateCellWithRoomItem(*room, currentTypeTag_, currentDateTag_, indexPath.row);
    return cell;
}

void LMTopViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Users can't be entered, so taps count only in list 2, and the default is checked again here
    // whatever the cell's arrow shows.
    if (currentTypeTag_ != 2 || !canEnterRooms()) return;
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= topArrayList_.size()) return;
    auto room = std::dynamic_pointer_cast<LMRoomItem>(topArrayList_[static_cast<size_t>(indexPath.row)]);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(room, this, 1);
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void LMTopViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMTopViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    // roomSessionChanged runs only when endRoomEntry returns false. Taking the overlay away and
    // showing the tip happen in both cases.
    if (!LMViewUitily::defaultUitily().endRoomEntry(*this)) roomSessionChanged();
    removeFullLoadView();
    // A message that came with the failure wins; a missing or empty one gives way to the general
    // text. The code goes only into the posted event.
    addTipView(error && !error->empty() ? *error
                                        : LMLocalizedString("ERROR_CBY_LOGIN_ROOM_ERROR", "进入房间失败，请您重新尝试！"));
    LMShellEvents::post("room entry failed " + std::to_string(code));
}
