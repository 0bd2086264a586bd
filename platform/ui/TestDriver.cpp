/*
 * Plays the user for a window in tests: it finds views, sends touches and keys through the host,
 * and reports the result as a text tree or a PNG. Time comes from the main run loop's virtual
 * clock, so gestures advance that clock between touch events instead of sleeping. Lookups and view
 * centres first bring the layout up to date, and the gestures end by settling the run loop, so the
 * next step sees their effects.
 */
#include "platform/ui/TestDriver.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/internal/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ui {

using foundation::RunLoop;

namespace {
// Adds a parent before its children, in subview order. A view that fails isVisible ends the walk
// there, so its subviews are not looked at, even if one of them reaches into the window.
void collect(View& view, const std::function<bool(const View&)>& matches, std::vector<View*>& out) {
    if (!TestDriver::isVisible(view)) return;
    if (matches(view)) out.push_back(&view);
    for (const auto& sub : view.subviews()) collect(*sub, matches, out);
}

// Escapes line breaks so that each view keeps to one line of the tree.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

// Writes most properties only when they differ from the usual, which keeps the tree short. Unlike
// collect it also goes into hidden views and marks them.
void describe(const View& view, int depth, std::ostringstream& out) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << view.typeName();
    if (view.tag() != 0) out << " tag=" << view.tag();
    out << " frame=" << toString(view.frame());
    if (view.isHidden()) out << " hidden";
    if (view.alpha() < 1) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, " alpha=%.2f", view.alpha());
        out << alpha;
    }
    if (!view.isUserInteractionEnabled()) out << " no-touch";
    if (view.isFirstResponder()) out << " first-responder";
    if (!view.displayedTitle().empty()) out << " title=" << quoted(view.displayedTitle());
    if (!view.displayedText().empty()) out << " text=" << quoted(view.displayedText());
    if (!view.accessibilityLabel().empty()) out << " label=" << quoted(view.accessibilityLabel());
    out << "\n";
    for (const auto& sub : view.subviews()) describe(*sub, depth + 1, out);
}
}  // namespace

TestDriver::TestDriver(std::shared_ptr<Window> window, double scale) : host_(std::move(window), scale) {
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().useVirtualClock(true);
}

bool TestDriver::isVisible(const View& view) {
    Window* window = view.window();
    if (!window) return false;
    // Each alpha is tested by itself and not multiplied: 0.05 inside 0.05 still counts as visible.
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    const Rect inWindow = view.convertRect(view.bounds(), nullptr);
    // Empty bounds pass wherever they lie, so that collect still reaches the subviews of a
    // container without size. Being covered by another view does not count as invisible; the hit
    // tests of the gestures tell that.
    return inWindow.intersects(window->bounds()) || view.bounds().isEmpty();
}

// The pointers own nothing. Handlers run by a later gesture or advance may remove the views, so
// look them up again afterwards.
std::vector<View*> TestDriver::findAll(const std::function<bool(const View&)>& matches) const {
    // What shows is what the pending layout will show.
    window().layoutIfNeeded();
    std::vector<View*> out;
    collect(window(), matches, out);
    return out;
}

View* TestDriver::findFirst(const std::function<bool(const View&)>& matches) const {
    auto all = findAll(matches);
    // The first match is the outermost one, as parents come before their children.
    return all.empty() ? nullptr : all.front();
}

View* TestDriver::findByTag(int tag) const {
    return findFirst([tag](const View& v) { return v.tag() == tag; });
}
View* TestDriver::findByTitle(const std::string& title) const {
    return findFirst([&](const View& v) { return v.displayedTitle() == title; });
}
View* TestDriver::findByText(const std::string& text) const {
    return findFirst([&](const View& v) { return v.displayedText() == text; });
}
View* TestDriver::findByAccessibilityLabel(const std::string& label) const {
    return findFirst([&](const View& v) { return v.accessibilityLabel() == label; });
}

Point TestDriver::centerInWindow(const View& view) const {
    // Views added since the last drawing get their places first.
    window().layoutIfNeeded();
    const Rect b = view.bounds();
    return view.convertPoint(Point{b.midX(), b.midY()}, nullptr);
}

void TestDriver::tap(Point at) {
    host_.touchDown(at);
    // The finger stays down for a while on the virtual clock, so timers due within a touch can
    // fire before it lifts.
    advance(kTapDuration);
    host_.touchUp(at);
    settle();
}

// The touch is sent to the centre even if another view lies on top there; the result tells whether
// the view hit belongs to the one asked for.
bool TestDriver::tap(const View& view) {
    const Point at = centerInWindow(view);
    View* hit = window().hitTest(at, nullptr);
    tap(at);
    return hit && hit->isDescendantOf(&view);
}

void TestDriver::doubleTap(Point at) {
    tap(at);
    advance(kDoubleTapGap);
    tap(at);
}

// Sends no touch, only tests and waits. The test comes before the time check, so zero seconds
// still tests once. With 0.12 it tests at 0, 0.05, 0.10 and 0.15 before giving up.
bool TestDriver::waitUntilTouchReaches(Point at, const View& view, double seconds) {
    constexpr double kStep = 0.05;
    for (double waited = 0;; waited += kStep) {
        View* hit = window().hitTest(at, nullptr);
        if (hit && hit->isDescendantOf(&view)) return true;
        if (waited >= seconds) return false;
        advance(kStep);
    }
}

bool TestDriver::doubleTap(const View& view) {
    const Point at = centerInWindow(view);
    View* hit = window().hitTest(at, nullptr);
    doubleTap(at);
    return hit && hit->isDescendantOf(&view);
}

void TestDriver::drag(Point from, Point to, double duration, int steps) {
    // At least one step, as the step count divides both the time and the way below.
    steps = std::max(1, steps);
    host_.touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        // Ends at exactly 1, so the last move reaches the target before the finger lifts. From 0
        // to 100 in 4 steps over 0.2 seconds gives moves to 25, 50, 75 and 100, each 0.05 seconds
        // apart.
        const double f = static_cast<double>(i) / steps;
        host_.touchMove(Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    host_.touchUp(to);
    settle();
}

void TestDriver::swipe(const View& view, SwipeDirection direction, double distance, double duration) {
    const Point c = centerInWindow(view);
    Point delta;
    switch (direction) {
    case kSwipeRight: delta = {distance, 0}; break;
    case kSwipeLeft: delta = {-distance, 0}; break;
    case kSwipeUp: delta = {0, -distance}; break;
    case kSwipeDown: delta = {0, distance}; break;
    }
    // The way is centred on the view: 100 to the right around x 160 runs from 110 to 210. A
    // distance longer than the view starts the touch outside it.
    const Point from{c.x - delta.x / 2, c.y - delta.y / 2};
    drag(from, from + delta, duration, 6);
}

void TestDriver::longPress(const View& view, double duration) {
    const Point at = centerInWindow(view);
    host_.touchDown(at);
    advance(duration);
    host_.touchUp(at);
    settle();
}

// Settles after each code point, so handlers see the text grow as with real typing. It stops at
// the first one refused, and those typed before stay.
bool TestDriver::typeText(const std::string& text) {
    for (const std::string& character : internal::splitCodePoints(text)) {
        if (!host_.typeText(character)) return false;
        settle();
    }
    return true;
}

bool TestDriver::pressReturn() {
    const bool taken = host_.pressReturn();
    settle();
    return taken;
}

bool TestDriver::deleteBackward() {
    const bool taken = host_.deleteBackward();
    settle();
    return taken;
}

void TestDriver::advance(double seconds) { RunLoop::main().advance(seconds); }
void TestDriver::settle() { RunLoop::main().runUntilIdle(); }

std::string TestDriver::viewTree() const {
    window().layoutAndDisplayIfNeeded();
    std::ostringstream out;
    describe(window(), 0, out);
    return out.str();
}

std::string TestDriver::snapshot(const std::string& name) {
    // The name becomes a single file in the snapshot folder, so one with a slash or two dots in a
    // row is refused with an empty result.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return {};
    const char* base = std::getenv("LUMORA_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : ".") / "ui-snapshots";
    std::error_code error;
    // With the error code this call does not throw. If the folder could not be made, writing the
    // PNG fails and the result is empty.
    std::filesystem::create_directories(dir, error);
    const std::filesystem::path path = dir / (name + ".png");
    if (!host_.writePNG(path.string())) return {};
    return path.string();
}

}  // namespace ui
