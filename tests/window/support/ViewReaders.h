// Readers of the application's view tree, for the window tests to find where a control is
// and which screen shows. They only read (after the pending layout): the tests act through
// the X server alone.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace window_test {

// Shown: in a window, neither it nor an ancestor hidden or below alpha 0.01, and some of it
// inside the window.
bool isShown(const ui::View& view);

// Shown views under `root` that match, in drawing order (back to front).
std::vector<ui::View*> findAll(ui::View& root, const std::function<bool(const ui::View&)>& matches);
template <class T>
std::vector<T*> findAll(ui::View& root) {
    std::vector<T*> out;
    for (ui::View* v : findAll(root, [](const ui::View& view) { return dynamic_cast<const T*>(&view) != nullptr; }))
        out.push_back(dynamic_cast<T*>(v));
    return out;
}
// The front-most shown view under `root` that matches (null when none).
ui::View* findLast(ui::View& root, const std::function<bool(const ui::View&)>& matches);
template <class T>
T* find(ui::View& root) {
    auto all = findAll<T>(root);
    return all.empty() ? nullptr : all.back();
}
ui::View* findByText(ui::View& root, const std::string& text);
ui::View* findByTitle(ui::View& root, const std::string& title);
ui::View* findByTag(ui::View& root, int tag);
ui::View* findByAccessibilityLabel(ui::View& root, const std::string& label);
// A shown view whose text begins with `start`.
ui::View* findByTextPrefix(ui::View& root, const std::string& start);

// Where the view's bounds lie in its window (the box around them when turned), and their
// centre.
ui::Rect frameInWindow(const ui::View& view);
ui::Point centreInWindow(const ui::View& view);
// The view a touch at the window point would land on (null when none).
ui::View* viewAt(ui::Window& window, ui::Point at);

// The screen on top: the end of the window's presentation chain, through navigation
// controllers and containers to the screen they show.
ui::ViewController* topScreen(ui::Window& window);
// The stack of the navigation controller on top, bottom first.
std::vector<ui::ViewController*> navigationStack(ui::Window& window);

// The texts of the shown views under `root`, one per line.
std::string shownTexts(ui::View& root);
// One line per view under `root`, indented by depth: type, tag, frame, state and texts.
std::string viewTree(const ui::View& root);

}  // namespace window_test
