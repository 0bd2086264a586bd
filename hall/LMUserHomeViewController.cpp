/*
 * Builds a home page as one table: a spacer row, the profile header, a two-way switch and two
 * foldable grids of rooms and anchors. currentSegmentIndex_ chooses between the recent lists, read
 * from local files, and the saved ones, taken from the current user; shownRooms and shownAnchors
 * apply that choice for the table and the cell callbacks alike. updateData has to fill the lists
 * before their online state is asked for, because the ids sent come from them, and
 * OnAnchorsSearchOnLine merges the answer. Behind the clear table lies a picture that
 * updateOffsets moves and scales with the scrolling.
 */
#include "hall/LMUserHomeViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "widgets/ViewCategories.h"
#include "hall/LMHallRoomEntry.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <cstdio>

namespace {

// One shared client: whoever set its delegate last gets the answers, so the requests below set it
// again right before they go out.
LMWebClientManager& homeScreenWeb() { return LMWebClientManager::defaultWebClient(); }

const ui::Color kUnfoldedTitle = ui::Color::rgb255(244, 147, 97);

}  // namespace

// Turns the table's offset into the picture's offset and, during a pull, its scale. A pull to -41
// gives floor(-20.5) = -21, so the picture follows at half speed, and a scale of 1 + 41 /
// kStretchLimit. Both limits are excluded, which keeps the scale between 1 and 2. From 0 upwards
// the picture moves along one to one, so 30 stays 30, and no scale is returned.
LMUserHomeViewController::Stretch LMUserHomeViewController::stretchForOffset(double y) {
    if (y > -kStretchLimit && y < 0) return Stretch{std::floor(y * 0.5), 1 + std::fabs(y) / kStretchLimit};
    return Stretch{y >= 0 ? y : y + kHeaderHeight, std::nullopt};
}

// The base class is told it was made from a nib name, but the views are built in code by loadView.
// The reserves only set capacity aside; the lists start empty.
LMUserHomeViewController::LMUserHomeViewController() : LMHallBaseViewController(Creation::InitWithNibName) {
    recentRoomList_.reserve(10);
    saveRoomList_.reserve(10);
    recetAnchorsList_.reserve(10);
    saveAnchorsList_.reserve(10);
}

// The table and the switch hold plain pointers to this screen and could be kept alive by others,
// so they are cleared here. The switch is left alone if another delegate has taken it.
LMUserHomeViewController::~LMUserHomeViewController() {
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
    if (segmentedView_ && segmentedView_->delegate() == this) segmentedView_->setDelegate(nullptr);
}

// --- Views ---------------------------------------------------------------------------------------------------

void LMUserHomeViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    setView(root);
    // Added before the table, so it lies behind it, and the table's clear background lets the
    // picture through. It never needs to scroll by itself: its offset is set by updateOffsets.
    imageScroller_ = std::make_shared<ui::ScrollView>(root->bounds());
    imageScroller_->setShowsHorizontalScrollIndicator(false);
    imageScroller_->setShowsVerticalScrollIndicator(false);
    imageScroller_->setContentSize(ui::Size{root->bounds().width(), height});
    // The picture reaches from -99 to 121, so at offset 0 its lower 121 points show. An offset of
    // -21 uncovers 21 more, before any scaling.
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, -99, root->bounds().width(), 220));
    imageView_->setImage(ui::Image::named("home_page_cell_bg.png"));
    imageScroller_->addSubview(imageView_);
    root->addSubview(imageScroller_);

    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clearColor());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    // Comes last because the header reads view()'s width, which needs setView to have run.
    buildHeader();
}

// Builds the profile header and the segmented switch once and keeps them as members. The table's
// cell and footer methods only hang them into place, so the texts, the photo and the chosen
// segment survive a reload.
void LMUserHomeViewController::buildHeader() {
    headerBGView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kHeaderHeight));
    headerBGView_->setBackgroundColor(ui::Color::clearColor());
    // Its lower edge is at 50 + kHeaderHeight - 48, two points beyond the header view. The cell
    // that holds the header therefore has clipping turned off.
    headerView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 50, 320, kHeaderHeight - 48));
    headerView_->setImage(ui::Image::named("home_page_info_bg.png"));
    headerBGView_->addSubview(headerView_);

    // Makes a label with the shared settings and adds it to headerView_, so the frames below count
    // from that view's corner and not from the header's.
    auto label = [this](const ui::Rect& frame, const ui::Font& font, const ui::Color& colour) {
        auto made = std::make_shared<ui::Label>(frame);
        made->setFont(font);
        made->setTextColor(colour);
        made->setBackgroundColor(ui::Color::clearColor());
        made->setTextAlignment(ui::TextAlignment::Left);
        headerView_->addSubview(made);
        return made;
    };
    // The -20 puts the id above headerView_'s own top edge, at 50 - 20 = 30 in the header, level
    // with the upper part of the photo.
    photoUserIDLabel_ = label(ui::Rect(10, -20, 120, 20), ui::Font::boldSystem(16), ui::Color::rgb255(98, 176, 240));
    photoUserNameLabel_ = label(ui::Rect(10, 5, 120, 20), ui::Font::system(14), ui::Color::white(0.2));
    photoContentLabel_ = label(ui::Rect(10, 25, 150, 20), ui::Font::system(14), ui::Color::rgb255(136, 159, 170));

    // On a view 320 wide the frame runs from 218 to 310, leaving 10 at the right.
    auto frame = std::make_shared<ui::ImageView>(ui::Rect(view().bounds().width() - 102, 0, 92, 92));
    frame->setImage(ui::Image::named("home_page_head_imagebg.png"));
    frame->layer().setCornerRadius(22);
    frame->setClipsToBounds(true);
    // Image views ignore touches by default, and that would also cut off the photo button placed
    // inside this one.
    frame->setUserInteractionEnabled(true);
    headPhotoImageView_ = std::make_shared<LMButton>(ui::Rect(1, 1, 90, 90));
    headPhotoImageView_->layer().setCornerRadius(22);
    headPhotoImageView_->setClipsToBounds(true);
    frame->addSubview(headPhotoImageView_);
    headerBGView_->addSubview(frame);
    headerBGView_->bringSubviewToFront(frame.get());

    segmentedView_ = std::make_shared<LMCustomSegmentedView>(
        ui::Rect(0, 0, 320, 35),
        std::vector<std::string>{LMLocalizedString("LMLiveBroadCastViewController5", "最近访问"),
                                 LMLocalizedString("LMLiveBroadCastViewController6", "我的收藏")},
        2);
    segmentedView_->setBackgroundColor(ui::Color::clearColor());
    segmentedView_->setDelegate(this);
    // Needs the labels and the photo button made above, since it writes to them directly.
    showCurrentUser();
}

// Each time the screen shows: the profile may have changed meanwhile (the editor this screen
// opens, a login under another screen).
void LMUserHomeViewController::showCurrentUser() {
    // Account news can arrive before the view is loaded; there is nothing to write to then, and
    // loadView fills the header later.
    if (!headerView_) return;
    auto user = homeScreenWeb().currentUserItem();
    // The texts are written at each call, with 0 and empty strings when nobody is logged in. Only
    // the photo below is spared when unchanged.
    photoUserIDLabel_->setText("ID  " + std::to_string(user ? user->ID() : 0));
    photoUserNameLabel_->setText(user ? user->name().value_or("") : "");
    photoContentLabel_->setText(user ? user->moodContent().value_or("") : "");
    const std::string photo = user ? user->photoUrl() : std::string();
    // The same address means the picture is already shown or on its way, so returning to this
    // screen doesn't start the load again.
    if (photo == shownPhotoUrl_) return;
    shownPhotoUrl_ = photo;
    if (!user) {
        headPhotoImageView_->setImageViewWithPath("", 0);  // ends the wait for the last one
        headPhotoImageView_->setBackgroundImage(nullptr, ui::kControlStateNormal);
        return;
    }
    // The kind of path passed along, 1 or 2, depends on whether the user's photo number lies below
    // kFirstUploadedPhoto.
    headPhotoImageView_->setImageViewWithPath(photo, user->phoneNum() < LMUserItem::kFirstUploadedPhoto ? 1 : 2);
}

void LMUserHomeViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) {
        nav->setUpTitleView(LMLocalizedString("HOME_VIEWCONTER_NAV_TITLE", "我的主页"));
        // The handler captures nothing and works on the controller passed to it. If that is not a
        // screen of this class, the tap does nothing.
        nav->setUpRightItem("", "home_page_left_button", [](ui::ViewController& top) {
            if (auto* screen = dynamic_cast<LMUserHomeViewController*>(&top)) screen->enterChangeInfoViewController();
        });
    }
    view().setBackgroundColor(ui::Color::whiteColor());
    // The order counts: the online request takes its ids from recetAnchorsList_, which updateData
    // fills for the recent segment.
    updateData();
    updateRecetAnchorsOnline();
}

void LMUserHomeViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    showCurrentUser();
    // The frames come first because layoutImage takes the picture's width from the scroller.
    // updateOffsets comes last, since layoutImage puts the picture back to offset 0 and scale 1
    // while the table may still be scrolled.
    imageScroller_->setFrame(view().bounds());
    tableView_->setFrame(view().bounds());
    layoutImage();
    updateOffsets();
}

// A login made over this screen (the login screen it presents) ends before the new account's
// information comes.
void LMUserHomeViewController::OnUserInfo(int64_t userId) {
    auto user = homeScreenWeb().currentUserItem();
    // Information about some other user leaves the header as it is; the base class hears of it
    // either way.
    if (user && user->ID() == userId) showCurrentUser();
    LMHallBaseViewController::OnUserInfo(userId);
}

void LMUserHomeViewController::enterChangeInfoViewController() {
    LMViewUitily::defaultUitily().enterChangeUserInfoView(static_cast<float>(view().bounds().height()));
}

// --- Lists ---------------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<LMRoomItem>> LMUserHomeViewController::roomsOfEntries(
    const std::vector<foundation::Json>& entries) {
    // Each entry is an object whose first pair has the room id as key. With {"1024": "Lobby"} the
    // id is 1024: if the current user already knows that room, the known item is used, otherwise a
    // new one is made from the id and "Lobby". Entries that are no object or are empty are
    // skipped, and the rest keep their order.
    std::vector<std::shared_ptr<LMRoomItem>> rooms;
    auto user = homeScreenWeb().currentUserItem();
    for (const foundation::Json& entry : entries) {
        if (!entry.is_object() || entry.empty()) continue;
        // Safe to read only because empty objects were skipped above; further pairs in the same
        // entry are not looked at.
        const auto first = entry.begin();
        const int64_t id = foundation::longLongValue(first.key());
        std::shared_ptr<LMRoomItem> room = user ? user->roomItemWithRoomID(id) : nullptr;
        if (!room) room = std::make_shared<LMRoomItem>(id, foundation::json::stringValue(first.value()));
        rooms.push_back(std::move(room));
    }
    return rooms;
}

std::vector<std::shared_ptr<LMHotUserItem>> LMUserHomeViewController::anchorsOfRecentEntries(
    const foundation::Json& entries) {
    // Anything but an array yields an empty list, and single entries that aren't objects are
    // passed over.
    std::vector<std::shared_ptr<LMHotUserItem>> anchors;
    if (!entries.is_array()) return anchors;
    for (const foundation::Json& entry : entries) {
        if (!entry.is_object()) continue;
        auto anchor = std::make_shared<LMHotUserItem>();
        anchor->ID = foundation::json::longLongValue(entry, "anchorsID");
        anchor->name = foundation::json::stringValue(entry, "anchorsName");
        anchor->is_recom = foundation::json::boolValue(entry, "is_recom");
        anchor->picURL = foundation::json::stringValue(entry, "picURL");
        // The stored entries say nothing used here about the present state, so both fields start
        // at 0 until OnAnchorsSearchOnLine fills them in.
        anchor->curmic = 0;
        anchor->hallid = 0;
        anchors.push_back(std::move(anchor));
    }
    return anchors;
}

// Rebuilds only the lists of the segment shown and reloads the table; the other segment's lists
// stay as they were until it is chosen. Without a current user the saved lists come out empty.
void LMUserHomeViewController::updateData() {
    if (currentSegmentIndex_ == 1) {
        auto user = homeScreenWeb().currentUserItem();
        saveRoomList_ = roomsOfEntries(user ? user->saveRoomList() : std::vector<foundation::Json>{});
        saveAnchorsList_ = user ? user->saveAnchorsList() : std::vector<std::shared_ptr<LMHotUserItem>>{};
    } else {
        auto& files = LMUitily::defaultUitily();
        const foundation::Json rooms = files.localListWithFileName(LMCurrentUserItem::kRecentRoomListFile).toJson();
        std::vector<foundation::Json> entries;
        // The file's content may be something other than an array, and then the list of recent
        // rooms is simply empty.
        if (rooms.is_array())
            for (const foundation::Json& entry : rooms) entries.push_back(entry);
        recentRoomList_ = roomsOfEntries(entries);
        recetAnchorsList_ =
            anchorsOfRecentEntries(files.localListWithFileName(LMCurrentUserItem::kRecentAnchorsListFile).toJson());
    }
    if (tableView_) tableView_->reloadData();
}

// Returns the member itself, not a copy. The table and the button callbacks both go through here,
// so an index from a cell refers to the same list that filled it.
std::vector<std::shared_ptr<LMRoomItem>>& LMUserHomeViewController::shownRooms() {
    return currentSegmentIndex_ == 1 ? saveRoomList_ : recentRoomList_;
}

std::vector<std::shared_ptr<LMHotUserItem>>& LMUserHomeViewController::shownAnchors() {
    return currentSegmentIndex_ == 1 ? saveAnchorsList_ : recetAnchorsList_;
}

// Sends the ids as text. The delegate is set before the request so that the answer comes back to
// this screen.
void LMUserHomeViewController::askOnline(const std::vector<std::shared_ptr<LMHotUserItem>>& anchors) {
    std::vector<std::string> ids;
    for (const auto& anchor : anchors) ids.push_back(std::to_string(anchor->ID));
    homeScreenWeb().setDelegate(this);
    homeScreenWeb().getHotUserOnline(ids);
}

void LMUserHomeViewController::updateRecetAnchorsOnline() { askOnline(recetAnchorsList_); }

void LMUserHomeViewController::updateSaveAnchorsOnline() { askOnline(saveAnchorsList_); }

// Matches by id against the anchors shown now, not those asked about. If the segment changed
// meanwhile, a late answer touches only anchors that are in the new list too. Anchors the answer
// doesn't mention keep their values.
void LMUserHomeViewController::OnAnchorsSearchOnLine(const AnchorList& anchors) {
    for (const auto& anchor : shownAnchors())
        for (const auto& state : anchors)
            if (anchor->ID == state->ID) {
                anchor->curmic = state->curmic;
                anchor->hallid = state->hallid;
            }
    if (tableView_) tableView_->reloadData();
}

void LMUserHomeViewController::selectedSegmentIndex(int index) {
    // A repeated tap on the same segment would otherwise reset the folding and send the request
    // again.
    if (index == currentSegmentIndex_) return;
    // Ends the edit mode first, while the visible cells still belong to the old segment. Then the
    // folding returns to its start: rooms closed, anchors open.
    canLongPressButtonSelect();
    showRoomList_ = false;
    showAnchorsList_ = true;
    currentSegmentIndex_ = index;
    // Has to come after the new index is set, which decides what is loaded, and before the online
    // request, which reads the ids from the result.
    updateData();
    if (index == 0)
        updateRecetAnchorsOnline();
    else
        updateSaveAnchorsOnline();
}

// The header button's tag is its section number, so one handler serves both grids. The reload asks
// for row counts and headers again, which folds the rows and changes the arrow and title colour.
void LMUserHomeViewController::switchUserListSection(const ui::Button& button) {
    if (button.tag() == kRoomsSection) showRoomList_ = !showRoomList_;
    if (button.tag() == kAnchorsSection) showAnchorsList_ = !showAnchorsList_;
    if (tableView_) tableView_->reloadData();
}

// --- Edit mode and removals -----------------------------------------------------------------------------------

void LMUserHomeViewController::setEditBadges(bool shown) {
    if (!tableView_) return;
    // Works on the visible cells only. That is enough because beginning to drag the table ends the
    // edit mode before further rows come in.
    for (const auto& cell : tableView_->visibleCells()) {
        for (int i = 0; i < kPerRow; ++i) {
            ui::View* badge = cell->viewWithTag(LMHomeGridCell::kDeleteTag + i);
            // A row that isn't full may lack a badge. The search can also return the cell itself
            // when its own tag happens to match, and hiding that would blank the whole row.
            if (!badge || badge == cell.get()) continue;
            badge->setHidden(!shown);
            shakeAnimationView::wobble(*badge, shown);
        }
    }
}

void LMUserHomeViewController::longPressButtonSelect() { setEditBadges(true); }

void LMUserHomeViewController::longPressHotUsersButtonSelect() { setEditBadges(true); }

void LMUserHomeViewController::canLongPressButtonSelect() { setEditBadges(false); }

// The index counts through the whole shown list, not within a row. It is checked because the list
// may have become shorter since the cell was filled.
void LMUserHomeViewController::roomDelCellButtonSelect(int index) {
    auto& rooms = shownRooms();
    if (index < 0 || static_cast<size_t>(index) >= rooms.size()) return;
    // A copy of the pointer, not a reference into the list: the erase below moves the elements
    // while the comparison still needs this room's id.
    const std::shared_ptr<LMRoomItem> room = rooms[static_cast<size_t>(index)];
    auto user = homeScreenWeb().currentUserItem();
    if (currentSegmentIndex_ == 1) {
        // Only a removal that went out takes the room off, by its id; otherwise it stays.
        const int result =
            LMOMGWebClientManager::defaultWebClient().switchSaveRoom(false, room->ID(), room->name().value_or(""));
        if (result != 1) {
            // 1001 gets the no-network tip; other results besides 1 leave the room in place
            // without a message from here.
            if (result == 1001) LMViewUitily::defaultUitily().noNetWorkTip();
            return;
        }
        if (user) user->removeStoreRoom(room->ID());
        std::erase_if(saveRoomList_, [&](const auto& r) { return r->ID() == room->ID(); });
    } else {
        // Recent rooms are only a local record, so no request is sent and the room goes at once.
        // Erasing by id also takes duplicates of the same room.
        if (user) user->RemoveRecentRoom(room->ID(), std::string());
        std::erase_if(recentRoomList_, [&](const auto& r) { return r->ID() == room->ID(); });
    }
    if (tableView_) tableView_->reloadData();
}

// The two segments differ in timing. A recent anchor is dropped from the user's record and the
// list right away, while a saved one stays until OnStoreAnchorsType reports back.
void LMUserHomeViewController::anchorsDelCellButtonSelect(int index) {
    auto& anchors = shownAnchors();
    if (index < 0 || static_cast<size_t>(index) >= anchors.size()) return;
    const std::shared_ptr<LMHotUserItem> anchor = anchors[static_cast<size_t>(index)];
    if (currentSegmentIndex_ == 1) {
        homeScreenWeb().setDelegate(this);
        // Nothing is erased here; the list is read anew from the user once the answer has come.
        homeScreenWeb().switchSaveAnchors(false, anchor->ID);
    } else {
        if (auto user = homeScreenWeb().currentUserItem()) user->RemoveRecentAnchors(anchor->ID, std::string());
        std::erase_if(recetAnchorsList_, [&](const auto& a) { return a->ID == anchor->ID; });
    }
    if (tableView_) tableView_->reloadData();
}

// The arguments are not needed: the lists are built again from their source, which shows whatever
// state the user item has by then.
void LMUserHomeViewController::OnStoreAnchorsType(int, bool, const std::string&) { updateData(); }

// --- Entering ---------------------------------------------------------------------------------------------------

void LMUserHomeViewController::roomHomeViewCellbuttonSelect(int index) {
    auto& rooms = shownRooms();
    if (index < 0 || static_cast<size_t>(index) >= rooms.size()) return;
    LMHallRoomEntry::enterRoom(*this, rooms[static_cast<size_t>(index)], 1);
}

void LMUserHomeViewController::roomAnchorsViewCellbuttonSelect(int index) {
    auto& anchors = shownAnchors();
    if (index < 0 || static_cast<size_t>(index) >= anchors.size()) return;
    LMHallRoomEntry::enterAnchorRoom(*this, anchors[static_cast<size_t>(index)]);
}

void LMUserHomeViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMUserHomeViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}

// --- Table -------------------------------------------------------------------------------------------------------

int LMUserHomeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
    case 0:
    case 1: return 1;
    case kRoomsSection: return showRoomList_ ? gridRows(static_cast<int>(shownRooms().size())) : 0;
    case kAnchorsSection: return showAnchorsList_ ? gridRows(static_cast<int>(shownAnchors().size())) : 0;
    default: return 0;
    }
}

double LMUserHomeViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    switch (indexPath.section) {
    case 0: return 23;
    case 1: return kHeaderHeight;
    default: return kGridRowHeight;
    }
}

std::shared_ptr<ui::TableViewCell> LMUserHomeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The spacer and the header rows have an identifier each, so the cell holding the header view
    // is never handed out as the spacer.
    if (indexPath.section == 0 || indexPath.section == 1) {
        const std::string identifier = indexPath.section == 0 ? "MainCell" : "section2";
        auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
            cell->setBackgroundColor(ui::Color::clearColor());
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        if (indexPath.section == 1) {
            // Lets the header's lower edge, two points taller than the row, and anything else
            // reaching out of the cell be drawn.
            cell->setClipsToBounds(false);
            cell->contentView().setClipsToBounds(false);
            // There is just one header view. It moves over when the table uses a different cell
            // for this row and is left in place when it already sits there.
            if (headerBGView_->superview() != &cell->contentView()) cell->contentView().addSubview(headerBGView_);
        }
        return cell;
    }
    // Row and section are both part of the identifier, so row 3 of the rooms gets a text beginning
    // "3ImageViewCell2" and no other row shares its cell. Rooms and anchors thus never receive
    // each other's cell class. With 32-bit integers the longest text needs 37 bytes including the
    // end mark, so 48 is enough.
    char identifier[48];
    std::snprintf(identifier, sizeof identifier, indexPath.section == kRoomsSection ? "%dImageViewCell2%d" : "%dImageViewCell3%d",
                  indexPath.row, indexPath.section);
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        if (indexPath.section == kRoomsSection)
            cell = std::make_shared<LMRoomHomeViewCell>(ui::TableViewCellStyle::Default, identifier);
        else
            cell = std::make_shared<LMAnchorsHomeViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->contentView().setBackgroundColor(ui::Color::clearColor());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // Runs for reused cells too, because the list may have changed since the cell was last filled.
    getIndexEnd(indexPath.row, *cell, indexPath.section);
    return cell;
}

// Gives a cell its slice of the list, starting at row * kPerRow; with three per row, row 2 would
// start at item 6. The loop stops at the list's end, so the last row may hold fewer items.
void LMUserHomeViewController::getIndexEnd(int row, ui::TableViewCell& cell, int section) {
    const int first = row * kPerRow;
    if (section == kRoomsSection) {
        auto* rooms = dynamic_cast<LMRoomHomeViewCell*>(&cell);
        if (!rooms) return;
        const auto& list = shownRooms();
        rooms->setDelegate(this);
        // The order is fixed: startUpdate opens the filling, the items are added one by one, and
        // refresh closes it once the slice is complete.
        rooms->startUpdate();
        // The cell learns the index of its first item in the whole list, the numbering the
        // callbacks of this screen work with.
        rooms->setCurrentTag(first);
        for (int i = first; i < first + kPerRow && static_cast<size_t>(i) < list.size(); ++i)
            rooms->addDataArray(list[static_cast<size_t>(i)]);
        rooms->refresh();
    } else {
        auto* anchors = dynamic_cast<LMAnchorsHomeViewCell*>(&cell);
        if (!anchors) return;
        const auto& list = shownAnchors();
        anchors->setDelegate(this);
        anchors->startUpdate();
        anchors->setCurrentTag(first);
        for (int i = first; i < first + kPerRow && static_cast<size_t>(i) < list.size(); ++i)
            anchors->addDataArray(list[static_cast<size_t>(i)]);
        anchors->refresh();
    }
}

std::shared_ptr<ui::View> LMUserHomeViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section != kRoomsSection && section != kAnchorsSection) return nullptr;
    // Headers are built anew each time the table asks, so the arrow and colour come straight from
    // the fold flags and need no updating elsewhere.
    const bool unfolded = section == kRoomsSection ? showRoomList_ : showAnchorsList_;
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 310, kFoldHeight));
    holder->setBackgroundColor(ui::Color::clearColor());
    auto button = std::make_shared<ui::Button>(ui::Rect(5, 0, 310, 40));
    button->setBackgroundImage(LMImageCategory::imageWithName("home_page_section_bg"));
    button->setTag(section);
    button->addTarget(
        this, [this](ui::Control& sender, const ui::Event*) { switchUserListSection(static_cast<ui::Button&>(sender)); },
        ui::kControlEventTouchUpInside);
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect(270, 0, 40, 40));
    arrow->setImage(ui::Image::named(unfolded ? "home_page_cell_button2" : "home_page_cell_button1"));
    button->addSubview(arrow);
    auto title = std::make_shared<ui::Label>(ui::Rect(10, 7, 250, 25));
    title->setFont(ui::Font::system(14));
    title->setTextColor(unfolded ? kUnfoldedTitle : ui::Color::white(0.2));
    title->setBackgroundColor(ui::Color::clearColor());
    title->setText(section == kRoomsSection ? LMLocalizedString("LMUserHomeViewController2", "房间")
                                            : LMLocalizedString("LMUserHomeViewController1", "主播"));
    button->addSubview(title);
    holder->addSubview(button);
    return holder;
}

double LMUserHomeViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == kRoomsSection || section == kAnchorsSection ? kFoldHeight : 0;
}

std::shared_ptr<ui::View> LMUserHomeViewController::tableViewViewForFooterInSection(ui::TableView&, int section) {
    if (section != 1) return nullptr;
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 35));
    holder->setBackgroundColor(ui::Color::clearColor());
    // The one switch made in buildHeader is moved into each new holder, which keeps its chosen
    // segment and its delegate.
    holder->addSubview(segmentedView_);
    return holder;
}

double LMUserHomeViewController::tableViewHeightForFooterInSection(ui::TableView&, int section) {
    // The holder is 35 high, so 5 points stay free above the first grid's header.
    return section == 1 ? 40 : 0;
}

// --- Header effect -------------------------------------------------------------------------------------------------

void LMUserHomeViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Other scroll views could report here as well; only the table drives the picture.
    if (&scrollView == tableView_.get()) updateOffsets();
}

void LMUserHomeViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    if (&scrollView == tableView_.get()) canLongPressButtonSelect();
}

// Can be called at any time: it does nothing until both views exist. Without a scale only the
// offset is set and the transform is left alone.
void LMUserHomeViewController::updateOffsets() {
    if (!tableView_ || !imageScroller_) return;
    const Stretch stretch = stretchForOffset(tableView_->contentOffset().y);
    imageScroller_->setContentOffset(ui::Point{0, stretch.offset});
    if (stretch.scale) imageView_->setTransform(ui::AffineTransform::scale(*stretch.scale, *stretch.scale));
}

void LMUserHomeViewController::layoutImage() {
    // The transform has to go before the frame is set, because a frame means nothing reliable
    // while a view is scaled.
    imageView_->setTransform(ui::AffineTransform::identity());
    imageView_->setFrame(ui::Rect(0, -99, imageScroller_->bounds().width(), 220));
    imageScroller_->setContentOffset(ui::Point{0, 0});
}
