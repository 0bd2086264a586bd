/*
 * Runs a search for anchors or rooms, with isSearchRoom_ choosing the request, the history file
 * and the hot words. Outside a search, updateContentView rebuilds the history from its file and
 * loadHotWordButton lays the hot words below it, asking the web manager when none are kept.
 * Tapping an entry of either starts a search with its text. Requests leave through searchResult;
 * answers for the text still in the bar fill searchList_, which backs the results table. Choosing
 * a row records the text, ends the search and starts the entry into a room.
 */
#include "hall/LMSquareViewController.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "hall/LMHallRoomEntry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

LMWebClientManager& squareWeb() { return LMWebClientManager::defaultWebClient(); }

constexpr const char* kAnchorHistoryFile = "historyList";
constexpr const char* kRoomHistoryFile = "historyRoomList";
const ui::Color kHotWordColour = ui::Color::rgb255(244, 147, 97);

// Stored data that is not an array gives an empty history, and entries that are not objects are
// dropped, so callers can ask each entry for its \"text\" without testing its type.
std::vector<foundation::Json> historyFromFile(const std::string& name) {
    const foundation::Json list = LMUitily::defaultUitily().localListWithFileName(name).toJson();
    std::vector<foundation::Json> entries;
    if (!list.is_array()) return entries;
    for (const foundation::Json& entry : list)
        if (entry.is_object()) entries.push_back(entry);
    return entries;
}

// Wraps the entries in one JSON array, the form historyFromFile reads back. An empty history is
// written as an empty array, which is how a saved list gets wiped.
void historyToFile(const std::vector<foundation::Json>& history, const std::string& name) {
    foundation::Json list = foundation::Json::array();
    for (const auto& entry : history) list.push_back(entry);
    LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue::fromJson(list), name);
}

std::vector<std::string> wordsOf(const foundation::Json& answer) {
    std::vector<std::string> words;
    if (!answer.is_array()) return words;
    for (const foundation::Json& word : answer) words.push_back(foundation::json::stringValue(word));
    return words;
}

std::shared_ptr<ui::ImageView> stretchedPicture(const std::string& name, int cap, const ui::Rect& frame) {
    auto picture = std::make_shared<ui::ImageView>(frame);
    if (auto image = ui::Image::named(name)) picture->setImage(image->stretchable(cap, cap));
    return picture;
}

}  // namespace

// --- Rules -------------------------------------------------------------------------------------------------

double LMSquareViewController::wordWidth(const std::string& text) {
    // Must use the font of the buttons made in updateContentView and loadHotWordButton, system 14.
    // With another size there, the titles would no longer fit the widths computed from this.
    return ui::Font::system(14).sizeOf(text, ui::Size{320, 1000}, ui::LineBreakMode::Clip).width;
}

// Packs word indices into rows, in order and greedily. A word joins its row while gaps of 50 would
// still fit; when only gaps of 10 fit it becomes the row's last word; when not even those fit it
// opens the next row. If kRowWidth were 100, widths 40 and 30 would need 70 + 50 = 120 with wide
// gaps but 70 + 10 = 80 with narrow ones, so they share a row that is then closed.
std::vector<std::vector<int>> LMSquareViewController::splitRows(const std::vector<double>& widths) {
    std::vector<std::vector<int>> rows;
    const int count = static_cast<int>(widths.size());
    int start = 0, words = 1, n = 0;
    double total = 0;
    auto close = [&](int last) {
        std::vector<int> row;
        for (int i = start; i <= last; ++i) row.push_back(i);
        if (!row.empty()) rows.push_back(std::move(row));
    };
    while (n < count) {
        const double w = widths[static_cast<size_t>(n)];
        // A word wider than a whole row stops the packing, and the close after the loop puts it
        // into one row with everything left. With a limit of 100, widths 30, 120 and 20 all end in
        // a single row.
        if (w > kRowWidth) break;
        total = std::trunc(total + w);
        if (total + 50 * (words - 1) <= kRowWidth) {
            ++words;
            ++n;
        } else if (total + 10 * (words - 1) > kRowWidth) {
            // The word did not fit, so the row ends before it and n stays, to try the word again
            // as the first of a new row. That cannot repeat for the same word: a first word has no
            // gaps and is at most kRowWidth wide.
            close(n - 1);
            start = n;
            words = 1;
            total = 0;
        } else if (total + 10 * (words - 1) == kRowWidth) {
            // An exact fit with narrow gaps leaves the row open. A following word with any width
            // overflows it, which closes the row in the branch above.
            ++words;
            ++n;
        } else {
            close(n);
            start = n + 1;
            words = 1;
            total = 0;
            ++n;
        }
    }
    // Closes the row still open at the end. If the last word had already closed its row, start is
    // past it and the empty row is not added; an empty input likewise gives no rows.
    close(count - 1);
    return rows;
}

// Spreads what the words leave free evenly, one gap for each word including the last, so some
// space also stays at the right end. If kRowWidth were 100, widths 40 and 30 would leave 30, a gap
// of 15, and positions 25 and 25 + 15 + 40 = 80. The positions are whole numbers, since each sum
// is cut down.
std::vector<int> LMSquareViewController::rowPositions(const std::vector<double>& widths) {
    std::vector<int> xs;
    if (widths.empty()) return xs;
    double sum = 0;
    for (double w : widths) sum = std::trunc(sum + w);
    // A row wider than the panel (only after an overlong word) has no gaps.
    const int gap = std::max(0, static_cast<int>(kRowWidth - sum) / static_cast<int>(widths.size()));
    double x = 25;
    for (size_t i = 0; i < widths.size(); ++i) {
        xs.push_back(static_cast<int>(x));
        x = std::trunc(x + gap + widths[i]);
    }
    return xs;
}

// Puts the text at the front of the history and cuts the list to kHistoryLimit from the old end. A
// text already there moves up with its stored entry, keeping its \"state\"; a new one gets \"1\"
// for rooms and \"0\" for anchors. With \"a\", \"b\", \"c\" stored, searching \"c\" again gives
// \"c\", \"a\", \"b\". An empty text changes nothing.
std::vector<foundation::Json> LMSquareViewController::recordedHistory(std::vector<foundation::Json> history,
                                                                      const std::string& text, bool rooms) {
    if (text.empty()) return history;
    const auto same = std::find_if(history.begin(), history.end(), [&](const foundation::Json& entry) {
        return foundation::json::stringValue(entry, "text") == text;
    });
    foundation::Json entry;
    if (same != history.end()) {
        entry = *same;
        history.erase(same);
    } else {
        entry = foundation::Json::object();
        entry["text"] = text;
        entry["state"] = rooms ? "1" : "0";
    }
    history.insert(history.begin(), std::move(entry));
    if (history.size() > static_cast<size_t>(kHistoryLimit)) history.resize(kHistoryLimit);
    return history;
}

// --- Life cycle ------------------------------------------------------------------------------------------------

LMSquareViewController::LMSquareViewController() { setShowsDarkBaseImage(true); }

// The search controller, the bar and the segmented view hold pointers to this screen and may be
// kept by others, so each is told to forget it. The segmented view is left alone if another
// delegate has taken it over. The token also calls off a labelStep still posted to the run loop.
LMSquareViewController::~LMSquareViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(token_);
    foundation::RunLoop::main().cancelAll(token_);
    if (searchDC_) {
        searchDC_->setDelegate(nullptr);
        searchDC_->setSearchResultsDataSource(nullptr);
        searchDC_->setSearchResultsDelegate(nullptr);
    }
    if (searchBar_) searchBar_->setDelegate(nullptr);
    if (segmentedView_ && segmentedView_->delegate() == this) segmentedView_->setDelegate(nullptr);
    if (historyView_)
        for (const auto& sub : historyView_->subviews()) sub->layer().removeAllAnimations();
}

void LMSquareViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height() - 64;
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 320, height)));
}

void LMSquareViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    historyList_.reserve(10);
    historyRoomList_.reserve(10);
    hotWordsAnchorsArray_.reserve(10);
    hotWordsArray_.reserve(10);

    segmentedView_ = std::make_shared<LMCustomSegmentedView>(
        ui::Rect(0, 0, 320, 35),
        std::vector<std::string>{LMLocalizedString("LMANCHORS_TEXT", "搜主播"), LMLocalizedString("LMROOM_TEXT", "搜房间")},
        4);
    segmentedView_->setBackgroundColor(ui::Color::clearColor());
    segmentedView_->setDelegate(this);
    view().addSubview(segmentedView_);

    searchBar_ = LMSquareSearchBar::make(ui::Rect(20, segmentedView_->frame().maxY() + 10, 280, 44));
    searchBar_->setPlaceholder(LMLocalizedString("SEARCH_ANCHORS_TEXT", "搜索主播名或ID"));
    searchBar_->setAutocorrectionType(ui::TextAutocorrectionType::No);
    searchBar_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    searchBar_->setDelegate(this);
    view().addSubview(searchBar_);

    // The frames build on each other: the segments end at 35, the bar starts 10 lower and ends at
    // 89, and the scroll view takes the rest of the view from there.
    const double barBottom = searchBar_->frame().maxY();
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, barBottom, 320, view().bounds().height() - barBottom));
    scrollView_->setContentSize(ui::Size{320, view().bounds().height() - barBottom});
    scrollView_->setShowsHorizontalScrollIndicator(true);
    scrollView_->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(scrollView_);
    historyView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 0));
    historyView_->setBackgroundColor(ui::Color::clearColor());
    hotWordBackView_ = std::make_shared<ui::View>(ui::Rect(0, 90, 320, 0));
    hotWordBackView_->setBackgroundColor(ui::Color::clearColor());
    scrollView_->addSubview(historyView_);
    scrollView_->addSubview(hotWordBackView_);

    searchDC_ = std::make_unique<ui::SearchDisplayController>(searchBar_, this);
    searchDC_->setDelegate(this);
    searchDC_->setSearchResultsDataSource(this);
    searchDC_->setSearchResultsDelegate(this);
    searchDC_->searchResultsTableView().setBackgroundColor(ui::Color::clearColor());

    if (auto* nav = lmNavigationController()) nav->setUpTitleView(LMLocalizedString("SQUARE_NAV_TITLE", "搜索"));
    setShouldShowRoomBanner(true);
}

void LMSquareViewController::viewWillAppear(bool animated) {
    LMHallBaseViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->showNavigationbar(true);
    updateContentView();
}

void LMSquareViewController::viewDidUnload() {
    LMHallBaseViewController::viewDidUnload();
    // The pointers back to this screen are cleared before the controller and the bar are let go.
    // Callbacks can still come after this, which is why many methods test searchDC_ or searchBar_
    // first.
    if (searchDC_) {
        searchDC_->setDelegate(nullptr);
        searchDC_->setSearchResultsDataSource(nullptr);
        searchDC_->setSearchResultsDelegate(nullptr);
    }
    if (searchBar_) searchBar_->setDelegate(nullptr);
    searchDC_.reset();
    searchBar_.reset();
}

void LMSquareViewController::selectedSegmentIndex(int index) {
    // Choosing the same segment again must not rebuild the panels. A real change sets
    // isSearchRoom_ before updateContentView, which reads it to pick the history file and the hot
    // words.
    if (index == currentSegmentIndex_) return;
    currentSegmentIndex_ = index;
    searchBar_->setPlaceholder(index == 1 ? LMLocalizedString("LMSquareViewController1", "搜索房间名或ID")
                                          : LMLocalizedString("SEARCH_ANCHORS_TEXT", "搜索主播名或ID"));
    isSearchRoom_ = index != 0;
    updateContentView();
}

// --- Searching ---------------------------------------------------------------------------------------------------

void LMSquareViewController::searchDisplayControllerWillBeginSearch(ui::SearchDisplayController&) {
    LMSquareSearchBar::attachKeyboard(*searchBar_);
    searchBar_->setFrame(ui::Rect(0, 0, 320, 44));
    segmentedView_->setHidden(true);
    ui::Application::sharedApplication().setStatusBarHidden(true);
    // Having no list is different from an empty one: it means no answer has come in this search,
    // and OnSearchIDResult then has nothing to add to.
    searchList_.reset();
    isSearchState_ = true;
    historyView_->setHidden(true);
    hotWordBackView_->setHidden(true);
    // Runs last because both searches do nothing until isSearchState_ is set. It covers a bar that
    // already holds text when the search begins.
    searchResult();
}

void LMSquareViewController::searchDisplayControllerWillEndSearch(ui::SearchDisplayController&) {
    searchBar_->setFrame(ui::Rect(0, segmentedView_->frame().height(), 320, 44));
    segmentedView_->setHidden(false);
    ui::Application::sharedApplication().setStatusBarHidden(false);
    historyView_->setHidden(false);
    hotWordBackView_->setHidden(false);
    isSearchState_ = false;
}

void LMSquareViewController::searchResult() {
    if (isSearchRoom_)
        searchRoomResult();
    else
        searchanchorsResult();
}

void LMSquareViewController::searchRoomResult() {
    if (!isSearchState_ || searchBar_->text().empty()) return;
    squareWeb().searchRoomListAccordeName(searchBar_->text());
}

void LMSquareViewController::searchanchorsResult() {
    if (!isSearchState_ || searchBar_->text().empty()) return;
    // The web manager is pointed at this screen before the request goes out, so that the answer
    // comes back here.
    squareWeb().setDelegate(this);
    squareWeb().getSearchanchorsList(searchBar_->text(), 0, kAnchorPage);
}

void LMSquareViewController::searchBarSearchButtonClicked(ui::SearchBar&) { searchResult(); }

void LMSquareViewController::searchBarTextDidChange(ui::SearchBar&, const std::string&) {
    // Results for the earlier text go at once, before an answer for the new one. The list is
    // emptied rather than reset, so a list that existed still counts as present.
    if (searchList_) searchList_->clear();
    if (searchDC_) searchDC_->searchResultsTableView().reloadData();
}

bool LMSquareViewController::searchDisplayControllerShouldReloadTableForSearchString(ui::SearchDisplayController& controller,
                                                                                   const std::string&) {
    searchResult();
    controller.setDelegate(this);
    // The toolkit's own \"no results\" label is looked for one run loop step later, after this
    // callback has returned. The work is posted on token_, so the destructor can call it off.
    foundation::RunLoop::main().post(token_, [this] { labelStep(); });
    // No reload now: the table is reloaded when the answer arrives, in showResults or
    // OnSearchIDResult.
    return false;
}

void LMSquareViewController::labelStep() {
    if (!searchDC_) return;
    for (const auto& sub : searchDC_->searchResultsTableView().subviews()) {
        auto* label = dynamic_cast<ui::Label*>(sub.get());
        if (!label) continue;
        const std::string text = label->text();
        // Picks the toolkit's label by its known wordings, or by kNoResultTag once an earlier pass
        // has blanked it. The first wording is replaced by the screen's own message right away.
        // The other two are blanked and tagged, so nothing claims an empty result while the
        // request is still out, and updateSearchTableView writes the message when the answer
        // really is empty.
        if (text != ui::SearchDisplayController::kNoResultsText && text != "无结果" && text != "沒有結果" &&
            label->tag() != kNoResultTag)
            continue;
        if (text == ui::SearchDisplayController::kNoResultsText) {
            label->setText(LMLocalizedString("LMSquareViewController10", "对不起,没有符合您的搜索结果"));
            // White on the dark base picture, as updateSearchTableView draws the text (the
            // platform's grey reads 3.9:1 there).
            label->setTextColor(ui::Color::whiteColor());
        } else {
            label->setText("");
            label->setTag(kNoResultTag);
        }
        label->setLineBreakMode(ui::LineBreakMode::Clip);
        label->setNumberOfLines(0);
        label->setFrame(ui::Rect(0, 13, 320, 200));
        label->setTextAlignment(ui::TextAlignment::Center);
        break;
    }
}

void LMSquareViewController::updateSearchTableView() {
    if (!searchDC_) return;
    for (const auto& sub : searchDC_->searchResultsTableView().subviews()) {
        auto* label = dynamic_cast<ui::Label*>(sub.get());
        // Only a label that labelStep has tagged is filled, so this has no effect until that step
        // has run for such a label.
        if (!label || label->tag() != kNoResultTag) continue;
        label->setText(LMLocalizedString("LMSquareViewController10", "对不起,没有符合您的搜索结果"));
        label->setTextColor(ui::Color::whiteColor());
    }
}

void LMSquareViewController::searchDisplayControllerDidLoadSearchResultsTableView(ui::SearchDisplayController&,
                                                                                 ui::TableView& tableView) {
    tableView.setBackgroundColor(ui::Color::clearColor());
    tableView.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    if (ui::View* holder = tableView.superview()) holder->bringSubviewToFront(&tableView);
    tableView.reloadData();
}

void LMSquareViewController::searchDisplayControllerWillShowSearchResultsTableView(ui::SearchDisplayController&,
                                                                                  ui::TableView&) {
    // Removing first keeps one registration however often the table is shown; without it each
    // showing would add another keyboard callback.
    foundation::NotificationCenter::defaultCenter().removeObserver(token_);
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, ui::kKeyboardWillHideNotification, nullptr, [this](const foundation::Notification&) { keyboardWillHide(); });
}

void LMSquareViewController::searchDisplayControllerDidHideSearchResultsTableView(ui::SearchDisplayController&,
                                                                                 ui::TableView&) {
    foundation::NotificationCenter::defaultCenter().removeObserver(token_);
}

void LMSquareViewController::keyboardWillHide() {
    if (!searchDC_) return;
    ui::TableView& table = searchDC_->searchResultsTableView();
    table.setContentInset(ui::EdgeInsets{});
    table.setScrollIndicatorInsets(ui::EdgeInsets{});
}

// --- Answers -------------------------------------------------------------------------------------------------

bool LMSquareViewController::answersCurrentSearch(const LMSearchRequest& asked, bool rooms) const {
    // Answers overlap: only the one for the text and the kind shown counts.
    return isSearchRoom_ == rooms && searchBar_ && asked.text == searchBar_->text();
}

// Requests go out as the text changes, so answers can come late. If \"ab\" was asked and the bar
// now reads \"abc\", the answer for \"ab\" is dropped, as is a room answer after a switch to
// anchors.
void LMSquareViewController::OnSearchNameResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) {
    if (answersCurrentSearch(asked, true)) OnSearchNameResult(rooms);
}

void LMSquareViewController::OnSearchIDResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) {
    if (answersCurrentSearch(asked, true)) OnSearchIDResult(rooms);
}

void LMSquareViewController::OnAnchorsSearchNameResultForRequest(const AnchorList& anchors, const LMSearchRequest& asked) {
    if (answersCurrentSearch(asked, false)) OnAnchorsSearchNameResult(anchors);
}

void LMSquareViewController::showResults(std::vector<SearchItem> items) {
    // Read before the move below, after which items no longer tells how many there were.
    const bool empty = items.empty();
    searchList_ = std::move(items);
    if (!searchDC_) return;
    ui::TableView& table = searchDC_->searchResultsTableView();
    table.reloadData();
    if (ui::View* holder = table.superview()) holder->bringSubviewToFront(&table);
    if (empty) updateSearchTableView();
}

// Replaces the list, whereas OnSearchIDResult adds to it. A null answer shows as an empty result,
// and null rooms are left out so that the table code can use each entry without a test.
void LMSquareViewController::OnSearchNameResult(const RoomList& rooms) {
    std::vector<SearchItem> items;
    if (rooms)
        for (const auto& room : *rooms)
            if (room) items.emplace_back(room);
    showResults(std::move(items));
}

void LMSquareViewController::OnAnchorsSearchNameResult(const AnchorList& anchors) {
    std::vector<SearchItem> items;
    for (const auto& anchor : anchors)
        if (anchor) items.emplace_back(anchor);
    showResults(std::move(items));
}

void LMSquareViewController::OnSearchIDResult(const RoomList& rooms) {
    // Matches by ID join the list on screen. Before a list exists in this search there is nothing
    // to join, and the answer is ignored.
    if (!searchList_) return;
    if (rooms)
        for (const auto& room : *rooms)
            if (room) searchList_->emplace_back(room);
    if (searchDC_) searchDC_->searchResultsTableView().reloadData();
}

// --- Results table ---------------------------------------------------------------------------------------------

std::shared_ptr<LMHotUserItem> LMSquareViewController::currentAnchorsItem(const ui::IndexPath& indexPath) const {
    // A row beyond the list gives null, and so does a row of the other kind. For a valid row just
    // one of this method and currentRoomItem gives an item, and the cell and selection code choose
    // by that.
    if (!searchList_ || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= searchList_->size()) return nullptr;
    const auto* anchor = std::get_if<std::shared_ptr<LMHotUserItem>>(&(*searchList_)[static_cast<size_t>(indexPath.row)]);
    return anchor ? *anchor : nullptr;
}

std::shared_ptr<LMRoomItem> LMSquareViewController::currentRoomItem(const ui::IndexPath& indexPath) const {
    if (!searchList_ || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= searchList_->size()) return nullptr;
    const auto* room = std::get_if<std::shared_ptr<LMRoomItem>>(&(*searchList_)[static_cast<size_t>(indexPath.row)]);
    return room ? *room : nullptr;
}

int LMSquareViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return searchList_ ? static_cast<int>(searchList_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> LMSquareViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LMRoomListCell>(tableView.dequeueReusableCellWithIdentifier("SearchRoomCell"));
    if (!cell) cell = std::make_shared<LMRoomListCell>(ui::TableViewCellStyle::Subtitle, "SearchRoomCell");
    std::string picture;
    if (auto anchor = currentAnchorsItem(indexPath)) {
        cell->nameLabel().setText(anchor->name.value_or(""));
        cell->idLabel().setText(std::to_string(anchor->ID));
        cell->numLabel().setText("［" + std::to_string(anchor->curUserNum) + "人］ ");
        cell->lockImageView().setHidden(true);
        picture = anchor->picURL.value_or("");
    } else if (auto room = currentRoomItem(indexPath)) {
        cell->nameLabel().setText(room->name().value_or(""));
        cell->idLabel().setText(std::to_string(room->ID()));
        cell->numLabel().setText(room->roomcurUserNumAndMaxNumUser());
        cell->lockImageView().setHidden(!room->isLock());
        picture = room->picURL().value_or("");
    }
    cell->roomImageView().setImage(ui::Image::named("Default_room_pic.png"));
    // A reused cell stops waiting for its earlier picture, even when this row has none.
    cell->roomImageView().setImageViewWithPath(picture, 2);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void LMSquareViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The text is saved while the bar still holds it, and before updateContentView, which reads
    // the history back from the file. The row's item is then taken as a shared pointer before the
    // search is closed, so the entry does not depend on what closing does to the list.
    recordSearchText();
    updateContentView();
    // Kept so that deselectRemembered can clear the highlight once the room entry is answered,
    // whether it succeeded or failed.
    currentIndexPath_ = indexPath;
    auto room = currentRoomItem(indexPath);
    auto anchor = currentAnchorsItem(indexPath);
    if (searchDC_) searchDC_->setActive(false);
    if (isSearchRoom_) {
        if (room) LMHallRoomEntry::enterRoom(*this, room, 1);
    } else if (anchor) {
        LMHallRoomEntry::enterAnchorRoom(*this, anchor);
    }
}

void LMSquareViewController::deselectRemembered() {
    if (currentIndexPath_ && searchDC_) searchDC_->searchResultsTableView().deselectRowAtIndexPath(*currentIndexPath_, true);
}

void LMSquareViewController::OnLoginRoomSucc() {
    removeFullLoadView();
    // Only the answer to this screen's own entry opens the room (see LMHallRoomEntry).
    if (LMViewUitily::defaultUitily().endRoomEntry(*this))
        LMViewUitily::defaultUitily().enterRoomHomeView();
    else
        roomSessionChanged();
    deselectRemembered();
}

void LMSquareViewController::OnLoginRoomFailed(int, const std::optional<std::string>& error) {
    // An answer to some other entry still means the room session may differ, so it is passed on to
    // roomSessionChanged. The load view, the tip and the highlight are handled the same for both.
    if (!LMViewUitily::defaultUitily().endRoomEntry(*this)) roomSessionChanged();
    removeFullLoadView();
    addTipView(error && !error->empty() ? *error
                                        : LMLocalizedString("ERROR_CBY_LOGIN_ROOM_ERROR", "进入房间失败，请您重新尝试！"));
    deselectRemembered();
}

void LMSquareViewController::enterLoginView() { LMViewUitily::defaultUitily().enterLoginViewWithType(0); }

void LMSquareViewController::OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) {
    // Code 1 returns without a login screen, and so does code 1000 with user -1, which tries the
    // saved account again. The other cases show a tip and fall out of the switch to
    // enterLoginView; code 5 shows the reason it was given, or an empty text without one.
    switch (code) {
    case 1:
        if (!LMManagerSeam::isGuest())
            if (auto* nav = lmNavigationController()) nav->hideRightItem();
        return;
    case 2: addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
    case 5: addTipView(failReason.value_or("")); break;
    case 1000:
        if (userId == -1) {
            LMViewUitily::defaultUitily().loginWithSaveUser();
            return;
        }
        addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！"));
        break;
    default: addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
    enterLoginView();
}

// --- History and hot words -------------------------------------------------------------------------------------

std::string LMSquareViewController::historyFile() const { return isSearchRoom_ ? kRoomHistoryFile : kAnchorHistoryFile; }

// Reads the file again on each call and stores the result in the member for the current kind. The
// history buttons carry positions in that member, so it has to match what updateContentView draws.
std::vector<foundation::Json>& LMSquareViewController::currentHistoryArray() {
    auto& history = isSearchRoom_ ? historyRoomList_ : historyList_;
    history = historyFromFile(historyFile());
    return history;
}

void LMSquareViewController::recordSearchText() {
    if (!searchBar_ || searchBar_->text().empty()) return;
    auto& history = isSearchRoom_ ? historyRoomList_ : historyList_;
    history = recordedHistory(historyFromFile(historyFile()), searchBar_->text(), isSearchRoom_);
    historyToFile(history, historyFile());
}

void LMSquareViewController::updateContentView() {
    if (!historyView_) return;
    // The loop runs over a copy, because removeFromSuperview changes the list of subviews.
    // Stopping the animations and dropping the buttons also ends a delete run still under way.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(historyView_->subviews())) {
        sub->layer().removeAllAnimations();
        sub->removeFromSuperview();
    }
    const std::vector<foundation::Json>& history = currentHistoryArray();
    const int entries = static_cast<int>(history.size());
    if (entries == 0) {
        historyView_->removeFromSuperview();
        historyView_->setFrame(ui::Rect(0, searchBar_->frame().maxY(), 320, 0));
        hotWordBackView_->setFrame(ui::Rect(0, historyView_->frame().maxY(), 320, 200));
    } else {
        if (historyView_->superview() != scrollView_.get()) scrollView_->addSubview(historyView_);
        historyView_->setFrame(ui::Rect(0, 5, 320, 40.0 * entries));
        const double bottom = historyView_->frame().maxY();
        // Keeps the hot words from moving up for a short history. Two entries end at 5 + 80 = 85,
        // so the panel stays at 90; three end at 125 and push it to 134.
        hotWordBackView_->setFrame(bottom >= 99 ? ui::Rect(0, bottom + 9, 320, 200) : ui::Rect(0, 90, 320, 180));
        for (int i = 0; i < std::min(entries, kHistoryLimit); ++i) {
            const std::string text = foundation::json::stringValue(history[static_cast<size_t>(i)], "text");
            auto button = std::make_shared<ui::Button>(ui::Rect(20, 40.0 * i, wordWidth(text) + 20, 35));
            button->setBackgroundColor(ui::Color::clearColor());
            // The tag is kHistoryTag plus the position in the history. historyButtonClick turns it
            // back into an index, and the delete run steps through the buttons by it.
            button->setTag(kHistoryTag + i);
            button->setTitle(LMStringCategory::currentAppLocatiStringEXT(text));
            button->setTitleColor(ui::Color::white(0.2));
            button->titleLabel().setFont(ui::Font::system(14));
            button->addTarget(
                this, [this](ui::Control& sender, const ui::Event*) { historyButtonClick(static_cast<ui::Button&>(sender)); },
                ui::kControlEventTouchUpInside);
            historyView_->addSubview(button);
        }
        const double height = historyView_->frame().height();
        // Centred on the panel's height: with two entries, (80 - 35) / 2 puts it at 22.5.
        auto clear = std::make_shared<ui::Button>(
            ui::Rect(view().bounds().width() - 55, height - 35 > 0 ? (height - 35) / 2 : 0, 35, 35),
            ui::ButtonType::RoundedRect);
        clear->setBackgroundImage(ui::Image::named("search_del_button.png"));
        clear->setBackgroundImage(ui::Image::named("search_del_button_select.png"), ui::kControlStateHighlighted);
        clear->addTarget(
            this, [this](ui::Control&, const ui::Event*) { historyDelButtonClick(); }, ui::kControlEventTouchUpInside);
        historyView_->addSubview(clear);
        historyView_->insertSubview(stretchedPicture("white_history_BG.png", 10, ui::Rect(20, 0, 280, height)), 0);
    }
    loadHotWordButton();
}

// Null means the words have been asked for and are not here yet. The answer stores them and calls
// loadHotWordButton again, which then finds them. Words once stored are used for the life of the
// screen, separately for rooms and anchors.
std::optional<std::vector<std::string>> LMSquareViewController::currentHotArray() {
    const auto& words = isSearchRoom_ ? hotWordsArray_ : hotWordsAnchorsArray_;
    if (!words.empty()) return words;
    squareWeb().setDelegate(this);
    if (isSearchRoom_)
        squareWeb().getSearchHotWord();
    else
        squareWeb().getSearchAnchorsHotWord();
    return std::nullopt;
}

std::vector<std::vector<std::string>> LMSquareViewController::splitMethod(const std::vector<std::string>& words) const {
    std::vector<double> widths;
    for (const auto& word : words) widths.push_back(wordWidth(word));
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : splitRows(widths)) {
        rows.emplace_back();
        for (int index : row) rows.back().push_back(words[static_cast<size_t>(index)]);
    }
    return rows;
}

void LMSquareViewController::loadHotWordButton() {
    if (!hotWordBackView_) return;
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(hotWordBackView_->subviews())) sub->removeFromSuperview();
    auto title = std::make_shared<ui::Label>(ui::Rect(30, 5, 300, 20));
    title->setText(LMLocalizedString("LMHOTWORD_TEXT", "大家都在搜"));
    title->setFont(ui::Font::system(14));
    title->setTextColor(ui::Color::white(0, 0.77));
    title->setBackgroundColor(ui::Color::clearColor());
    hotWordBackView_->addSubview(title);
    auto line = std::make_shared<ui::ImageView>(ui::Rect(20, 32, 280, 1));
    line->setImage(ui::Image::named("Image_LineF.png"));
    hotWordBackView_->addSubview(line);

    const std::optional<std::vector<std::string>> words = currentHotArray();
    // While the words are on their way the panel shows just its title and line, in the frame
    // updateContentView gave it.
    if (!words) return;
    std::vector<double> widths;
    for (const auto& word : *words) widths.push_back(wordWidth(word));
    const std::vector<std::vector<int>> rows = splitRows(widths);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<double> rowWidths;
        for (int index : rows[r]) rowWidths.push_back(widths[static_cast<size_t>(index)]);
        const std::vector<int> xs = rowPositions(rowWidths);
        for (size_t k = 0; k < rows[r].size(); ++k) {
            const int index = rows[r][k];
            auto button = std::make_shared<ui::Button>(ui::Rect(xs[k], 42 + kHotRowHeight * r, rowWidths[k], kHotRowHeight));
            // The tag carries the index in the whole word list, not the place in the row, because
            // hotWordButtonClick looks the word up there.
            button->setTag(kHotWordTag + index);
            button->setTitle(LMStringCategory::currentAppLocatiString((*words)[static_cast<size_t>(index)]));
            button->setTitleColor(kHotWordColour);
            button->titleLabel().setFont(ui::Font::system(14));
            button->setBackgroundColor(ui::Color::clearColor());
            button->addTarget(
                this, [this](ui::Control& sender, const ui::Event*) { hotWordButtonClick(static_cast<ui::Button&>(sender)); },
                ui::kControlEventTouchUpInside);
            hotWordBackView_->addSubview(button);
        }
    }
    ui::Rect frame = hotWordBackView_->frame();
    // The 52 is the 42 above the first row plus 10 below the last. The background picture goes in
    // after this, once the height is known, at index 0 so that it lies behind the words.
    frame.size.height = kHotRowHeight * static_cast<double>(rows.size()) + 52;
    hotWordBackView_->setFrame(frame);
    scrollView_->setContentSize(ui::Size{320, historyView_->frame().height() + frame.height() + 20});
    hotWordBackView_->insertSubview(stretchedPicture("white_alpha_BG.png", 6, ui::Rect(20, 0, 280, frame.height())), 0);
}

void LMSquareViewController::OnSearchHotWord(const foundation::Json& answer) {
    std::vector<std::string> words = wordsOf(answer);
    // An empty answer must not redraw the panel: loadHotWordButton would find no stored words and
    // ask again, and each further empty answer would repeat that.
    if (words.empty()) return;
    hotWordsArray_ = std::move(words);
    loadHotWordButton();
}

void LMSquareViewController::OnSearchAnchorsHotWord(const foundation::Json& answer) {
    std::vector<std::string> words = wordsOf(answer);
    if (words.empty()) return;
    hotWordsAnchorsArray_ = std::move(words);
    loadHotWordButton();
}

void LMSquareViewController::hotWordButtonClick(const ui::Button& button) {
    const auto& words = isSearchRoom_ ? hotWordsArray_ : hotWordsAnchorsArray_;
    const int index = button.tag() - kHotWordTag;
    if (index < 0 || static_cast<size_t>(index) >= words.size()) return;
    // Copied out before the search starts, so the text set at the end does not depend on the list
    // staying as it is.
    const std::string word = words[static_cast<size_t>(index)];
    searchDC_->setActive(true, true);
    searchBar_->becomeFirstResponder();
    searchBar_->setText(word);
}

void LMSquareViewController::historyButtonClick(const ui::Button& button) {
    const auto& history = isSearchRoom_ ? historyRoomList_ : historyList_;
    const int index = button.tag() - kHistoryTag;
    if (index < 0 || static_cast<size_t>(index) >= history.size()) return;
    // Takes the stored text and not the button's title, which has been through
    // currentAppLocatiStringEXT and may read differently.
    const std::string text = foundation::json::stringValue(history[static_cast<size_t>(index)], "text");
    searchDC_->setActive(true, true);
    searchBar_->becomeFirstResponder();
    searchBar_->setText(text);
}

// Starts a run that sends the history buttons off one after another. Each animation's end calls
// animationDidStop, which moves curAnimationTag_ on and starts the next button. The saved list is
// cleared only after the last one, so a run cut short leaves the history as it was.
void LMSquareViewController::historyDelButtonClick() {
    curAnimationTag_ = kHistoryTag;
    deleHisViewAnm(historyView_->viewWithTag(kHistoryTag), std::to_string(kHistoryTag));
}

void LMSquareViewController::deleHisViewAnm(ui::View* button, const std::string& animationName) {
    if (!button || button == historyView_.get()) return;
    const ui::Rect frame = button->frame();
    // The curve from the button's corner to (20, 20), bending through (20, its y).
    std::vector<ui::Point> path;
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
        // A quadratic curve in 17 points from a to b, with c as its control point. The third
        // history button starts at (20, 80), so at t 0.5 its y is 0.25 * 80 + 0.5 * 80 + 0.25 * 20
        // = 65. All history buttons start at x 20, so their x stays 20 throughout.
        const double t = static_cast<double>(i) / kSteps;
        const ui::Point a = frame.origin, c{20, frame.y()}, b{20, 20};
        path.push_back(ui::Point{(1 - t) * (1 - t) * a.x + 2 * (1 - t) * t * c.x + t * t * b.x,
                                 (1 - t) * (1 - t) * a.y + 2 * (1 - t) * t * c.y + t * t * b.y});
    }
    auto position = std::make_shared<ui::KeyframeAnimation>(ui::KeyframeAnimation::make("position"));
    position->path = std::move(path);
    auto shrink = std::make_shared<ui::BasicAnimation>(ui::BasicAnimation::make("transform"));
    shrink->fromValue = ui::AffineTransform::identity();
    shrink->toValue = ui::AffineTransform::scale(0.1, 0.1);
    auto fade = std::make_shared<ui::BasicAnimation>(ui::BasicAnimation::make("opacity"));
    fade->fromValue = 1.0;
    fade->toValue = 0.01;
    ui::AnimationGroup group;
    group.animations = {position, shrink, fade};
    group.duration = kFlySeconds;
    // The end state is held: the button stays small and nearly invisible until updateContentView
    // removes it. Otherwise it would jump back into its row while the later ones are still
    // leaving.
    group.removedOnCompletion = false;
    group.fillMode = ui::FillMode::Forwards;
    // Held weakly, so that a running animation keeps neither the button nor the screen alive.
    std::weak_ptr<ui::View> alive = button->weak_from_this();
    std::weak_ptr<ui::ViewController> screen = weak_from_this();
    group.didStop = [screen, alive, animationName](bool finished) {
        // A screen or button gone by then (a rebuild takes the buttons away) ends the chain.
        auto me = std::dynamic_pointer_cast<LMSquareViewController>(screen.lock());
        if (!me || alive.expired()) return;
        me->animationDidStop(animationName, finished);
    };
    button->layer().addAnimation(group, animationName);
}

void LMSquareViewController::animationDidStop(const std::string& animationName, bool finished) {
    // An animation broken off, as by a rebuild, does not lead on to the next button or to the
    // clearing.
    if (!finished) return;
    auto& history = isSearchRoom_ ? historyRoomList_ : historyList_;
    const int buttons = std::min(static_cast<int>(history.size()), kHistoryLimit);
    // With three entries the tags run from kHistoryTag to kHistoryTag + 2, and the end of the last
    // one meets this test. The name must match as well, so the end of some other button's
    // animation does not clear the list. The empty list is saved before updateContentView, which
    // would otherwise read the old entries back.
    if (curAnimationTag_ == kHistoryTag + buttons - 1 && animationName == std::to_string(curAnimationTag_)) {
        history.clear();
        historyToFile(history, historyFile());
        updateContentView();
        return;
    }
    ++curAnimationTag_;
    deleHisViewAnm(historyView_->viewWithTag(curAnimationTag_), std::to_string(curAnimationTag_));
}
