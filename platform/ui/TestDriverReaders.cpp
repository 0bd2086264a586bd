// The test driver's readers and gestures for the kit's screens: alerts, action sheets,
// tips, the navigation stack, text inputs, table rows and picker wheels.
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PickerWheel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/internal/ControllerTree.h"

#include <cmath>

namespace ui {

namespace {
// Closing animations of alerts and sheets, with a little room.
constexpr double kClosing = 0.35;

// findAll yields views in drawing order, back to front, so the last match kept is the one nearest
// the viewer. Besides the driver's own visibility test, the alert or sheet must itself report that
// it is showing. Null when none does.
template <class T>
T* frontmost(const TestDriver& driver) {
    T* found = nullptr;
    for (T* v : driver.findAll<T>())
        if (v->isVisible()) found = v;
    return found;
}

// Walks depth first, a view's own text before its subviews'. A view that isn't visible ends the
// walk there, with everything below it. The newline goes in only before a further text, so "A", ""
// and "B" give "A\nB" with no blank line.
void collectTexts(const View& view, std::string& out) {
    if (!TestDriver::isVisible(view)) return;
    const std::string text = view.displayedText();
    if (!text.empty()) {
        if (!out.empty()) out += "\n";
        out += text;
    }
    for (const auto& sub : view.subviews()) collectTexts(*sub, out);
}

// Goes down from a controller into the navigation controller or container child it shows.
ViewController* shownChild(ViewController* c) {
    // A navigation controller answers with its top screen, even a null one; its children are not
    // searched as a container's are.
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav->topViewController();
    ViewController* shown = nullptr;
    // isViewLoaded() comes first, so a child without a loaded view is passed over before view() is
    // called on it. With several visible children the last one wins.
    for (const auto& child : c->childViewControllers())
        if (child->isViewLoaded() && TestDriver::isVisible(child->view())) shown = child.get();
    return shown;
}
}  // namespace

AlertView* TestDriver::visibleAlert() const { return frontmost<AlertView>(*this); }

ActionSheet* TestDriver::visibleActionSheet() const { return frontmost<ActionSheet>(*this); }

bool TestDriver::tapAlertButton(int index) {
    AlertView* alert = visibleAlert();
    Button* button = alert ? alert->buttonAtIndex(index) : nullptr;
    // tap is true only when the touch landed on the button, so a covered button gives false and no
    // time passes.
    if (!button || !tap(*button)) return false;
    advance(kClosing);
    return true;
}

// The first button with the title is pressed when several share it. The press goes through the
// index overload, which looks up the front alert again.
bool TestDriver::tapAlertButton(const std::string& title) {
    AlertView* alert = visibleAlert();
    if (!alert) return false;
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        if (alert->buttonTitleAtIndex(i) == title) return tapAlertButton(i);
    return false;
}

bool TestDriver::tapActionSheetButton(int index) {
    ActionSheet* sheet = visibleActionSheet();
    Button* button = sheet ? sheet->buttonAtIndex(index) : nullptr;
    if (!button || !tap(*button)) return false;
    advance(kClosing);
    return true;
}

bool TestDriver::tapActionSheetButton(const std::string& title) {
    ActionSheet* sheet = visibleActionSheet();
    if (!sheet) return false;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->buttonTitleAtIndex(i) == title) return tapActionSheetButton(i);
    return false;
}

std::string TestDriver::textInViewWithTag(int tag) const {
    std::string out;
    if (View* view = findByTag(tag)) collectTexts(*view, out);
    return out;
}

// Follows shownChild down until a controller shows nothing further, and returns that one; null
// when the window has no controller to start from.
ViewController* TestDriver::topViewController() const {
    ViewController* c = ControllerTree::top(window());
    while (c) {
        ViewController* next = shownChild(c);
        if (!next) break;
        c = next;
    }
    return c;
}

// Takes the same way down as topViewController but remembers the last navigation controller
// passed. When one navigation controller shows a container holding another, the inner stack is
// returned. Empty when there is none on the way.
std::vector<ViewController*> TestDriver::navigationStack() const {
    NavigationController* last = nullptr;
    for (ViewController* c = ControllerTree::top(window()); c; c = shownChild(c))
        if (auto* nav = dynamic_cast<NavigationController*>(c)) last = nav;
    std::vector<ViewController*> out;
    if (last)
        for (const auto& c : last->viewControllers()) out.push_back(c.get());
    return out;
}

std::vector<std::string> TestDriver::navigationTitles() const {
    std::vector<std::string> out;
    for (ViewController* c : navigationStack()) out.push_back(c->title());
    return out;
}

bool TestDriver::typeInto(View& input, const std::string& text) {
    if (!input.isFirstResponder()) tap(input);
    // The field may refuse to start editing, so its responder state decides here and not the
    // result of the tap.
    if (!input.isFirstResponder()) return false;
    return typeText(text);
}

bool TestDriver::tapRow(TableView& table, const IndexPath& row) {
    table.scrollToRowAtIndexPath(row, TableViewScrollPosition::None, false);
    // Runs the work the scroll left due before the cell is asked for; a null cell makes the result
    // false.
    settle();
    auto cell = table.cellForRowAtIndexPath(row);
    return cell && tap(*cell);
}

bool TestDriver::turnPicker(PickerView& picker, int row, int component) {
    const int from = picker.selectedRowInComponent(component);
    if (from < 0 || row < 0 || row >= picker.numberOfRowsInComponent(component)) return false;
    window().layoutIfNeeded();
    const Rect current = picker.rectForRow(from, component);
    // Content follows the finger, so a later row needs an upward drag: from row 2 to row 5 with
    // rows 40 high gives (2 - 5) * 40 = -120.
    const double distance = (from - row) * current.height();
    const Point start = picker.convertPoint(current.center(), nullptr);
    if (row == from) {
        tap(start);
    } else {
        drag(start, Point{start.x, start.y + distance}, 0.3, 12);
    }
    advance(PickerView::kSettleDuration + 0.05);
    // The answer is read back after the settling time, so a wheel that came to rest on another row
    // gives false.
    return picker.selectedRowInComponent(component) == row;
}

bool TestDriver::turnPickerWheel(PickerWheel& picker, int cell, int wheel) {
    window().layoutIfNeeded();
    const int chosen = picker.selectedCell(wheel);
    if (chosen < 0 || cell < 0 || cell >= picker.numberOfCells(wheel)) return false;
    const Rect slot = picker.rectForCell(chosen, wheel);
    const Point grab = picker.convertPoint(slot.center(), nullptr);
    if (cell == chosen) tap(grab);
    else drag(grab, Point{grab.x, grab.y + (chosen - cell) * slot.height()}, 0.3, 12);
    // The selection is compared only after the settling time and a small margin, since the wheel
    // may still be moving at lift-off.
    advance(PickerWheel::kSettleDuration + 0.05);
    return picker.selectedCell(wheel) == cell;
}

}  // namespace ui
