// The room screen's user list with its search and user card (tab 102), and the private
// chats (tab 101): the list of partners with the unread badge and the conversation.
//
// Each of these tables answers its counts and rows from one snapshot taken when it asks
// for its row count; row updates and deletes work on that snapshot, so rows never shift
// under the table while the room manager changes the lists.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/MainHandOff.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "room/LMChatListCell.h"
#include "room/LMPrivateChatCell.h"
#include "room/LMReportUserViewController.h"
#include "room/LMSearchListCell.h"
#include "room/LMUserListCell.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace {

using UserPtr = std::shared_ptr<LMUserItem>;
using MessageList = std::vector<std::shared_ptr<LMBaseMessageItem>>;

// The same blue that makeUserListButton gives an unselected button; selectUserListTopButton puts
// it back from here, so the two have to match.
const ui::Color kCardBlue = ui::Color::rgb255(160, 215, 255);
constexpr double kUserRowHeight = 40;
constexpr double kChatListRowHeight = 67;
// The height given for a row of the conversation that has no message behind it.
constexpr double kPastEndRowHeight = 440;
// Five minutes. A longer pause between two neighbouring messages brings up a time above the later
// one.
constexpr auto kTimeGap = std::chrono::seconds(300);

std::string titleWithCount(const std::string& text, size_t count) {
    char number[32];
    std::snprintf(number, sizeof number, "(%d)", static_cast<int>(count));
    return text + number;
}

// Gives an empty value, a null pointer for the lists here, when the row is negative or past the
// end. Callers test the result in place of checking the index themselves.
template <class T>
T rowOf(const std::vector<T>& list, int row) {
    return row >= 0 && static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)] : T();
}

}  // namespace

// What the tables show at the moment. usersRows fills these lists; the cells, heights, selections
// and deletes read them, so a row number fits just the list its own table last counted.
struct LMNewMediaViewController::UsersPane {
    std::vector<UserPtr> userRows;     // user table 1020
    std::vector<UserPtr> resultRows;   // the search's results table (also 1020)
    std::vector<UserPtr> partnerRows;  // private list 1010
    MessageList messageRows;           // conversation 1030
    // Set while the table applies a row update: its counts come from the snapshot.
    bool holdSnapshot = false;
    // A message can be needed with and without the time above it, because that depends on the
    // message before it. The two heights are measured separately, and each stays empty until it is
    // first asked for.
    struct Heights {
        std::shared_ptr<LMBaseMessageItem> message;  // keeps the key's address taken
        std::optional<double> withTime, withoutTime;
    };
    std::unordered_map<const LMBaseMessageItem*, Heights> heights;
    // Used for measuring alone and never handed to a table, so measuring cannot disturb a cell on
    // screen.
    std::shared_ptr<LMPrivateChatCell> measureCell;
};

// Made at first use. A shared_ptr can be destroyed where UsersPane is merely declared, which lets
// the struct stay private to this file.
LMNewMediaViewController::UsersPane& LMNewMediaViewController::usersPane() {
    if (!usersPane_) usersPane_ = std::make_shared<UsersPane>();
    return *usersPane_;
}

// The search results table answers true as well, since it carries the user table's tag.
bool LMNewMediaViewController::isUsersTable(int tag) {
    return tag == kUserListTableTag || tag == kChatListTableTag || tag == kChatTableTag;
}

// --- Refresh -------------------------------------------------------------------------------------------

void LMNewMediaViewController::refresh() {
    // What the room manager handed to the main thread together (lines of one burst, say)
    // shares one refresh, after the last of them.
    if (foundation::MainHandOff::atBatchEnd(token_, "refresh", [this] { refresh(); })) return;
    // Just the tab on screen is refreshed. The others catch up when creatLeftButtonView reloads
    // them on the way in.
    switch (currentLeftButtonTag_) {
        case kPublicTab: refreshPublic(); break;
        case kPrivateTab: refreshChatList(); break;
        case kUserListTab: refreshUserList(); break;
        default: break;
    }
}

void LMNewMediaViewController::refreshUserList() {
    // During a search the lists are neither sorted nor reloaded, so the results stay as they are
    // under the user's finger.
    if (isSearchState_) return;
    auto current = room();
    if (current) {
        // Sorted before the reload below, because usersRows copies the lists as it finds them. The
        // microphone queue is left alone: its order is the queue itself.
        current->sortUserList();
        current->sortManagerUserList();
    }
    if (userListView_) {
        const struct {
            int tag;
            const char* key;
            const char* text;
            size_t count;
        } titles[] = {
            {kMicOrderButtonTag, "LMNewMediaViewController42", "麦序", current ? current->micOrderList().size() : 0},
            {kManagerButtonTag, "LMNewMediaViewController43", "管理", current ? current->managerUserList().size() : 0},
            {kEverybodyButtonTag, "LMNewMediaViewController44", "全部", current ? current->userCount() : 0},
        };
        for (const auto& title : titles)
            if (auto* button = dynamic_cast<ui::Button*>(userListView_->viewWithTag(title.tag)))
                button->setTitle(titleWithCount(LMLocalizedString(title.key, title.text), title.count));
    }
    if (userListTableView_) userListTableView_->reloadData();
}

// Reloads whichever is showing, the list of partners or the open conversation. In the conversation
// it follows new lines just when the reader was already at the bottom.
void LMNewMediaViewController::refreshChatList() {
    if (!isChatView_ || !chatTableView_) {
        if (chatListTableView_) chatListTableView_->reloadData();
        return;
    }
    ui::TableView& table = *chatTableView_;
    // Has to be worked out before the reload, which changes the content size. With an offset of
    // 300, a height of 400 and a content height of 703, 700 reaches 698 and counts as the end; the
    // 5 points forgive small offsets.
    const bool atEnd = table.contentOffset().y + table.bounds().height() >= table.contentSize().height - 5;
    table.reloadData();
    if (atEnd) {
        const int rows = table.numberOfRowsInSection(0);
        // An empty conversation is left out, since its last row would be -1.
        if (rows > 0) table.scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0), ui::TableViewScrollPosition::Bottom, false);
    }
}

// --- Room manager and account manager -------------------------------------------------------------------

void LMNewMediaViewController::OnUserListRefresh() {
    // The held users are renewed on whatever tab is open, because the chat target outlives a
    // change of tab. The visible list is refreshed afterwards.
    renewChatTargets();
    if (currentLeftButtonTag_ == kUserListTab) refresh();
}

void LMNewMediaViewController::OnUserEnter(int64_t userId) {
    // Somebody who comes back may have a new object in the room, so what is held under this ID is
    // exchanged for it.
    renewChatTargets(userId);
    if (currentLeftButtonTag_ == kUserListTab) refreshWithUserID(userId);
}

void LMNewMediaViewController::OnUserLeave(int64_t userId) {
    if (currentLeftButtonTag_ == kUserListTab) refreshWithUserID(userId);
}

// Updates just the part of the open tab that shows this user; on the public tab there is nothing
// to do.
void LMNewMediaViewController::OnUserInfoRefresh(int64_t userId) {
    switch (currentLeftButtonTag_) {
        case kAppsTab:
            // The user's own power may have changed, and with it the entries of the grid.
            if (auto current = user(); current && current->ID() == userId) CreatOtherSubView();
            break;
        case kUserListTab:
            if (userItem_ && userItem_->ID() == userId) updateInfoView();
            break;
        case kPrivateTab: refreshWithUserID(userId); break;
        default: break;
    }
}

void LMNewMediaViewController::OnUserInfo(int64_t userId) {
    // The answer to the request made by createUserInfoView. A late answer for a user whose card
    // has since been replaced is dropped by the ID test.
    if (userItem_ && userItem_->ID() == userId) updateInfoView();
}

void LMNewMediaViewController::OnUserInfoFail(int64_t userId) {
    // After a failed request the card is filled from what the held user already has.
    if (userItem_ && userItem_->ID() == userId) updateInfoView();
}

// --- Tables --------------------------------------------------------------------------------------------

int LMNewMediaViewController::usersRows(ui::TableView& table) {
    UsersPane& pane = usersPane();
    // Both tables carry the same tag, so the address decides which snapshot is meant.
    const bool results = searchDC_ && &table == &searchDC_->searchResultsTableView();
    switch (table.tag()) {
        case kUserListTableTag: {
            auto& rows = results ? pane.resultRows : pane.userRows;
            // In the middle of a row update the count has to agree with the rows just removed or
            // reloaded. A fresh copy from the room could differ by more than that, and the table
            // would find its numbers inconsistent.
            if (pane.holdSnapshot) return static_cast<int>(rows.size());
            rows.clear();
            // Until the screen has appeared the table stays empty; a reload after that fills it.
            if (!viewDidAppearYES_) return 0;
            if (isSearchState_) {
                rows = searchList_;
            } else if (auto current = room(); current && userListView_) {
                auto selected = [this](int tag) {
                    auto* button = dynamic_cast<ui::Button*>(userListView_->viewWithTag(tag));
                    return button && button->isSelected();
                };
                // The selected button above the list decides what is copied: the queue, the
                // managers or everybody. With none selected the list stays empty.
                if (selected(kMicOrderButtonTag)) rows = current->micOrderList();
                else if (selected(kManagerButtonTag)) rows = current->managerUserList();
                else if (selected(kEverybodyButtonTag)) rows = current->userList();
            }
            return static_cast<int>(rows.size());
        }
        case kChatListTableTag: {
            if (pane.holdSnapshot) return static_cast<int>(pane.partnerRows.size());
            auto current = room();
            // A copy, so partners added to or taken from the room's list later do not move rows
            // that are already shown.
            pane.partnerRows = viewDidAppearYES_ && current ? current->privateMessageList() : std::vector<UserPtr>();
            return static_cast<int>(pane.partnerRows.size());
        }
        case kChatTableTag: {
            if (pane.holdSnapshot) return static_cast<int>(pane.messageRows.size());
            pane.messageRows = chatUserItem_ ? chatUserItem_->privateMessageList() : MessageList();
            // Heights of messages no longer listed are dropped.
            for (auto it = pane.heights.begin(); it != pane.heights.end();) {
                // Dropping the entry also lets go of the message that the cache was keeping alive.
                const bool listed = std::any_of(pane.messageRows.begin(), pane.messageRows.end(),
                                                [&](const auto& m) { return m.get() == it->first; });
                it = listed ? std::next(it) : pane.heights.erase(it);
            }
            return static_cast<int>(pane.messageRows.size());
        }
        default: return 0;
    }
}

// Does not create the pane, so before a table has asked for its rows the answer is null. During a
// search the row is looked up in the results.
std::shared_ptr<LMUserItem> LMNewMediaViewController::currentUserItem(const ui::IndexPath& path) const {
    if (!usersPane_) return nullptr;
    return rowOf(isSearchState_ ? usersPane_->resultRows : usersPane_->userRows, path.row);
}

// Tells whether the time stands above a message: for the first row, on a new day, or more than 300
// seconds after the message before. For messages at 10:00, 10:04 and 10:10 the first and third
// show it, with gaps of 240 and 360 seconds; exactly 300 is not enough. The comparison is with the
// neighbour, not with the last time shown.
bool LMNewMediaViewController::showsTime(const MessageList& messages, size_t row) {
    // Row 0 gives true even for an empty list; a row past the end gives false.
    if (row == 0 || row >= messages.size()) return row == 0;
    const auto& now = messages[row];
    const auto& before = messages[row - 1];
    // With no date to compare, the time is shown.
    if (!now || !before) return true;
    return !LMDateCategory::isSameDay(now->createDate(), before->createDate()) ||
           now->createDate() - before->createDate() > kTimeGap;
}

// Reads the snapshot taken by usersRows and not the room, so the cell fits the count the table was
// given. Rows outside it come back null and are passed on as such.
std::shared_ptr<ui::TableViewCell> LMNewMediaViewController::usersCell(ui::TableView& table, const ui::IndexPath& path) {
    UsersPane& pane = usersPane();
    switch (table.tag()) {
        case kUserListTableTag: {
            const bool results = searchDC_ && &table == &searchDC_->searchResultsTableView();
            const UserPtr rowUser = rowOf(results ? pane.resultRows : pane.userRows, path.row);
            // The search state chooses the kind of cell, and the two kinds have identifiers of
            // their own, so a reused cell has the right class.
            if (isSearchState_) {
                auto cell = std::dynamic_pointer_cast<LMSearchListCell>(table.dequeueReusableCellWithIdentifier("CellSearch"));
                // The constructor already fills a new cell with the user, so just a reused one
                // needs the update that follows.
                if (!cell)
                    return std::make_shared<LMSearchListCell>(ui::TableViewCellStyle::Default, "CellSearch", rowUser.get());
                cell->updateWithUserItem(rowUser.get());
                return cell;
            }
            auto cell = std::dynamic_pointer_cast<LMUserListCell>(table.dequeueReusableCellWithIdentifier("CellIdentifier"));
            if (!cell)
                return std::make_shared<LMUserListCell>(ui::TableViewCellStyle::Default, "CellIdentifier", rowUser.get());
            cell->updateWithUserItem(rowUser.get());
            return cell;
        }
        case kChatListTableTag: {
            auto cell = std::dynamic_pointer_cast<LMChatListCell>(table.dequeueReusableCellWithIdentifier("CellPrivate"));
            if (!cell) cell = std::make_shared<LMChatListCell>(ui::TableViewCellStyle::Subtitle, "CellPrivate");
            cell->updateWithUserItem(rowOf(pane.partnerRows, path.row).get());
            return cell;
        }
        case kChatTableTag: {
            char identifier[48];
            // The row number is part of the identifier, so row 3 asks for "CellPrivateChat3" and
            // gets back a cell that was made for row 3.
            std::snprintf(identifier, sizeof identifier, "CellPrivateChat%d", path.row);
            auto cell = std::dynamic_pointer_cast<LMPrivateChatCell>(table.dequeueReusableCellWithIdentifier(identifier));
            if (!cell) {
                cell = std::make_shared<LMPrivateChatCell>(ui::TableViewCellStyle::Default, identifier);
                cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            }
            const auto message = rowOf(pane.messageRows, path.row);
            if (!message) {
                // A reused cell could still show the message it had before.
                cell->clearContent();
                return cell;
            }
            // Building the cell for a message is what counts as reading it. Measuring its height
            // does not mark it.
            message->setIsRead(true);
            cell->setTheUserItem(chatUserItem_);
            cell->updateWithMessageItem(message.get(), showsTime(pane.messageRows, static_cast<size_t>(path.row)));
            return cell;
        }
        default: return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    }
}

// The user and partner lists have fixed heights. For the conversation, the text is measured once
// by a spare cell and remembered by message, because the table asks for heights far more often
// than messages change.
double LMNewMediaViewController::usersRowHeight(ui::TableView& table, const ui::IndexPath& path) {
    switch (table.tag()) {
        case kUserListTableTag: return kUserRowHeight;
        case kChatListTableTag: return kChatListRowHeight;
        default: break;
    }
    UsersPane& pane = usersPane();
    const auto message = rowOf(pane.messageRows, path.row);
    if (!message) return kPastEndRowHeight;
    // The same rule as in usersCell, on the same snapshot. If the two differed, the cell would
    // draw a time for which the row has no space.
    const bool withTime = showsTime(pane.messageRows, static_cast<size_t>(path.row));
    auto& cached = pane.heights[message.get()];
    // While the cache holds the message, no new message can be given its address and so be taken
    // for it.
    cached.message = message;
    auto& height = withTime ? cached.withTime : cached.withoutTime;
    if (!height) {
        if (!pane.measureCell)
            pane.measureCell = std::make_shared<LMPrivateChatCell>(ui::TableViewCellStyle::Default, "CellPrivateChatMeasure");
        // The partner is set before the message, as in usersCell, so that the spare cell measures
        // under the same conditions.
        pane.measureCell->setTheUserItem(chatUserItem_);
        height = pane.measureCell->updateWithMessageItem1(message.get(), withTime);
    }
    // A measured height of 40 gives a row of 45, and the time strip comes on top of that where the
    // time is shown.
    return *height + 5 + (withTime ? LMPrivateText::kTimeStripHeight : 0);
}

void LMNewMediaViewController::usersDidSelect(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    UsersPane& pane = usersPane();
    if (table.tag() == kChatListTableTag) {
        const UserPtr partner = rowOf(pane.partnerRows, path.row);
        if (!partner) return;
        // Marked read before the conversation opens.
        partner->setAllPrivateMessageRead();
        // Has to be set before createChatView, whose table takes its messages from chatUserItem_.
        chatUserItem_ = partner;
        addRecentOBJ(partner->ID());
        createChatView();
        return;
    }
    if (table.tag() != kUserListTableTag) return;
    // Decided, and the chosen user taken, before the search is closed: the reload below empties
    // and refills the snapshot, after which the row number may mean somebody else.
    const bool results = searchDC_ && &table == &searchDC_->searchResultsTableView();
    const UserPtr chosen = rowOf(results ? pane.resultRows : pane.userRows, path.row);
    if (!chosen) return;
    userItem_ = chosen;
    if (results) {
        if (searchBar_) searchBarCancelButtonClicked(*searchBar_);
        table.setAlpha(0);
        // Cleared before the reload, or usersRows would fill the user list with the search results
        // once more.
        isSearchState_ = false;
        if (userListTableView_) userListTableView_->reloadData();
        searchDC_->setActive(false);
    }
    // A guest is asked to register and gets no card.
    if (LMManagerSeam::isGuest()) {
        LMViewUitily::defaultUitily().tipUserResgisterAlert();
        return;
    }
    // The placeholder user is no chat partner, so a tip takes the place of the card.
    if (LMUitily::defaultUitily().isNotUserItem(chosen->ID())) {
        addTipView(LMLocalizedString("TIP_SEND_CHAT_FAIL_NOT_USER", "不是有效的用户，请重新选择聊天对象!"));
        return;
    }
    createUserInfoView();
}

bool LMNewMediaViewController::tableViewCanEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath&) {
    return table.tag() == kChatListTableTag;
}

// Deletes a partner from the private list. The room and the snapshot lose the user first, then the
// table removes the row, with the snapshot held so that its count drops by exactly one.
void LMNewMediaViewController::tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                          const ui::IndexPath& path) {
    if (table.tag() != kChatListTableTag) return;
    UsersPane& pane = usersPane();
    if (style == ui::TableViewCellEditingStyle::Delete && path.section == 0) {
        // A pointer of its own, so the partner stays alive after leaving both lists.
        if (const UserPtr partner = rowOf(pane.partnerRows, path.row)) {
            partner->setAllPrivateMessageRead();
            if (auto current = room()) current->removeUserItemAtPrivateMessageList(partner);
            pane.partnerRows.erase(pane.partnerRows.begin() + path.row);
            pane.holdSnapshot = true;
            table.beginUpdates();
            table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
            table.endUpdates();
            pane.holdSnapshot = false;
        }
    }
    // The hold is over, so this takes a new snapshot and picks up whatever else changed in the
    // room's list meanwhile.
    table.reloadData();
}

// Redraws a single row of the private list. The row is looked up in the snapshot, since the room's
// own list may already be in another order.
void LMNewMediaViewController::refreshWithUserID(int64_t userId) {
    if (!chatListTableView_ || !usersPane_) return;
    UsersPane& pane = *usersPane_;
    const auto found = std::find_if(pane.partnerRows.begin(), pane.partnerRows.end(),
                                    [userId](const UserPtr& partner) { return partner && partner->ID() == userId; });
    if (found == pane.partnerRows.end()) return;
    const int row = static_cast<int>(found - pane.partnerRows.begin());
    // The table may not have loaded as many rows as the snapshot has, and reloading a row it lacks
    // has to be avoided.
    if (row >= chatListTableView_->numberOfRowsInSection(0)) return;
    // Held so that the table finds the same number of rows before and after the reload.
    pane.holdSnapshot = true;
    chatListTableView_->reloadRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)}, ui::TableViewRowAnimation::Fade);
    pane.holdSnapshot = false;
}

// --- List buttons and search ------------------------------------------------------------------------------

void LMNewMediaViewController::selectUserListTopButton(ui::Button& button) {
    // The search button shares this handler but selects no list, so it returns before the marks of
    // the other three are touched.
    if (button.tag() == kSearchButtonTag) {
        isSearchState_ = true;
        if (searchBar_) searchBar_->setAlpha(1);
        if (searchDC_) {
            searchDC_->searchResultsTableView().setTag(kUserListTableTag);
            searchDC_->setActive(true);
        }
        if (searchBar_) {
            searchBar_->becomeFirstResponder();
            view().bringSubviewToFront(searchBar_.get());
        }
        return;
    }
    if (!userListView_) return;
    // Counts through the tags, which therefore have to be consecutive and in the order of
    // userListLines_.
    for (int tag = kMicOrderButtonTag; tag <= kEverybodyButtonTag; ++tag) {
        auto* each = dynamic_cast<ui::Button*>(userListView_->viewWithTag(tag));
        if (!each) continue;
        const bool chosen = each == &button;
        each->setBackgroundImage(chosen ? ui::Image::named("userlisttopbutton.png") : nullptr);
        each->setTitleColor(chosen ? ui::Color::whiteColor() : kCardBlue);
        // usersRows asks isSelected to choose the list, so the flags have to be right before the
        // reload at the end.
        each->setSelected(chosen);
        const size_t index = static_cast<size_t>(tag - kMicOrderButtonTag);
        if (index < userListLines_.size() && userListLines_[index])
            userListLines_[index]->setImage(chosen ? nullptr : ui::Image::named("giftbomline.png"));
    }
    if (userListTableView_) userListTableView_->reloadData();
}

void LMNewMediaViewController::searchDisplayControllerDidBeginSearch(ui::SearchDisplayController& controller) {
    // Picking a result made the table transparent in usersDidSelect; it has to be visible again
    // for the next search.
    controller.searchResultsTableView().setAlpha(1);
    if (searchBar_) {
        searchBar_->setText("");
        searchBar_->becomeFirstResponder();
    }
    // The results of the last search would otherwise show before anything is typed.
    searchList_.clear();
    isSearchState_ = true;
}

// Searches at each change of the text and then puts the screen's own wording on the label for no
// results. Returning true asks the controller to reload its table.
bool LMNewMediaViewController::searchDisplayControllerShouldReloadTableForSearchString(
    ui::SearchDisplayController& controller, const std::string&) {
    searchResult();
    ui::SearchDisplayController* shown = &controller;
    // Put off to a later turn, because the label to be changed belongs to the reload that follows
    // this return.
    foundation::RunLoop::main().post(token_, [this, shown] {
        // Just the address is compared before anything is read through it, so a controller that
        // has been replaced by then is not touched.
        if (shown != searchDC_.get()) return;
        for (const auto& sub : shown->searchResultsTableView().subviews()) {
            auto* label = dynamic_cast<ui::Label*>(sub.get());
            if (!label || (label->text() != ui::SearchDisplayController::kNoResultsText && label->text() != "无结果"))
                continue;
            label->setText(LMLocalizedString("LMNewMediaViewController27", "对不起,没有符合您的搜索结果"));
            label->setLineBreakMode(ui::LineBreakMode::Clip);
            label->setNumberOfLines(0);
            label->setFrame(ui::Rect(0, 13, 320, 200));
            label->setTextAlignment(ui::TextAlignment::Center);
        }
    });
    return true;
}

void LMNewMediaViewController::searchResult() {
    // With an empty text the last results stay in searchList_; outside a search nothing is looked
    // up.
    if (!isSearchState_ || !searchBar_ || searchBar_->text().empty() || !searchDC_) return;
    auto current = room();
    // The room may give no list at all, which becomes an empty one here. The assignment has to
    // come before the reload, as usersRows copies searchList_.
    searchList_ = current ? current->searchResult(searchBar_->text(), userListType_).value_or(std::vector<UserPtr>())
                          : std::vector<UserPtr>();
    ui::TableView& results = searchDC_->searchResultsTableView();
    results.setTag(kUserListTableTag);
    results.reloadData();
}

void LMNewMediaViewController::searchDisplayControllerWillEndSearch(ui::SearchDisplayController&) {
    // Cleared so that the next reload of the user table shows the room's list again and
    // refreshUserList works once more.
    isSearchState_ = false;
    if (searchBar_) searchBar_->setAlpha(0);
}

// usersDidSelect calls this too when a result is picked, so the state, the bar and the keyboard
// are put away in one place.
void LMNewMediaViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    isSearchState_ = false;
    bar.setAlpha(0);
    bar.resignFirstResponder();
}

// --- User card ------------------------------------------------------------------------------------------

void LMNewMediaViewController::createUserInfoView() {
    // Opens the card for userItem_, which the caller has to set first. The view is built once and
    // used for each user after that; what differs from one user to the next is set after the
    // building block.
    if (!userItem_ || !rightView_) return;
    auto& account = LMOMGWebClientManager::defaultWebClient();
    // The answer comes back through OnUserInfo or OnUserInfoFail. Until then the card shows what
    // the held user already has.
    account.setDelegate(this);
    account.GetUserInfo(userItem_->ID());
    if (!userInfoView_) {
        const ui::Rect bounds = rightView_->bounds();
        const double width = bounds.width(), height = bounds.height();
        userInfoView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
        userInfoView_->setBackgroundColor(ui::Color::clearColor());
        auto back = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, height));
        back->setImage(ui::Image::named("rightImageView.png"));
        userInfoView_->addSubview(back);
        imageView_ = std::make_shared<LMImageView>(ui::Rect(10, 10, 40, 40));
        imageView_->setBackgroundColor(ui::Color::clearColor());
        imageView_->layer().setCornerRadius(10);
        imageView_->setClipsToBounds(true);
        userInfoView_->addSubview(imageView_);
        auto close = std::make_shared<ui::Button>(ui::Rect(width - 38, 0, 38, 38));
        close->setBackgroundImage(ui::Image::named("closebutton.png"));
        close->setAccessibilityLabel("close card");
        addTarget(*close, &LMNewMediaViewController::closeButtonClick);
        userInfoView_->addSubview(close);
        auto blueLabel = [&](const ui::Rect& frame, const ui::Font& font) {
            auto label = std::make_shared<ui::Label>(frame);
            label->setFont(font);
            label->setTextColor(kCardBlue);
            label->setBackgroundColor(ui::Color::clearColor());
            userInfoView_->addSubview(label);
            return label;
        };
        nameLabel_ = blueLabel(ui::Rect(60, 10, 170, 20), LMFontCategory::maxBoldFont());
        idLabel_ = blueLabel(ui::Rect(60, 30, 100, 20), LMFontCategory::maxFont());
        sexImageView_ = std::make_shared<ui::ImageView>(ui::Rect(160, 30, 20, 20));
        userInfoView_->addSubview(sexImageView_);
        // The addresses of the members are walked, not their values, because the views are being
        // created here. Just the y of 30 and the size matter now; updateInfoView works out the x.
        for (auto* icon : {&levelImageView_, &powerImageView_, &cameraImageView_}) {
            *icon = std::make_shared<ui::ImageView>(ui::Rect(0, 30, 20, 20));
            (*icon)->setBackgroundColor(ui::Color::clearColor());
            userInfoView_->addSubview(*icon);
        }
        areaLabel_ = blueLabel(ui::Rect(10, 75, 140, 20), LMFontCategory::middleFont());
        ageLabel_ = blueLabel(ui::Rect(140, 75, 100, 20), LMFontCategory::middleFont());
        auto caption = blueLabel(ui::Rect(10, 110, 50, 20), LMFontCategory::middleFont());
        caption->setText(LMLocalizedString("LMNewMediaViewController8", "签名 : "));
        caption->setAdjustsFontSizeToFitWidth(true);  // fits before the signature at x 52
        caption->setMinimumScaleFactor(0.75);
        moodContentLabel_ = blueLabel(ui::Rect(52, 110, 215, 20), LMFontCategory::middleFont());
        moodContentLabel_->setNumberOfLines(0);
        moodContentLabel_->setLineBreakMode(ui::LineBreakMode::CharacterWrap);
        // The three buttons stand in one row, 40 above the bottom edge, and differ in x, picture
        // and action.
        auto cardButton = [&](double x, const char* picture, const char* name, void (LMNewMediaViewController::*action)()) {
            auto button = std::make_shared<ui::Button>(ui::Rect(x, height - 40, 25, 25));
            button->setBackgroundImage(LMImageCategory::imageWithName(picture));
            button->setTitleColor(ui::Color::whiteColor());
            button->setAccessibilityLabel(name);
            addTarget(*button, action);
            userInfoView_->addSubview(button);
            return button;
        };
        registerButton_ = cardButton(45, "giftbutton", "card gift", &LMNewMediaViewController::showGiftListViewAction);
        showMessageButton_ =
            cardButton(120, "messagebutton", "card message", &LMNewMediaViewController::showMessageViewAction);
        reportButton_ = cardButton(195, "reportButton", "card report", &LMNewMediaViewController::showReportViewConAction);
    }
    const auto me = user();
    // On the user's own card there is nobody to give to, write to or report. The buttons are
    // hidden while isDragging_ is set as well.
    const bool hideButtons = isDragging_ || (me && me->ID() == userItem_->ID());
    for (auto* button : {registerButton_.get(), showMessageButton_.get(), reportButton_.get()}) button->setHidden(hideButtons);
    // On the private tab the card is not remembered, so coming back to the user list does not open
    // it by itself.
    isUserInfo_ = currentLeftButtonTag_ != kPrivateTab;
    hideInputView();
    rightView_->addSubview(userInfoView_);
    updateInfoView();
}

// Fills the card from userItem_. It runs when the card opens and again for news about that user,
// so it has to stand being repeated.
void LMNewMediaViewController::updateInfoView() {
    if (!userInfoView_ || !userItem_) return;
    const LMUserItem& shown = *userItem_;
    // The level and power pictures are set below just when there is one, so the last user's would
    // stay without this.
    for (auto* icon : {sexImageView_.get(), levelImageView_.get(), powerImageView_.get(), cameraImageView_.get()})
        icon->setImage(nullptr);
    LMUserRows::fillPhoto(*imageView_, shown);
    nameLabel_->setText(shown.name().value_or(""));
    char id[40];
    std::snprintf(id, sizeof id, "ID%lld", static_cast<long long>(shown.ID()));
    idLabel_->setText(id);
    // The label is made as wide as its text, because the icons line up behind it. A text 60 wide
    // gives a label of 65 that ends at 125, and the first icon stands at 127.
    idLabel_->setFrame(ui::Rect(60, 30, LMFontCategory::maxFont().sizeOf(id).width + 5, 20));
    const double y = idLabel_->frame().y();
    double x = idLabel_->frame().maxX() + 2;
    sexImageView_->setFrame(ui::Rect(x, y, 20, 20));
    // Type 1 gets the female picture; other values get the male one.
    sexImageView_->setImage(LMImageCategory::imageWithName(shown.sexType() == 1 ? "Icon_sex_female" : "Icon_sex_male"));
    const auto level = LMViewUitily::userLevelImageName(shown.peerLevel(), shown.vipLevel());
    // A missing icon leaves no gap. With the first icon at 127, a level takes 152 and a power 177;
    // without a level the power moves up to 152.
    if (level) {
        x += 25;
        levelImageView_->setFrame(ui::Rect(x, y, 20, 20));
        levelImageView_->setImage(LMImageCategory::imageWithName(*level));
    }
    if (const auto power = shown.showPower()) {
        x += 25;
        powerImageView_->setFrame(ui::Rect(x, y, 20, 20));
        powerImageView_->setImage(LMImageCategory::imageWithName(*power, "png"));
    }
    // The camera keeps its place after the last icon even when the user has none; the picture is
    // then empty.
    x += 25;
    cameraImageView_->setFrame(ui::Rect(x, y, 20, 20));
    cameraImageView_->setImage(shown.hasCamera() ? LMImageCategory::imageWithName("Icon_user_photo", "png") : nullptr);
    areaLabel_->setText(LMLocalizedString("LMNewMediaViewController21", "地区 :") + " " + userItem_->areaString());
    ageLabel_->setText(LMLocalizedString("LMNewMediaViewController22", "年龄 :") + " " + shown.ageString());
    const std::string mood = shown.moodContent().value_or("");
    const ui::Rect moodFrame = moodContentLabel_->frame();
    const double moodHeight = LMFontCategory::middleFont().sizeOf(mood, ui::Size{220, 10000}, ui::LineBreakMode::CharacterWrap).height;
    // The signature grows downwards: x, y and width stay, and the height follows the wrapped text.
    moodContentLabel_->setFrame(ui::Rect(moodFrame.x(), moodFrame.y(), moodFrame.width(), moodHeight));
    moodContentLabel_->setText(mood);
}

// The view is taken off the screen but kept for the next user. Clearing isUserInfo_ stops
// creatLeftButtonView from opening the card again.
void LMNewMediaViewController::closeButtonClick() {
    isUserInfo_ = false;
    if (userInfoView_) userInfoView_->removeFromSuperview();
    if (currentLeftButtonTag_ == kUserListTab && userListTableView_) userListTableView_->reloadData();
}

void LMNewMediaViewController::showMessageViewAction() {
    const auto me = user();
    if (!userItem_ || (me && me->ID() == userItem_->ID())) {
        addTipView(LMLocalizedString("TIP_SEND_CHAT_NOT_SEND_TO_ME", "您不能和自己聊天！"));
        return;
    }
    // Set before the tab is changed, since showing the private tab may at once open a conversation
    // with chatUserItem_.
    chatUserItem_ = userItem_;
    updatLeftButtonImageWithTag(kPrivateTab);
    creatLeftButtonView(kPrivateTab);
    addRecentOBJ(chatUserItem_->ID());
    createChatView();
    // Comes after createChatView, because opening the card had put the input bar away, and the
    // text field needs the bar to be there.
    showInputView();
    if (chatTextField_) chatTextField_->becomeFirstResponder();
}

void LMNewMediaViewController::showReportViewConAction() {
    if (LMManagerSeam::isGuest()) {
        LMViewUitily::defaultUitily().tipUserResgisterAlert();
        return;
    }
    if (!userItem_) return;
    auto report = std::make_shared<LMReportUserViewController>();
    report->setReportUserId(std::to_string(static_cast<long long>(userItem_->ID())));
    report->setShouldShowTabBar(false);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->pushViewController(report, true);
}

// Goes to a chat screen of its own through LMViewUitily, where showMessageViewAction stays in the
// room's private tab.
void LMNewMediaViewController::showChatViewAction() {
    const auto me = user();
    if (!userItem_ || (me && me->ID() == userItem_->ID())) {
        addTipView(LMLocalizedString("TIP_SEND_CHAT_NOT_SEND_TO_ME", "您不能和自己聊天！"));
        return;
    }
    LMViewUitily::defaultUitily().enterChatView(userItem_);
}

// --- Private chats -----------------------------------------------------------------------------------------

void LMNewMediaViewController::updateBadgeView() {
    auto current = room();
    // Counts afresh from the room, which also sets right whatever the single changes in
    // updateBadgeViewNot have added up to.
    unreadNum_ = current ? current->numUnreadMessage() : 0;
    if (chatMegTagImageView_) chatMegTagImageView_->setHidden(unreadNum_ <= 0);
}

void LMNewMediaViewController::updateBadgeViewNot(const foundation::Notification& note) {
    // The notification carries a change, not a total: with 2 unread, -2 gives 0 and hides the
    // badge. A notification without a number leaves the count alone.
    if (const int* change = note.info<int>()) unreadNum_ += *change;
    if (chatMegTagImageView_) chatMegTagImageView_->setHidden(unreadNum_ <= 0);
}

// Shows the conversation with chatUserItem_ over the private tab. The views are built the first
// time and used again for later partners; the reload below then brings in the messages of the
// present one.
void LMNewMediaViewController::createChatView() {
    if (!rightView_) return;
    if (!chatView_) {
        const ui::Rect bounds = rightView_->bounds();
        const double width = bounds.width(), height = bounds.height();
        chatView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
        chatView_->setBackgroundColor(ui::Color::clearColor());
        auto back = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, height));
        back->setImage(ui::Image::named("rightImageView.png"));
        chatView_->addSubview(back);
        chatTableView_ = std::make_shared<ui::TableView>(ui::Rect(5, 5, width - 10, height - 5), ui::TableViewStyle::Plain);
        chatTableView_->setDataSource(this);
        chatTableView_->setDelegate(this);
        chatTableView_->setClipsToBounds(true);
        chatTableView_->setBackgroundView(nullptr);
        chatTableView_->setBackgroundColor(ui::Color::clearColor());
        chatTableView_->setSeparatorColor(ui::Color::clearColor());
        chatTableView_->setTag(kChatTableTag);
        chatView_->addSubview(chatTableView_);
        auto close = std::make_shared<ui::Button>(ui::Rect(width - 38, 0, 38, 38));
        close->setBackgroundImage(ui::Image::named("closebutton.png"));
        close->setAccessibilityLabel("close conversation");
        addTarget(*close, &LMNewMediaViewController::chatViewcloseButtonClick);
        chatView_->addSubview(close);
        const double tableWidth = chatTableView_->bounds().width();
        // Sits above the first row, at y -148, so it comes into sight when the table is pulled
        // down.
        refreshHeaderView_ = std::make_shared<ui::View>(ui::Rect(0, -148, tableWidth, 148));
        refreshHeaderView_->setBackgroundColor(ui::Color::clearColor());
        refreshLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 125, tableWidth, 24));
        refreshLabel_->setFont(ui::Font::boldSystem(12));
        refreshLabel_->setTextAlignment(ui::TextAlignment::Center);
        refreshLabel_->setTextColor(kCardBlue);
        refreshLabel_->setBackgroundColor(ui::Color::clearColor());
        refreshLabel_->setText(LMLocalizedString("LMNewMediaViewController7", "下拉查看用户详细资料"));
        refreshHeaderView_->addSubview(refreshLabel_);
        chatTableView_->addSubview(refreshHeaderView_);
        // Weak for the same reason as on the public table: the recogniser belongs to a view this
        // screen owns.
        std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
            if (auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock())) me->showAndHideChatInputView();
        });
        tap->numberOfTapsRequired = 1;
        // Touches still reach the rows, so a tap can move the input bar without taking anything
        // from the cells.
        tap->setCancelsTouchesInView(false);
        tap->setDelegate(this);
        chatTableView_->addGestureRecognizer(tap);
    }
    if (chatButton_) chatButton_->setBackgroundImage(ui::Image::named("chatButton.png"));
    // An open conversation fixes the recipient, so it cannot be changed until the conversation is
    // closed.
    if (msgUserListbutton_) msgUserListbutton_->setEnabled(false);
    isChatView_ = true;
    isPublic_ = false;
    rightView_->addSubview(chatView_);
    // Has to come before the row count below, so that the scroll goes to the last message of this
    // partner.
    chatTableView_->reloadData();
    // Fitted to the bar as it is now, so the newest line shows above a bar already up.
    updateTableViewFrame();
    const int rows = chatTableView_->numberOfRowsInSection(0);
    if (rows > 0)
        chatTableView_->scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0), ui::TableViewScrollPosition::Bottom, true);
}

// Undoes what createChatView set: the recipient button, the chat picture and the flags for private
// talk. The view itself is kept.
void LMNewMediaViewController::chatViewcloseButtonClick() {
    if (msgUserListbutton_) msgUserListbutton_->setEnabled(true);
    if (chatButton_) chatButton_->setBackgroundImage(ui::Image::named("nochatButton.png"));
    isPublic_ = true;
    hideInputView();
    if (chatView_) chatView_->removeFromSuperview();
    isChatView_ = false;
    // The partners' rows are drawn again, since messages were marked read while the conversation
    // was open.
    if (chatListTableView_) chatListTableView_->reloadData();
}

void LMNewMediaViewController::reloadChatListTable() {
    // Once for what the room manager handed together (see refresh).
    if (foundation::MainHandOff::atBatchEnd(token_, "chat list", [this] { reloadChatListTable(); })) return;
    if (chatListTableView_) chatListTableView_->reloadData();
}

void LMNewMediaViewController::showConversationEnd() {
    // A true answer means the work has been put off and this method will be called again at the
    // end of the batch. The key keeps it apart from the other postponed refreshes.
    if (foundation::MainHandOff::atBatchEnd(token_, "conversation", [this] { showConversationEnd(); })) return;
    // Tested after the wait, because the conversation may have been closed in the meantime.
    if (!isChatView_ || !chatTableView_) return;
    chatTableView_->reloadData();
    const int rows = chatTableView_->numberOfRowsInSection(0);
    if (rows > 0)
        chatTableView_->scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0), ui::TableViewScrollPosition::Bottom, true);
}

// On the private tab this updates the list or the open conversation. On the other tabs it opens
// the conversation, but just for a private message that goes to the recipient now chosen.
void LMNewMediaViewController::OnPrivateChatNotify(const MessagePtr& message) {
    if (!message || isDragging_) return;
    if (currentLeftButtonTag_ == kPrivateTab) {
        if (!isChatView_) {
            reloadChatListTable();
            return;
        }
        if (!chatUserItem_ || !chatTableView_) return;
        const int64_t partner = chatUserItem_->ID();
        // A message between other people does not belong in this conversation. Both ends are
        // tested, so lines from the partner and lines to the partner pass.
        if (message->fromID() != partner && message->toID() != partner) return;
        // The conversation is on screen, so the message counts as read on arrival.
        message->setIsRead(true);
        showConversationEnd();
        return;
    }
    if (message->isPublic()) return;
    // No recipient has been chosen yet, or the index lies past the list.
    if (currentRecentTag_ < 0 || static_cast<size_t>(currentRecentTag_) >= recentArray_.size()) return;
    // A copy of the pointer, which stays valid whatever the calls below do to recentArray_.
    const UserPtr target = recentArray_[static_cast<size_t>(currentRecentTag_)];
    if (!target || message->toID() != target->ID()) return;
    updatLeftButtonImageWithTag(kPrivateTab);
    creatLeftButtonView(kPrivateTab);
    // Set before createChatView, so that its table loads the messages of this recipient.
    chatUserItem_ = target;
    addRecentOBJ(target->ID());
    createChatView();
}
