/*
 * Searches and measures the live view tree and finds the screen in front. The find functions go
 * through findAll(), which completes the pending layout and then walks the tree depth first, so
 * the last match is the one drawn last. The screen functions start at the end of the presentation
 * chain and go down through the controllers that show. The returned pointers are borrowed from the
 * tree and hold only until the application changes it.
 */
#include "tests/window/support/ViewReaders.h"

#include "platform/ui/NavigationController.h"

#include <cstdio>
#include <sstream>

namespace window_test {

namespace {

void layOut(ui::View& root) {
    if (ui::Window* window = root.window()) window->layoutIfNeeded();
}

// A view that is not shown ends its branch: its subviews are not visited, even one that would
// reach into the window by itself. A parent is added before its children, which gives the drawing
// order.
void collect(ui::View& view, const std::function<bool(const ui::View&)>& matches, std::vector<ui::View*>& out) {
    if (!isShown(view)) return;
    if (matches(view)) out.push_back(&view);
    for (const auto& sub : view.subviews()) collect(*sub, matches, out);
}

// The controller a container shows: a navigation controller's top, else the child whose
// view shows.
ui::ViewController* shownChild(ui::ViewController* c) {
    if (auto* nav = dynamic_cast<ui::NavigationController*>(c)) return nav->topViewController();
    // With several shown children the last in the list wins. isViewLoaded() is asked before
    // view(), so a child without a loaded view is passed over.
    ui::ViewController* shown = nullptr;
    for (const auto& child : c->childViewControllers())
        if (child->isViewLoaded() && isShown(child->view())) shown = child.get();
    return shown;
}

// The chain ends at a controller that presents nothing or that names itself as presented; without
// the second test the latter would loop forever.
ui::ViewController* presentationTop(ui::Window& window) {
    ui::ViewController* c = window.rootViewController().get();
    while (c && c->presentedViewController() && c->presentedViewController() != c) c = c->presentedViewController();
    return c;
}

// Unlike the find functions this includes hidden views and their subviews, and it runs no layout
// first.
void describe(const ui::View& view, int depth, std::ostringstream& out) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << view.typeName();
    if (view.tag() != 0) out << " tag=" << view.tag();
    out << " frame=" << ui::toString(view.frame());
    if (view.isHidden()) out << " hidden";
    if (view.alpha() < 1) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, " alpha=%.2f", view.alpha());
        out << alpha;
    }
    if (!view.displayedTitle().empty()) out << " title=\"" << view.displayedTitle() << "\"";
    if (!view.displayedText().empty()) out << " text=\"" << view.displayedText() << "\"";
    out << "\n";
    for (const auto& sub : view.subviews()) describe(*sub, depth + 1, out);
}

}  // namespace

bool isShown(const ui::View& view) {
    ui::Window* window = view.window();
    if (!window) return false;
    // Each level's alpha is tested by itself, not multiplied: three nested views at 0.2 still
    // count as shown, though together they come to 0.008.
    for (const ui::View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    const ui::Rect inWindow = view.convertRect(view.bounds(), nullptr);
    // A view of no size counts as shown, so that collect() goes on to its subviews, which may have
    // a size.
    return inWindow.intersects(window->bounds()) || view.bounds().isEmpty();
}

std::vector<ui::View*> findAll(ui::View& root, const std::function<bool(const ui::View&)>& matches) {
    layOut(root);
    std::vector<ui::View*> out;
    collect(root, matches, out);
    return out;
}

ui::View* findLast(ui::View& root, const std::function<bool(const ui::View&)>& matches) {
    auto all = findAll(root, matches);
    return all.empty() ? nullptr : all.back();
}

ui::View* findByText(ui::View& root, const std::string& text) {
    return findLast(root, [&](const ui::View& v) { return v.displayedText() == text; });
}
ui::View* findByTitle(ui::View& root, const std::string& title) {
    return findLast(root, [&](const ui::View& v) { return v.displayedTitle() == title; });
}
ui::View* findByTag(ui::View& root, int tag) {
    return findLast(root, [&](const ui::View& v) { return v.tag() == tag; });
}
ui::View* findByAccessibilityLabel(ui::View& root, const std::string& label) {
    return findLast(root, [&](const ui::View& v) { return v.accessibilityLabel() == label; });
}
ui::View* findByTextPrefix(ui::View& root, const std::string& start) {
    // rfind() from position 0 can match only at the start, so this is a prefix test; an empty
    // `start` matches the front-most shown view.
    return findLast(root, [&](const ui::View& v) { return v.displayedText().rfind(start, 0) == 0; });
}

ui::Rect frameInWindow(const ui::View& view) {
    if (ui::Window* window = view.window()) window->layoutIfNeeded();
    return view.convertRect(view.bounds(), nullptr);
}

ui::Point centreInWindow(const ui::View& view) {
    if (ui::Window* window = view.window()) window->layoutIfNeeded();
    const ui::Rect b = view.bounds();
    return view.convertPoint(ui::Point{b.midX(), b.midY()}, nullptr);
}

ui::View* viewAt(ui::Window& window, ui::Point at) {
    window.layoutIfNeeded();
    return window.hitTest(at, nullptr);
}

ui::ViewController* topScreen(ui::Window& window) {
    ui::ViewController* c = presentationTop(window);
    while (c) {
        ui::ViewController* next = shownChild(c);
        if (!next) break;
        c = next;
    }
    return c;
}

// Takes the same path as topScreen() but remembers the last navigation controller met, so a nested
// one wins over its container. Without one the result is empty.
std::vector<ui::ViewController*> navigationStack(ui::Window& window) {
    ui::NavigationController* last = nullptr;
    for (ui::ViewController* c = presentationTop(window); c; c = shownChild(c))
        if (auto* nav = dynamic_cast<ui::NavigationController*>(c)) last = nav;
    std::vector<ui::ViewController*> out;
    if (last)
        for (const auto& c : last->viewControllers()) out.push_back(c.get());
    return out;
}

std::string shownTexts(ui::View& root) {
    std::string out;
    for (ui::View* v : findAll(root, [](const ui::View& view) { return !view.displayedText().empty(); })) {
        if (!out.empty()) out += "\n";
        out += v->displayedText();
    }
    return out;
}

std::string viewTree(const ui::View& root) {
    std::ostringstream out;
    describe(root, 0, out);
    return out.str();
}

}  // namespace window_test
