// The room screen's tab column, the panes of the tabs, the room-applications grid and the
// chat target.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cstdio>

namespace {

constexpr double kTabSide = 35;
// A row holds a button of 50 and a label of 20, which leaves 5 before the next row: the first
// button covers y 10 to 60, its label 60 to 80, and the second row starts at 85.
constexpr double kAppRowHeight = 75;
constexpr double kAppColumnWidth = 70;
constexpr double kAppSide = 50;

// Adds the count in brackets: "管理" with 3 gives "管理(3)". The cast is there because %d reads an
// int, not a size_t.
std::string counted(const std::string& text, size_t count) {
    char number[32];
    std::snprintf(number, sizeof number, "(%d)", static_cast<int>(count));
    return text + number;
}

// The pattern has to hold exactly one int conversion. "otherImage%d.png" with 2 gives
// "otherImage2.png"; names longer than 47 characters are cut off.
std::string numbered(const char* pattern, int n) {
    char name[48];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

}  // namespace

// The distance from the top of one tab button to the next. With 60 the fourth button starts at 5 +
// 3 * 60 = 185 and ends at 220; with 78 it starts at 239 and ends at 274.
double LMNewMediaViewController::tabSpacing(double screenHeight) { return screenHeight > kFullScreenHeightSwitch ? 78 : 60; }

// The tag is kPublicTab plus the index. selectedLeftButton reads the tab from it, and
// updatLeftButtonImageWithTag finds the button by it, so the four tab values have to stay
// consecutive.
std::shared_ptr<ui::Button> LMNewMediaViewController::makeTabButton(int index, double spacing) {
    auto button = std::make_shared<ui::Button>(ui::Rect(10, 5 + index * spacing, kTabSide, kTabSide));
    const bool selected = kPublicTab + index == currentLeftButtonTag_;
    button->setImage(ui::Image::named(numbered(selected ? "leftbutton%d" : "noleftbutton%d", index)));
    button->setTag(kPublicTab + index);
    button->setAccessibilityLabel(numbered("tab %d", kPublicTab + index));
    addButtonTarget(*button, &LMNewMediaViewController::selectedLeftButton);
    return button;
}

// Pressing the tab already shown does no more than put the input bar away; its pane is neither
// rebuilt nor faded again.
void LMNewMediaViewController::selectedLeftButton(ui::Button& button) {
    hideInputView();
    const int tag = button.tag();
    if (tag == currentLeftButtonTag_) return;
    updatLeftButtonImageWithTag(tag);
    creatLeftButtonView(tag);
}

// Puts the four buttons back to the unselected picture and then lights the chosen one, so the
// caller need not know which was lit before. It does not touch currentLeftButtonTag_;
// creatLeftButtonView sets that.
void LMNewMediaViewController::updatLeftButtonImageWithTag(int tag) {
    if (!leftView_) return;
    for (int i = 0; i < 4; ++i)
        if (auto* button = dynamic_cast<ui::Button*>(leftView_->viewWithTag(kPublicTab + i)))
            button->setImage(ui::Image::named(numbered("noleftbutton%d.png", i)));
    if (auto* chosen = dynamic_cast<ui::Button*>(leftView_->viewWithTag(tag)))
        chosen->setImage(ui::Image::named(numbered("leftbutton%d.png", tag - kPublicTab)));
}

// Reads the size of rightView_ without a check. creatLeftButtonView returns before building a pane
// when there is no rightView_, and a new caller has to make sure of the same.
std::shared_ptr<ui::View> LMNewMediaViewController::makePane() {
    const ui::Rect frame(0, 0, rightView_->bounds().width(), rightView_->bounds().height());
    auto pane = std::make_shared<ui::View>(frame);
    pane->setBackgroundColor(ui::Color::clearColor());
    auto back = std::make_shared<ui::ImageView>(frame);
    back->setImage(ui::Image::named("rightImageView.png"));
    pane->addSubview(back);
    return pane;
}

// Leaves one of the four tab panes in rightView_. The members still own the removed panes, so a
// pane comes back with its tables as they were and is not built again.
void LMNewMediaViewController::showPane(const std::shared_ptr<ui::View>& pane) {
    for (auto* other : {publicView_.get(), chatListView_.get(), userListView_.get(), otherAPPView_.get()})
        if (other && other != pane.get()) other->removeFromSuperview();
    rightView_->addSubview(pane);
}

void LMNewMediaViewController::creatLeftButtonView(int tag) {
    // Stored first, because refresh and createUserInfoView below read it to decide what they do.
    currentLeftButtonTag_ = tag;
    // Has to run before createChatView, which sets isPublic_ to false again for an open
    // conversation.
    updateBOOLvariable();
    if (!rightView_) return;
    ui::Transition fade;
    fade.duration = 0.5;
    fade.type = ui::TransitionType::Fade;
    switch (tag) {
        case kPublicTab:
            if (!publicView_) buildPublicPane();
            showPane(publicView_);
            publicTableView_->reloadData();
            tableScrollPositionBottom(true);
            break;
        case kPrivateTab:
            if (!chatListView_) buildPrivatePane();
            showPane(chatListView_);
            chatListTableView_->reloadData();
            // A conversation left open when the tab was changed is opened again, with the
            // partner's name back on the recipient button.
            if (isChatView_) {
                if (msgUserListbutton_ && chatUserItem_) msgUserListbutton_->setTitle(chatUserItem_->name().value_or(""));
                createChatView();
            }
            break;
        case kUserListTab:
            if (!userListView_) buildUserListPane();
            showPane(userListView_);
            // refresh sorts the lists and renews the counts, but it may put its work off to the
            // end of a batch, and it skips the list during a search. The reload after it fills the
            // table right away in those cases too.
            refresh();
            userListTableView_->reloadData();
            // isUserInfo_ remembers that the card was open when this tab was left.
            if (isUserInfo_) createUserInfoView();
            break;
        case kAppsTab:
            if (!otherAPPView_) {
                // The pane has to be assigned before CreatOtherSubView, which returns at once when
                // otherAPPView_ is null.
                otherAPPView_ = makePane();
                CreatOtherSubView();
            }
            showPane(otherAPPView_);
            break;
        default: break;
    }
    rightView_->layer().addAnimation(fade, "animation");
    // Comes last, when the tables of the chosen pane exist and can be fitted.
    updateTableViewFrame();
}

void LMNewMediaViewController::buildPublicPane() {
    publicView_ = makePane();
    const ui::Rect bounds = publicView_->bounds();
    publicTableView_ = std::make_shared<LMTouchTableView>(ui::Rect(5, 5, bounds.width() - 10, bounds.height() - 5),
                                                          ui::TableViewStyle::Plain);
    publicTableView_->setTouchDelegate(this);
    publicTableView_->setDelegate(this);
    publicTableView_->setDataSource(this);
    publicTableView_->setClipsToBounds(true);
    publicTableView_->setBackgroundView(nullptr);
    publicTableView_->setBackgroundColor(ui::Color::clearColor());
    publicTableView_->setSeparatorColor(ui::Color::clearColor());
    // This object is data source and delegate of several tables and tells them apart by tag.
    publicTableView_->setTag(kPublicTableTag);
    // The recogniser is held by this screen and holds the block. A shared pointer in the block
    // would close a ring of owners, and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    publicTap_ = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock())) me->publicListTapped();
    });
    publicTap_->numberOfTapsRequired = 1;
    publicTap_->setCancelsTouchesInView(true);
    publicTap_->setDelegate(this);
    publicTableView_->addGestureRecognizer(publicTap_);
    publicView_->addSubview(publicTableView_);
}

// Built once, when the private tab is first shown. Its rows come from usersRows, which copies the
// room's partner list each time the table is loaded afresh.
void LMNewMediaViewController::buildPrivatePane() {
    chatListView_ = makePane();
    const ui::Rect bounds = chatListView_->bounds();
    chatListTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, bounds.width(), bounds.height()),
                                                         ui::TableViewStyle::Plain);
    chatListTableView_->setDelegate(this);
    chatListTableView_->setDataSource(this);
    chatListTableView_->setTag(kChatListTableTag);
    chatListTableView_->setRowHeight(47);
    chatListTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    chatListTableView_->setBackgroundColor(ui::Color::clearColor());
    chatListView_->addSubview(chatListTableView_);
}

std::shared_ptr<ui::Button> LMNewMediaViewController::makeUserListButton(const ui::Rect& frame,
                                                                         const std::string& title, int tag,
                                                                         bool selected) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title);
    button->setBackgroundImage(ui::Image::named("userlisttopbutton.png"));
    button->titleLabel().setFont(LMFontCategory::middleFont());
    button->setTag(tag);
    // The queue button starts out selected and so keeps its title colour; the other two start in
    // the blue of an unselected button. From the first press on, selectUserListTopButton sets
    // these colours.
    if (tag != kMicOrderButtonTag) button->setTitleColor(ui::Color::rgb255(160, 215, 255));
    button->setSelected(selected);
    addButtonTarget(*button, &LMNewMediaViewController::selectUserListTopButton);
    return button;
}

void LMNewMediaViewController::buildUserListPane() {
    userListView_ = makePane();
    const ui::Rect bounds = userListView_->bounds();
    // Without a room the three counts start at 0; refreshUserList writes the titles again later.
    auto current = room();
    const size_t queue = current ? current->micOrderList().size() : 0;
    const size_t managers = current ? current->managerUserList().size() : 0;
    const size_t everybody = current ? current->userCount() : 0;

    auto header = std::make_shared<ui::ImageView>(ui::Rect(0, 27, bounds.width(), 60));
    header->setImage(ui::Image::named("giftSelectBgImage.png"));
    header->setBackgroundColor(ui::Color::clearColor());
    userListView_->addSubview(header);

    userListView_->addSubview(makeUserListButton(
        ui::Rect(0, 2, 80, 25), counted(LMLocalizedString("LMNewMediaViewController", "麦序"), queue), kMicOrderButtonTag, true));
    // The underlines are held here, not found by tag: 203 is the search button's.
    auto queueLine = std::make_shared<ui::ImageView>(ui::Rect(0, 27, 82, 2));
    // No picture here: the selected button has no line under it, and the queue is selected at the
    // start.
    userListView_->addSubview(queueLine);

    userListView_->addSubview(makeUserListButton(ui::Rect(80, 2, 80, 25),
                                                 counted(LMLocalizedString("LMNewMediaViewController1", "管理"), managers),
                                                 kManagerButtonTag, false));
    auto managerLine = std::make_shared<ui::ImageView>(ui::Rect(80, 27, 80, 2));
    managerLine->setImage(ui::Image::named("giftbomline.png"));
    managerLine->setTag(kManagerLineTag);
    userListView_->addSubview(managerLine);

    auto all = makeUserListButton(ui::Rect(160, 2, 80, 25),
                                  counted(LMLocalizedString("LMNewMediaViewController2", "全部"), everybody),
                                  kEverybodyButtonTag, false);
    userListView_->addSubview(all);
    auto everybodyLine = std::make_shared<ui::ImageView>(ui::Rect(160, 27, 80, 2));
    everybodyLine->setImage(ui::Image::named("giftbomline.png"));
    everybodyLine->setTag(kEverybodyLineTag);
    userListView_->addSubview(everybodyLine);
    // The order has to be that of the button tags. selectUserListTopButton takes the line at tag
    // minus kMicOrderButtonTag, so swapped entries would clear the line under the wrong button.
    userListLines_ = {queueLine, managerLine, everybodyLine};

    auto search = std::make_shared<ui::Button>(ui::Rect(all->frame().maxX() + 5, 5, 20, 20));
    search->setImage(ui::Image::named("searchbutton.png"));
    search->setTag(kSearchButtonTag);
    search->setAccessibilityLabel("search users");
    addButtonTarget(*search, &LMNewMediaViewController::selectUserListTopButton);
    userListView_->addSubview(search);

    auto rest = std::make_shared<ui::ImageView>(ui::Rect(240, 27, bounds.width() - 240, 2));
    rest->setImage(ui::Image::named("giftbomline.png"));
    userListView_->addSubview(rest);

    // The bar belongs to the whole screen, not to the pane, and spans its full width. It stays
    // transparent until the search button is pressed.
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 0, view().bounds().width(), 30));
    searchBar_->setDelegate(this);
    searchBar_->setBackgroundColor(ui::Color::blueColor());
    searchBar_->setTintColor(ui::Color::rgb255(194, 211, 224));
    searchBar_->setPlaceholder(LMLocalizedString("LMNewMediaViewController3", "搜索用户昵称或ID"));
    searchBar_->setAutocorrectionType(ui::TextAutocorrectionType::No);
    searchBar_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    searchBar_->setAlpha(0);
    view().addSubview(searchBar_);
    searchDC_ = std::make_unique<ui::SearchDisplayController>(searchBar_, this);
    searchDC_->setSearchResultsDataSource(this);
    searchDC_->setSearchResultsDelegate(this);
    searchDC_->setDelegate(this);
    // The results table shares its tag with the user table, so one set of table methods serves
    // both. Where the difference matters, they compare the table's address with this one.
    searchDC_->searchResultsTableView().setTag(kUserListTableTag);
    searchDC_->searchResultsTableView().setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);

    userListTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 30, bounds.width(), bounds.height() - 30),
                                                         ui::TableViewStyle::Plain);
    userListTableView_->setBackgroundColor(ui::Color::clearColor());
    userListTableView_->setDelegate(this);
    userListTableView_->setDataSource(this);
    userListTableView_->setTag(kUserListTableTag);
    userListTableView_->setRowHeight(40);
    userListTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    userListView_->addSubview(userListTableView_);
}

// Returns the applications in display order. The salary entry needs a power above 5, so a weaker
// user gets four entries and the others five.
std::vector<LMNewMediaViewController::RoomApp> LMNewMediaViewController::roomApps(int power) {
    std::vector<RoomApp> apps;
    apps.push_back({LMLocalizedString("LMNewMediaViewControllerOther1", "凿金蛋"), 0});
    if (power > 5) apps.push_back({LMLocalizedString("LMNewMediaViewControllerOther2", "领工资"), 0});
    apps.push_back({LMLocalizedString("LMNewMediaViewControllerOther3", "背包"), 0});
    apps.push_back({LMLocalizedString("LMSquareViewController7", "充值中心"), 0});
    apps.push_back({LMLocalizedString("LMNewMediaViewControllerOther4", "秀舞台"), 0});
    // The tags (and pictures) always mean the same item: 30 egg game, 31 salary, 32
    // backpack, 33 recharge centre, 34 show stage.
    for (size_t i = 0; i < apps.size(); ++i) apps[i].tag = kFirstAppTag + static_cast<int>(i) + (power < 6 && i >= 1 ? 1 : 0);
    return apps;
}

// Rebuilds the grid from nothing, since the user's power decides the entries. It runs when the tab
// is first opened and again when the user's own information changes.
void LMNewMediaViewController::CreatOtherSubView() {
    if (!otherAPPView_) return;
    // Goes through a copy, because removing a view changes the list being walked. The background
    // goes with the rest and is added again below.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(otherAPPView_->subviews())) sub->removeFromSuperview();
    const ui::Rect bounds = otherAPPView_->bounds();
    auto back = std::make_shared<ui::ImageView>(ui::Rect(0, 0, bounds.width(), bounds.height()));
    back->setImage(ui::Image::named("rightImageView.png"));
    otherAPPView_->addSubview(back);
    auto current = user();
    const auto apps = roomApps(current ? current->power() : 0);
    for (size_t i = 0; i < apps.size(); ++i) {
        // Three to a row: entry 4 lands in row 1, column 1, which puts its button at x 110 and y
        // 85.
        const int row = static_cast<int>(i) / 3, column = static_cast<int>(i) % 3;
        // One shelf for a row, added before the row's buttons so that they stand in front of it.
        if (column == 0) {
            auto shelf = std::make_shared<ui::ImageView>(ui::Rect(10, row * kAppRowHeight + 50, 250, 15));
            shelf->setImage(ui::Image::named("otherappbg.png"));
            otherAPPView_->addSubview(shelf);
        }
        // Picture and tag come from the same number, so an entry keeps its picture even when the
        // salary entry is left out.
        const int n = apps[i].tag - kFirstAppTag;
        auto button = std::make_shared<ui::Button>(
            ui::Rect(column * kAppColumnWidth + 40, row * kAppRowHeight + 10, kAppSide, kAppSide));
        button->setBackgroundImage(ui::Image::named(numbered("otherImage%d.png", n)));
        button->setTag(apps[i].tag);
        button->layer().setCornerRadius(5);
        button->setClipsToBounds(true);
        button->setAccessibilityLabel(apps[i].text);
        // The buttons share one handler, and the tag is what tells them apart.
        addButtonTarget(*button, &LMNewMediaViewController::showBreakEggViewController);
        otherAPPView_->addSubview(button);
        auto label = std::make_shared<ui::Label>(
            ui::Rect(button->frame().x(), button->frame().maxY(), button->frame().width(), 20));
        label->setText(apps[i].text);
        label->setTextColor(ui::Color::rgb255(235, 221, 206));
        label->setFont(ui::Font::boldSystem(12));
        label->setBackgroundColor(ui::Color::clearColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        otherAPPView_->addSubview(label);
    }
}

// Puts the input state back to public talk. It runs at each change of tab, and createChatView then
// turns it to private talk where a conversation is shown.
void LMNewMediaViewController::updateBOOLvariable() {
    isDragging_ = false;
    isPublic_ = true;
    if (chatButton_) chatButton_->setBackgroundImage(ui::Image::named("nochatButton.png"));
    if (msgUserListbutton_) msgUserListbutton_->setEnabled(true);
}

// Swaps the user objects held by the screen for the ones the room now has under the same IDs;
// without an ID it tries them all. The conversation is read from chatUserItem_ itself, so an
// outdated object would go on showing its own messages.
void LMNewMediaViewController::renewChatTargets(std::optional<int64_t> userId) {
    const auto current = room();
    if (!current) return;
    auto renew = [&](std::shared_ptr<LMUserItem>& held) {
        // Id 0 is the input bar's "大家", no user of the room.
        if (!held || held->ID() == 0 || (userId && held->ID() != *userId)) return;
        // Somebody the room no longer knows keeps the old object, so a chat with a user who has
        // left stays usable. Entries are replaced in place, and currentRecentTag_ goes on pointing
        // at the same person.
        if (auto item = current->userItemWithId(held->ID()); item && item != held) held = std::move(item);
    };
    for (auto& entry : recentArray_) renew(entry);
    renew(chatUserItem_);
    renew(userItem_);
}

// Makes the user the chosen recipient. An entry with the same ID is reused, so nobody is listed
// twice, and this works even after the user has left the room.
void LMNewMediaViewController::addRecentOBJ(int64_t userId) {
    auto current = room();
    auto found = current ? current->userItemWithId(userId) : nullptr;
    for (size_t i = 0; i < recentArray_.size(); ++i) {
        if (recentArray_[i] && recentArray_[i]->ID() == userId) {
            currentRecentTag_ = static_cast<int>(i);
            if (msgUserListbutton_) msgUserListbutton_->setTitle(recentArray_[i]->name().value_or(""));
            return;
        }
    }
    // A user who is neither listed nor in the room is not added, and the earlier choice stands.
    if (!found) return;
    recentArray_.push_back(found);
    // The new entry is the last one: after three earlier entries its index is 3.
    currentRecentTag_ = static_cast<int>(recentArray_.size()) - 1;
    if (msgUserListbutton_) msgUserListbutton_->setTitle(found->name().value_or(""));
}
