/*
 * Builds and draws the search bar, and runs the search that goes with it. Typing, setText and the
 * cancel button all end in the bar's textChanged, which tells the bar's delegate first and then
 * the display controller the bar points back to. Focus in the field switches that controller on;
 * from then on the text alone decides whether the results table or the dimming view is seen. The
 * two classes call each other, so each state flag is set before the calls that could come back and
 * read it.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const Color kDefaultTint = Color::rgb255(176, 188, 205);
}  // namespace


namespace {

constexpr double kFieldHeight = 30;
constexpr double kCancelWidth = 60;

// The magnifying glass at the start of the search field.
class Magnifier : public View {
public:
    Magnifier() : View(Rect(0, 0, 24, 20)) {
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    void drawRect(Canvas& canvas, const Rect&) override {
        canvas.setStrokeColor(Color::white(0.5));
        canvas.setLineWidth(1.6);
        canvas.beginPath();
        canvas.addEllipse(Rect(8, 4, 9, 9));
        canvas.strokePath();
        canvas.setLineWidth(2);
        canvas.setLineCap(LineCap::Round);
        canvas.beginPath();
        // The ring's centre is (12.5, 8.5) and its radius 4.5. The handle starts 3 right and 3
        // down of the centre, about 4.24 away, so it begins within the ring's stroke and leaves no
        // gap.
        canvas.moveTo(Point{15.5, 11.5});
        canvas.lineTo(Point{19, 15});
        canvas.strokePath();
    }
};

}  // namespace

// The bar is its field's delegate and passes everything on in search-bar terms.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        return !bar_.delegate_ || bar_.delegate_->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        // Focusing the field starts the search, and setActive focuses the field in turn. The
        // isActive check ends that circle, because setActive raises its flag before it asks for
        // focus. The display delegate's begin calls come before searchBarTextDidBeginEditing.
        if (bar_.display_ && !bar_.display_->isActive()) bar_.display_->setActive(true, true);
        if (bar_.delegate_) bar_.delegate_->searchBarTextDidBeginEditing(bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        return !bar_.delegate_ || bar_.delegate_->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (bar_.delegate_) bar_.delegate_->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, foundation::Utf16Range range, const std::string& text) override {
        return !bar_.delegate_ || bar_.delegate_->searchBarShouldChangeTextInRange(bar_, range, text);
    }
    bool textFieldShouldReturn(TextField&) override {
        if (bar_.delegate_) bar_.delegate_->searchBarSearchButtonClicked(bar_);
        // Nothing here ends editing on the search key; a delegate that wants the keyboard gone has
        // to resign the bar.
        return false;
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setContentMode(ContentMode::Redraw);
    // Made before the field, which is handed the raw pointer below while the bar keeps ownership.
    fieldDelegate_ = std::make_unique<FieldDelegate>(*this);
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::system(14));
    field_->setLeftView(std::make_shared<Magnifier>());
    field_->setLeftViewMode(TextFieldViewMode::Always);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setDelegate(fieldDelegate_.get());
    field_->addTarget(this, [this](Control&, const Event*) { textChanged(); }, kControlEventEditingChanged);
    addSubview(field_);
    cancel_ = std::make_shared<Button>(ButtonType::Custom);
    cancel_->setTitle("Cancel");
    cancel_->titleLabel().setFont(Font::boldSystem(13));
    cancel_->setBackgroundColor(Color::white(1, 0.2));
    cancel_->layer().setCornerRadius(5);
    cancel_->setHidden(true);
    styleCancel();
    cancel_->addTarget(this, [this](Control&, const Event*) { cancelPressed(); }, kControlEventTouchUpInside);
    addSubview(cancel_);
}

// The field is shared and may outlive the bar, but its delegate is owned by the bar and goes with
// it, so the pointer is cleared first.
SearchBar::~SearchBar() { field_->setDelegate(nullptr); }

const std::string& SearchBar::text() const { return field_->text(); }

// There is no check for an equal text, so setting the same text is reported too. A delegate that
// calls this from searchBarTextDidChange is entered again before its first call returns, and needs
// a condition that ends the recursion.
void SearchBar::setText(const std::string& text) {
    field_->setText(text);
    textChanged();
}

const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

void SearchBar::setShowsCancelButton(bool shows, bool) {
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    styleCancel();
    setNeedsDisplay();
}

void SearchBar::setBackgroundImage(ImagePtr image) {
    background_ = std::move(image);
    styleCancel();
    setNeedsDisplay();
}

void SearchBar::setBackgroundHidden(bool hidden) {
    backgroundHidden_ = hidden;
    styleCancel();
    setNeedsDisplay();
}

// Every setter that changes what lies behind the button calls this. It needs cancel_ to exist, so
// the constructor calls it only after making the button.
void SearchBar::styleCancel() {
    // Dark on a light bar; white on a dark one, or when the bar draws nothing of its own.
    const bool drawsBar = !backgroundHidden_ && !background_ && !(tint_ && tint_->alpha() < 0.01);
    const Color bar = tint_ ? *tint_ : kDefaultTint;
    // Luminance weights, in which green counts most. The default tint gives about 0.73 and so a
    // dark title; pure blue gives 0.07 and a white one.
    const double light = 0.2126 * bar.red() + 0.7152 * bar.green() + 0.0722 * bar.blue();
    cancel_->setTitleColor(drawsBar && light > 0.5 ? Color::white(0.2) : Color::whiteColor());
}

void SearchBar::setAutocorrectionType(TextAutocorrectionType type) { field_->setAutocorrectionType(type); }
void SearchBar::setAutocapitalizationType(TextAutocapitalizationType type) { field_->setAutocapitalizationType(type); }
void SearchBar::setKeyboardType(KeyboardType type) { field_->setKeyboardType(type); }

bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }
bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

void SearchBar::textChanged() {
    // The delegate may drop the last other reference to the bar, and members are still read after
    // its call. The bar must itself be held by a shared_ptr for this to work.
    auto keep = shared_from_this();
    if (delegate_) delegate_->searchBarTextDidChange(*this, field_->text());
    // Read only after the delegate's call, since a controller destroyed there has set display_ to
    // null.
    if (display_) display_->textChanged();
}

void SearchBar::cancelPressed() {
    auto keep = shared_from_this();
    if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
    // If the delegate has already ended the search, the text stays as it is. Otherwise the text is
    // cleared while the search is still active, so textChanged hides the results and the delegate
    // hears of the empty text before the search ends.
    if (display_ && display_->isActive()) {
        setText("");
        display_->setActive(false, true);
    }
}

void SearchBar::layoutSubviews() {
    const Rect b = bounds();
    // In a bar 320 wide the field takes 308, or 242 with the cancel button: it then ends at 248
    // and the button starts at 254, leaving a gap of 6.
    const double right = showsCancel_ ? kCancelWidth + 6 : 0;
    field_->setFrame(Rect(b.x() + 6, std::floor(b.midY() - kFieldHeight / 2), std::max(0.0, b.width() - 12 - right), kFieldHeight));
    cancel_->setFrame(Rect(b.maxX() - 6 - kCancelWidth, std::floor(b.midY() - kFieldHeight / 2), kCancelWidth, kFieldHeight));
}

void SearchBar::drawRect(Canvas& canvas, const Rect& rect) {
    // This comes before the image test, so a tint with alpha below 0.01 keeps a background image
    // from being drawn as well. styleCancel uses the same limit, and the two must agree.
    if (backgroundHidden_ || (tint_ && tint_->alpha() < 0.01)) return;
    if (background_) {
        canvas.drawImage(*background_, rect);
        return;
    }
    const Color tint = tint_ ? *tint_ : kDefaultTint;
    // One end is 10% brighter, the other 15% darker. A component of 0.95 would become 1.045, hence
    // the cap at 1. The tint's alpha is not passed on.
    internal::fillGradient(canvas, rect, Color::rgb(std::min(1.0, tint.red() * 1.1), std::min(1.0, tint.green() * 1.1),
                                                    std::min(1.0, tint.blue() * 1.1)),
                           Color::rgb(tint.red() * 0.85, tint.green() * 0.85, tint.blue() * 0.85));
}

// Search display controller --------------------------------------------------------------

// The results table, with the label that an empty result shows.
class SearchDisplayController::ResultsTable : public TableView {
public:
    explicit ResultsTable(SearchDisplayController* owner) : TableView(Rect(0, 0, 320, 416)), owner_(owner) {
        noResults_ = std::make_shared<Label>(Rect(0, 60, 320, 44));
        noResults_->setText(kNoResultsText);
        noResults_->setFont(Font::boldSystem(20));
        noResults_->setTextColor(Color::white(0.45));
        noResults_->setTextAlignment(TextAlignment::Center);
        noResults_->setAutoresizingMask(kAutoresizingFlexibleWidth);
        noResults_->setHidden(true);
        addSubview(noResults_);
    }
    // The table is shared and may outlive its controller; without an owner, layout keeps the label
    // hidden.
    void forget() { owner_ = nullptr; }
    // The label is decided anew at each layout, from the rows of all sections together, so
    // sections without rows still count as empty. It shows only while the bar has text.
    void layoutSubviews() override {
        TableView::layoutSubviews();
        int rows = 0;
        for (int s = 0; s < numberOfSections(); ++s) rows += numberOfRowsInSection(s);
        const bool empty = rows == 0 && owner_ && !owner_->bar_->text().empty();
        noResults_->setHidden(!empty);
        if (empty) bringSubviewToFront(noResults_.get());
    }

private:
    SearchDisplayController* owner_;
    std::shared_ptr<Label> noResults_;
};

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController* contentsController)
    : bar_(std::move(searchBar)), contents_(contentsController) {
    bar_->display_ = this;
}

SearchDisplayController::~SearchDisplayController() {
    // A later controller may have taken over the same bar, and its link must stay.
    if (bar_->display_ == this) bar_->display_ = nullptr;
    if (results_) {
        // The cast holds because searchResultsTableView is the only place that sets results_.
        static_cast<ResultsTable&>(*results_).forget();
        results_->setDataSource(nullptr);
        results_->setDelegate(nullptr);
        results_->removeFromSuperview();
    }
    if (dimming_) dimming_->removeFromSuperview();
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* dataSource) {
    resultsDataSource_ = dataSource;
    if (results_) results_->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* delegate) {
    resultsDelegate_ = delegate;
    if (results_) results_->setDelegate(delegate);
}

TableView& SearchDisplayController::searchResultsTableView() {
    if (!results_) {
        // Stored before the delegate hears of it, so a delegate that asks for the table in
        // did-load gets this one instead of starting another.
        results_ = std::make_shared<ResultsTable>(this);
        results_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        if (delegate_) delegate_->searchDisplayControllerDidLoadSearchResultsTableView(*this, *results_);
    }
    return *results_;
}

// A bar outside the contents view, such as one placed elsewhere on screen, takes no room from it,
// so the full bounds are returned. With a view of 320 by 460 and a bar 44 high at its top, the
// result starts at 44 and is 416 high.
Rect SearchDisplayController::areaBelowBar() const {
    if (!contents_) return Rect();
    View& view = contents_->view();
    const Rect b = view.bounds();
    if (!bar_->isDescendantOf(&view)) return b;
    const double top = bar_->convertRect(bar_->bounds(), &view).maxY();
    return Rect(b.x(), top, b.width(), std::max(0.0, b.maxY() - top));
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_ || !contents_) return;
    if (active) {
        active_ = true;
        if (delegate_) delegate_->searchDisplayControllerWillBeginSearch(*this);
        if (NavigationController* nav = contents_->navigationController(); nav && !nav->isNavigationBarHidden()) {
            nav->setNavigationBarHidden(true, animated);
            // Remembered so that ending the search brings back only a navigation bar this search
            // hid; one hidden beforehand stays hidden.
            hidNavigationBar_ = true;
        }
        bar_->setShowsCancelButton(true, animated);
        if (!dimming_) {
            dimming_ = std::make_shared<View>();
            dimming_->setBackgroundColor(Color::white(0, 0.8));
            dimming_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
                setActive(false, true);
            }));
        }
        // Hiding the navigation bar may move the search bar, so pending layout is done before its
        // position is measured.
        contents_->view().layoutIfNeeded();
        dimming_->setFrame(areaBelowBar());
        contents_->view().addSubview(dimming_);
        if (!bar_->isFirstResponder()) bar_->becomeFirstResponder();
        if (delegate_) delegate_->searchDisplayControllerDidBeginSearch(*this);
        // Text left in the bar brings its results up at once, without waiting for a change.
        if (!bar_->text().empty()) textChanged();
        return;
    }
    // Lowered first, so text changes reported while the search is ending are ignored by
    // textChanged.
    active_ = false;
    if (delegate_) delegate_->searchDisplayControllerWillEndSearch(*this);
    // This also unhides the dimming view, which is reused and would otherwise start the next
    // search hidden.
    if (resultsShown_) showResults(false);
    if (dimming_) dimming_->removeFromSuperview();
    bar_->setShowsCancelButton(false, animated);
    if (bar_->isFirstResponder()) bar_->resignFirstResponder();
    if (hidNavigationBar_) {
        hidNavigationBar_ = false;
        if (NavigationController* nav = contents_->navigationController()) nav->setNavigationBarHidden(false, animated);
    }
    if (delegate_) delegate_->searchDisplayControllerDidEndSearch(*this);
}

void SearchDisplayController::textChanged() {
    if (!active_) return;
    if (bar_->text().empty()) {
        if (resultsShown_) showResults(false);
        return;
    }
    TableView& table = searchResultsTableView();
    // Asked before the table is shown, so the delegate can prepare its data first. On a no, the
    // table still appears, with the rows it has.
    const bool reload = !delegate_ || delegate_->searchDisplayControllerShouldReloadTableForSearchString(*this, bar_->text());
    if (!resultsShown_) showResults(true);
    if (reload) table.reloadData();
    // Needed even without a reload, because the empty-result label is updated only in layout.
    table.setNeedsLayout();
}

// The flag changes after the will call and before the did call. The dimming view is only hidden
// under the results, ready to return when the text is emptied.
void SearchDisplayController::showResults(bool show) {
    TableView& table = searchResultsTableView();
    if (show) {
        if (delegate_) delegate_->searchDisplayControllerWillShowSearchResultsTableView(*this, table);
        table.setFrame(areaBelowBar());
        contents_->view().addSubview(results_);
        if (dimming_) dimming_->setHidden(true);
        resultsShown_ = true;
        if (delegate_) delegate_->searchDisplayControllerDidShowSearchResultsTableView(*this, table);
    } else {
        if (delegate_) delegate_->searchDisplayControllerWillHideSearchResultsTableView(*this, table);
        table.removeFromSuperview();
        if (dimming_) dimming_->setHidden(false);
        resultsShown_ = false;
        if (delegate_) delegate_->searchDisplayControllerDidHideSearchResultsTableView(*this, table);
    }
}

}  // namespace ui
