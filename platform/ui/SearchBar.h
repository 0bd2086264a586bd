// The search bar (a rounded text field with a magnifier, and a cancel button) and the
// search display controller that turns it into a search: while active it dims the screen
// under the bar, hides the navigation bar and shows a results table whenever there is
// text; an empty results table shows a "No Results" label among its subviews.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class SearchBar;
class SearchDisplayController;
class ViewController;

// Named after the whole selector (searchBar:textDidChange: is searchBarTextDidChange);
// not owned.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    // After every change of the text, typed or set in code.
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar&, foundation::Utf16Range /*range*/,
                                                  const std::string& /*text*/) {
        return true;
    }
    // The keyboard's search key.
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    explicit SearchBar(const Rect& frame = Rect(0, 0, 320, 44));
    ~SearchBar() override;

    SearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

    const std::string& text() const;
    // Tells the delegate (and a search display controller) like typing does.
    void setText(const std::string& text);
    const std::string& placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(const std::optional<Color>& color);
    // Drawn over the bar instead of its gradient.
    const ImagePtr& backgroundImage() const { return background_; }
    void setBackgroundImage(ImagePtr image);
    // Without its background the bar draws nothing of its own behind the field.
    bool backgroundHidden() const { return backgroundHidden_; }
    void setBackgroundHidden(bool hidden);

    void setAutocorrectionType(TextAutocorrectionType type);
    void setAutocapitalizationType(TextAutocapitalizationType type);
    void setKeyboardType(KeyboardType type);

    // The text field inside the bar (a subview).
    TextField& searchField() const { return *field_; }
    Button& cancelButton() const { return *cancel_; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

private:
    friend class SearchDisplayController;
    class FieldDelegate;
    void textChanged();
    void cancelPressed();
    void styleCancel();

    SearchBarDelegate* delegate_ = nullptr;
    SearchDisplayController* display_ = nullptr;
    std::unique_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    bool showsCancel_ = false;
    std::optional<Color> tint_;
    ImagePtr background_;
    bool backgroundHidden_ = false;
};

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidLoadSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void searchDisplayControllerWillShowSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void searchDisplayControllerDidShowSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void searchDisplayControllerWillHideSearchResultsTableView(SearchDisplayController&, TableView&) {}
    virtual void searchDisplayControllerDidHideSearchResultsTableView(SearchDisplayController&, TableView&) {}
    // Yes: the results table reloads for the new text.
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&,
                                                                         const std::string& /*searchString*/) {
        return true;
    }
    virtual bool searchDisplayControllerShouldReloadTableForSearchScope(SearchDisplayController&, int /*scope*/) {
        return true;
    }
};

// Owned by the screen that makes it; it keeps the bar and the results table, and points at
// the contents controller and its delegates without owning them.
class SearchDisplayController {
public:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController* contentsController);
    ~SearchDisplayController();
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    SearchBar& searchBar() const { return *bar_; }
    ViewController* searchContentsController() const { return contents_; }
    SearchDisplayDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchDisplayDelegate* delegate) { delegate_ = delegate; }
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);
    // Made on first use (the delegate hears did-load).
    TableView& searchResultsTableView();

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);

    // The label an empty result shows.
    static constexpr const char* kNoResultsText = "No Results";

private:
    friend class SearchBar;
    class ResultsTable;
    void textChanged();
    void showResults(bool show);
    Rect areaBelowBar() const;

    std::shared_ptr<SearchBar> bar_;
    ViewController* contents_;
    SearchDisplayDelegate* delegate_ = nullptr;
    TableViewDataSource* resultsDataSource_ = nullptr;
    TableViewDelegate* resultsDelegate_ = nullptr;
    std::shared_ptr<TableView> results_;
    std::shared_ptr<View> dimming_;
    bool active_ = false;
    bool resultsShown_ = false;
    bool hidNavigationBar_ = false;
};

}  // namespace ui
