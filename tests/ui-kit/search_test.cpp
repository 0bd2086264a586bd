// The search bar with a search display controller, the way the search screen drives it:
// activation hides the navigation bar, text changes reach the bar's delegate and the
// display controller's, an empty result shows "No Results", cancel ends the search.
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// The screen takes four roles at once: the bar's delegate, the display controller's delegate, and
// the data source and delegate of the results table. Callbacks that report an event append to one
// log, so a test can compare the order of calls across the roles.
class SearchScreen : public ViewController,
                     public SearchBarDelegate,
                     public SearchDisplayDelegate,
                     public TableViewDataSource,
                     public TableViewDelegate {
public:
    Log log;
    std::vector<std::string> results;
    std::shared_ptr<SearchBar> bar;
    std::unique_ptr<SearchDisplayController> display;

    // The bar has to exist before the display controller is built on it. Both stay null until the
    // view loads, and the tests reach for the bar straight after SetUp, so the view must have
    // loaded by then.
    void viewDidLoad() override {
        bar = std::make_shared<SearchBar>(Rect(20, 45, 280, 44));
        bar->setPlaceholder("搜索主播名或ID");
        bar->setDelegate(this);
        view().addSubview(bar);
        display = std::make_unique<SearchDisplayController>(bar, this);
        display->setDelegate(this);
        display->setSearchResultsDataSource(this);
        display->setSearchResultsDelegate(this);
    }
    // The view shares ownership of the bar, so the bar may outlive this part of the object;
    // clearing the delegate leaves it no pointer to a screen that is gone. The bar is null if the
    // view never loaded.
    ~SearchScreen() override {
        if (bar) bar->setDelegate(nullptr);
    }

    void searchBarTextDidChange(SearchBar&, const std::string& text) override { log.push_back("text-did-change " + text); }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel-clicked"); }
    void searchBarSearchButtonClicked(SearchBar&) override { log.push_back("search-clicked"); }
    void searchDisplayControllerWillBeginSearch(SearchDisplayController&) override { log.push_back("will-begin-search"); }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController&) override { log.push_back("did-begin-search"); }
    void searchDisplayControllerWillEndSearch(SearchDisplayController&) override { log.push_back("will-end-search"); }
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override { log.push_back("did-end-search"); }
    void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplayController&, TableView&) override {
        log.push_back("did-load-table");
    }
    void searchDisplayControllerDidShowSearchResultsTableView(SearchDisplayController&, TableView&) override {
        log.push_back("did-show-table");
    }
    void searchDisplayControllerDidHideSearchResultsTableView(SearchDisplayController&, TableView&) override {
        log.push_back("did-hide-table");
    }
    bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override {
        log.push_back("should-reload " + text);
        return false;  // answers come later; the screen reloads then
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(results.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("SearchRoomCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "SearchRoomCell");
        // A reused cell still carries the text of its former row, so the text is set on both
        // paths. The row is not checked here: results must not shrink without a reload of the
        // table.
        cell->textLabel()->setText(results[static_cast<size_t>(p.row)]);
        return cell;
    }
    // The choice is logged before the search is ended, so it comes ahead of the ending callbacks
    // in the log.
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("selected " + results[static_cast<size_t>(p.row)]);
        display->setActive(false, true);
    }
};

// Looks at the table's direct subviews only. The pointer is borrowed from the table and is good
// for as long as the table keeps that label.
Label* noResultsLabel(TableView& table) {
    for (const auto& sub : table.subviews())
        if (auto* label = dynamic_cast<Label*>(sub.get()); label && label->text() == SearchDisplayController::kNoResultsText)
            return label;
    return nullptr;
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        screen = std::make_shared<SearchScreen>();
        nav = std::make_shared<NavigationController>(screen);
        window->setRootViewController(nav);
    }
    // Lets the window drop the controllers while the fixture's members are still alive, rather
    // than during their destruction.
    void TearDown() override { window->setRootViewController(nullptr); }
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    std::shared_ptr<SearchScreen> screen;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(SearchTest, ASearchFromTouchingTheBarToCancel) {
    ASSERT_TRUE(driver->tap(screen->bar->searchField()));
    EXPECT_EQ(screen->log, (Log{"will-begin-search", "did-begin-search"}));
    EXPECT_TRUE(screen->display->isActive());
    // The flag changes at once, while the bar's movement still needs the clock to run.
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(screen->bar->showsCancelButton());
    EXPECT_TRUE(window->keyboard().isVisible());
    driver->advance(1);  // the navigation bar has gone

    screen->log.clear();
    driver->typeText("7");
    // The results table is loaded with the first text, before the delegate is asked about a
    // reload. Although the delegate answers false, the table is shown, with no rows yet.
    EXPECT_EQ(screen->log, (Log{"text-did-change 7", "did-load-table", "should-reload 7", "did-show-table"}));
    TableView& table = screen->display->searchResultsTableView();
    ASSERT_TRUE(noResultsLabel(table));
    EXPECT_TRUE(driver->findByText("No Results")) << "an empty result says so";

    // The answer arrives: the screen fills the table itself.
    screen->results = {"房间 7", "房间 77"};
    table.reloadData();
    EXPECT_EQ(driver->findByText("No Results"), nullptr);
    EXPECT_TRUE(driver->findByText("房间 77"));

    // Text set in code is a change like typing.
    screen->log.clear();
    screen->bar->setText("");
    // Empty text hides the table and does not ask should-reload at all.
    EXPECT_EQ(screen->log, (Log{"text-did-change ", "did-hide-table"}));

    screen->log.clear();
    driver->tap(screen->bar->cancelButton());
    // The text was already empty, yet cancel reports a text change again. No did-hide-table
    // follows, because clearing the text had hidden the table already.
    EXPECT_EQ(screen->log, (Log{"cancel-clicked", "text-did-change ", "will-end-search", "did-end-search"}));
    EXPECT_FALSE(screen->display->isActive());
    driver->advance(1);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(window->keyboard().isVisible());
}

TEST_F(SearchTest, ChoosingAResultEndsTheSearchAndKeepsTheText) {
    driver->tap(screen->bar->searchField());
    driver->advance(1);
    screen->results = {"主播 A"};
    driver->typeText("A");
    driver->pressReturn();
    EXPECT_EQ(screen->log.back(), "search-clicked");
    TableView& table = screen->display->searchResultsTableView();
    // Setting results beforehand is not enough: should-reload answered false, so the table has to
    // be reloaded by hand before it has a row to tap.
    table.reloadData();
    screen->log.clear();
    ASSERT_TRUE(driver->tapRow(table, IndexPath{0, 0}));
    // Only the first entry is compared, since the callbacks for the end of the search come after
    // it.
    EXPECT_EQ(screen->log.front(), "selected 主播 A");
    EXPECT_FALSE(screen->display->isActive());
    // Ending through setActive leaves the text alone, whereas cancel reports an empty one.
    EXPECT_EQ(screen->bar->text(), "A");
    EXPECT_EQ(table.superview(), nullptr);
}

TEST_F(SearchTest, ATapOnTheDimmedScreenEndsTheSearch) {
    driver->tap(screen->bar->searchField());
    driver->advance(1);
    // No text was typed, so no results table lies over the screen to take this tap.
    driver->tap(Point{160, 200});  // above the keyboard
    EXPECT_FALSE(screen->display->isActive());
    EXPECT_EQ(screen->log.back(), "did-end-search");
}

}  // namespace
