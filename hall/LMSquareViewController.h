// The search of anchors (segment 0) and rooms (segment 1). Browsing, it shows the last five
// searches that led to a result tap and the service's hot words, each a button that
// searches its text; searching, the search display controller lists the results, and a tap
// on one enters its room. Every change of the text searches it; only the answer for the
// text and segment shown fills the list. Main thread; the keyboard observer and the queued
// label step end with the screen.
#pragma once

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "widgets/LMCustomSegmentedView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "hall/LMHomeGridCells.h"
#include "hall/LMSquareSearchBar.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class LMSquareViewController : public LMHallBaseViewController,
                               public ui::SearchBarDelegate,
                               public ui::SearchDisplayDelegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    using SearchItem = std::variant<std::shared_ptr<LMHotUserItem>, std::shared_ptr<LMRoomItem>>;

    static constexpr int kHistoryLimit = 5;
    static constexpr int kHistoryTag = 100;
    static constexpr int kHotWordTag = 150;
    static constexpr int kNoResultTag = 10101;
    static constexpr double kRowWidth = 280;
    static constexpr double kHotRowHeight = 35;
    static constexpr double kFlySeconds = 0.5;
    static constexpr int kAnchorPage = 10;

    // Words into rows (indices), by their widths: a row takes words while they fit in 280
    // points with room between them; a word wider than 280 ends the splitting and it and
    // every word after it join the open row.
    static std::vector<std::vector<int>> splitRows(const std::vector<double>& widths);
    // The x of each word of a row (first at 25, then after the gap and the word before).
    static std::vector<int> rowPositions(const std::vector<double>& widths);
    // A history after recording `text` (moved or put in front, at most five).
    static std::vector<foundation::Json> recordedHistory(std::vector<foundation::Json> history, const std::string& text,
                                                         bool rooms);
    // 14 pt, 320 x 1000, clipped.
    static double wordWidth(const std::string& text);

    LMSquareViewController();
    ~LMSquareViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // State.
    int currentSegmentIndex() const { return currentSegmentIndex_; }
    bool isSearchRoom() const { return isSearchRoom_; }
    bool isSearchState() const { return isSearchState_; }
    const std::optional<std::vector<SearchItem>>& searchList() const { return searchList_; }
    const std::vector<foundation::Json>& historyList() const { return historyList_; }
    const std::vector<foundation::Json>& historyRoomList() const { return historyRoomList_; }
    const std::vector<std::string>& hotWordsAnchorsArray() const { return hotWordsAnchorsArray_; }
    const std::vector<std::string>& hotWordsArray() const { return hotWordsArray_; }
    int curAnimationTag() const { return curAnimationTag_; }
    const std::shared_ptr<LMSquareSearchBar::Bar>& searchBar() const { return searchBar_; }
    ui::SearchDisplayController* searchDC() const { return searchDC_.get(); }
    const std::shared_ptr<LMCustomSegmentedView>& segmentedView() const { return segmentedView_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& historyView() const { return historyView_; }
    const std::shared_ptr<ui::View>& hotWordBackView() const { return hotWordBackView_; }
    const std::optional<ui::IndexPath>& currentIndexPath() const { return currentIndexPath_; }

    void selectedSegmentIndex(int index) override;

    // Searching.
    void searchResult();
    void searchRoomResult();
    void searchanchorsResult();
    void updateSearchTableView();
    void keyboardWillHide();
    std::shared_ptr<LMHotUserItem> currentAnchorsItem(const ui::IndexPath& indexPath) const;
    std::shared_ptr<LMRoomItem> currentRoomItem(const ui::IndexPath& indexPath) const;
    void enterLoginView();

    // Panels.
    void updateContentView();
    void loadHotWordButton();
    std::vector<std::vector<std::string>> splitMethod(const std::vector<std::string>& words) const;
    std::vector<foundation::Json>& currentHistoryArray();
    // The segment's hot words; nullopt after starting their request.
    std::optional<std::vector<std::string>> currentHotArray();
    void historyButtonClick(const ui::Button& button);
    void hotWordButtonClick(const ui::Button& button);
    void historyDelButtonClick();
    void deleHisViewAnm(ui::View* button, const std::string& animationName);
    void animationDidStop(const std::string& animationName, bool finished);

    // Search bar.
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;
    void searchBarTextDidBeginEditing(ui::SearchBar&) override {}
    // Search display.
    void searchDisplayControllerWillBeginSearch(ui::SearchDisplayController& controller) override;
    void searchDisplayControllerWillEndSearch(ui::SearchDisplayController& controller) override;
    void searchDisplayControllerDidLoadSearchResultsTableView(ui::SearchDisplayController& controller,
                                                              ui::TableView& tableView) override;
    void searchDisplayControllerWillShowSearchResultsTableView(ui::SearchDisplayController& controller,
                                                               ui::TableView& tableView) override;
    void searchDisplayControllerDidHideSearchResultsTableView(ui::SearchDisplayController& controller,
                                                              ui::TableView& tableView) override;
    bool searchDisplayControllerShouldReloadTableForSearchString(ui::SearchDisplayController& controller,
                                                                 const std::string& searchString) override;
    bool searchDisplayControllerShouldReloadTableForSearchScope(ui::SearchDisplayController&, int) override {
        return true;
    }
    void searchDisplayControllerDidShowSearchResultsTableView(ui::SearchDisplayController&, ui::TableView&) override {}

    // Results table.
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 52; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Web manager: the answers, each with what its search asked.
    void OnSearchNameResult(const RoomList& rooms) override;
    void OnSearchIDResult(const RoomList& rooms) override;
    void OnAnchorsSearchNameResult(const AnchorList& anchors) override;
    void OnSearchNameResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) override;
    void OnSearchIDResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) override;
    void OnAnchorsSearchNameResultForRequest(const AnchorList& anchors, const LMSearchRequest& asked) override;
    void OnSearchHotWord(const foundation::Json& words) override;
    void OnSearchAnchorsHotWord(const foundation::Json& words) override;
    // Account manager.
    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    // Room manager.
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

private:
    bool answersCurrentSearch(const LMSearchRequest& asked, bool rooms) const;
    void showResults(std::vector<SearchItem> items);
    void labelStep();
    void recordSearchText();
    void deselectRemembered();
    std::string historyFile() const;

    std::shared_ptr<LMSquareSearchBar::Bar> searchBar_;
    std::unique_ptr<ui::SearchDisplayController> searchDC_;
    std::shared_ptr<LMCustomSegmentedView> segmentedView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> historyView_;
    std::shared_ptr<ui::View> hotWordBackView_;
    std::optional<ui::IndexPath> currentIndexPath_;
    std::optional<std::vector<SearchItem>> searchList_;
    std::vector<foundation::Json> historyList_;
    std::vector<foundation::Json> historyRoomList_;
    std::vector<std::string> hotWordsAnchorsArray_;
    std::vector<std::string> hotWordsArray_;
    int curAnimationTag_ = kHistoryTag;
    int currentSegmentIndex_ = 0;
    bool isSearchRoom_ = false;
    bool isSearchState_ = false;
    foundation::OwnerToken token_;  // the keyboard observer and queued steps
};
