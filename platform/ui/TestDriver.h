// Drives a window in tests the way a person would, on the main run loop's virtual clock:
// finds visible views by type, tag, title, text or accessibility label; taps, drags,
// swipes and types; lets time pass; reads the view tree as text; writes PNG snapshots.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class AlertView;
class PickerView;
class PickerWheel;
class TableView;
class ViewController;
struct IndexPath;

class TestDriver {
public:
    // Switches the main run loop to its virtual clock and binds it to this thread.
    explicit TestDriver(std::shared_ptr<Window> window, double scale = 1);

    Window& window() const { return host_.window(); }
    HeadlessHost& host() { return host_; }

    // Shown: in the window, neither it nor an ancestor hidden or below alpha 0.01, and
    // some of it inside the window.
    static bool isVisible(const View& view);
    // Visible views in front-to-back drawing order (depth first, back to front).
    std::vector<View*> findAll(const std::function<bool(const View&)>& matches) const;
    View* findFirst(const std::function<bool(const View&)>& matches) const;
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        for (View* v : findAll([](const View& view) { return dynamic_cast<const T*>(&view) != nullptr; }))
            out.push_back(dynamic_cast<T*>(v));
        return out;
    }
    template <class T>
    T* find() const {
        auto all = findAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    View* findByTag(int tag) const;
    View* findByTitle(const std::string& title) const;
    View* findByText(const std::string& text) const;
    View* findByAccessibilityLabel(const std::string& label) const;

    // Where the view's centre is in the window.
    Point centerInWindow(const View& view) const;
    // A tap at the view's centre; true when the touch landed on the view or inside it.
    bool tap(const View& view);
    void tap(Point at);
    // Lets virtual time pass in small steps until a touch at `at` would reach `view` (no
    // animation that holds touches back, nothing over it), at most `seconds`; true if it does.
    bool waitUntilTouchReaches(Point at, const View& view, double seconds = 2);
    bool doubleTap(const View& view);
    void doubleTap(Point at);
    // Down at `from`, `steps` moves spread over `duration` seconds, up at `to`.
    void drag(Point from, Point to, double duration = 0.3, int steps = 10);
    // A quick straight stroke across the view's centre.
    void swipe(const View& view, SwipeDirection direction, double distance = 120, double duration = 0.15);
    void longPress(const View& view, double duration = 1.0);

    // Typing for the first responder (one character at a time); false when nothing takes it.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool deleteBackward();

    // Lets virtual time pass, running what falls due.
    void advance(double seconds);
    // Runs what is due now.
    void settle();

    // One line per view, indented by depth: type, tag, frame, state and texts.
    std::string viewTree() const;
    // Writes the window as <build dir>/ui-snapshots/<name>.png and returns the path
    // ("" on failure or for a name with a path in it). The build dir is LUMORA_BINARY_DIR,
    // else the working directory.
    std::string snapshot(const std::string& name);

    // Alerts and action sheets: the one in front (null when none shows), and a press on
    // one of its buttons by title or index, after which the time of its closing passes.
    AlertView* visibleAlert() const;
    ActionSheet* visibleActionSheet() const;
    bool tapAlertButton(const std::string& title);
    bool tapAlertButton(int index);
    bool tapActionSheetButton(const std::string& title);
    bool tapActionSheetButton(int index);
    // What a tip or overlay says: the texts of the visible views inside the visible view
    // with the tag, one per line ("" when there is no such view).
    std::string textInViewWithTag(int tag) const;
    // The screen on top: the end of the window's presentation chain, through navigation
    // controllers (and containers showing one) to their top screen.
    ViewController* topViewController() const;
    // The stack of the navigation controller on top, bottom first, and the screens' titles.
    std::vector<ViewController*> navigationStack() const;
    std::vector<std::string> navigationTitles() const;

    // Taps a text input to start editing, then types into it one character at a time
    // through its delegate's should-change check; false when it did not start editing.
    bool typeInto(View& input, const std::string& text);
    // Scrolls the row into view and taps it.
    bool tapRow(TableView& table, const IndexPath& row);
    // Turns the picker's wheel to the row with a finger and lets it settle.
    bool turnPicker(PickerView& picker, int row, int component);
    // The same for a picker wheel: a finger turns the wheel to the cell, then it settles.
    bool turnPickerWheel(PickerWheel& picker, int cell, int wheel);

    // Time between touch-down and lift-off of a tap, and between the taps of a double tap.
    static constexpr double kTapDuration = 0.05;
    static constexpr double kDoubleTapGap = 0.1;

private:
    HeadlessHost host_;
};

}  // namespace ui
