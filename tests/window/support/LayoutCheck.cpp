/*
 * Walks a view tree and reports sibling labels, pictures and buttons that overlap, or that reach
 * outside a superview which draws a box or clips. The entry point lays the window out, then a
 * recursive walk compares frames level by level and describes each finding as text. An allow-list
 * read from a file is asked before a finding is recorded. It matches on that same text, so the
 * format of the descriptions and the file's entries have to change together.
 */
#include "tests/window/support/LayoutCheck.h"

#include "tests/window/support/ViewReaders.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>

namespace window_test {

namespace {

// Strips spaces and tabs only; a blank line gives an empty string. For " a b " start is 1 and the
// last character is at 3, so substr takes 3 characters.
std::string trim(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

// The screen whose view holds `view`: the nearest controller above it.
std::string screenOf(const ui::View& view) {
    for (const ui::View* v = &view; v; v = v->superview())
        if (auto* controller = dynamic_cast<ui::ViewController*>(v->controller())) return demangled(typeid(*controller));
    return "Window";
}

std::string describeView(const ui::View& view) {
    std::string out = view.typeName();
    if (view.tag() != 0) {
        out.push_back('#');
        out.append(std::to_string(view.tag()));
    }
    // Four %g numbers take at most 13 characters each, so with the separators and the end mark 58
    // of the 64 bytes are enough.
    char frame[64];
    std::snprintf(frame, sizeof frame, " @%g,%g,%g,%g", view.frame().x(), view.frame().y(), view.frame().width(),
                  view.frame().height());
    out.append(frame);
    std::string text = view.displayedText().empty() ? view.displayedTitle() : view.displayedText();
    if (!text.empty()) {
        out.append(" \"");
        out.append(text);
        out.push_back('"');
    }
    return out;
}

// The views the check looks at, when they show something.
bool drawsContent(const ui::View& view) {
    if (auto* label = dynamic_cast<const ui::Label*>(&view)) return !label->displayedText().empty();
    if (auto* image = dynamic_cast<const ui::ImageView*>(&view)) return image->image() != nullptr;
    if (auto* button = dynamic_cast<const ui::Button*>(&view))
        return !button->currentTitle().empty() || button->currentImage() || button->currentBackgroundImage();
    return false;
}

// A superview that draws a box of its own (so that a view outside it spills) or cuts its
// content (so that it is clipped); scrolling content is meant to go beyond the bounds.
bool boxes(const ui::View& view) {
    if (dynamic_cast<const ui::ScrollView*>(&view) || dynamic_cast<const ui::Window*>(&view)) return false;
    return view.clipsToBounds() || view.backgroundColor().alpha() > 0.01 || view.backgroundColor().isPattern() ||
           dynamic_cast<const ui::ImageView*>(&view);
}

// Allows one point of slack on each side: with an outer right edge at 100, an inner edge at 101
// still counts as inside and 101.5 does not.
bool contains(const ui::Rect& outer, const ui::Rect& inner) {
    return inner.minX() >= outer.minX() - 1 && inner.minY() >= outer.minY() - 1 && inner.maxX() <= outer.maxX() + 1 &&
           inner.maxY() <= outer.maxY() + 1;
}

// Compares only views with the same superview, whose frames share the coordinates of its bounds,
// so nothing is converted. A view that is not shown ends the descent, its subtree included.
void check(ui::View& view, const LayoutAllowList& allowed, std::vector<LayoutFinding>& out) {
    if (!isShown(view)) return;
    std::vector<ui::View*> drawn;
    for (const auto& sub : view.subviews())
        if (isShown(*sub) && drawsContent(*sub)) drawn.push_back(sub.get());
    const std::string screen = screenOf(view);
    for (size_t i = 0; i < drawn.size(); ++i) {
        ui::View& a = *drawn[i];
        if (boxes(view) && !contains(view.bounds(), a.frame())) {
            LayoutFinding finding{screen, "outside", describeView(a), describeView(view)};
            if (!allowed.admits(finding)) out.push_back(finding);
        }
        for (size_t j = i + 1; j < drawn.size(); ++j) {
            ui::View& b = *drawn[j];
            const ui::Rect both = a.frame().intersection(b.frame());
            if (both.isNull() || both.width() <= 1 || both.height() <= 1) continue;
            // A picture wholly behind the other view is its backdrop.
            if (dynamic_cast<ui::ImageView*>(&a) && contains(a.frame(), b.frame())) continue;
            // The later sibling, drawn on top, is the finding's view and the earlier one its
            // other; an allow-list entry has to name them in that order.
            LayoutFinding finding{screen, "overlap", describeView(b), describeView(a)};
            if (!allowed.admits(finding)) out.push_back(finding);
        }
    }
    for (const auto& sub : view.subviews()) check(*sub, allowed, out);
}

}  // namespace

std::string LayoutFinding::describe() const {
    return screen + " | " + view + " | " + kind + " | " + other;
}

// A missing file or a malformed line sets error and gives an empty list, dropping entries already
// read. Success leaves error untouched, so the caller has to pass it in empty.
LayoutAllowList LayoutAllowList::load(const std::filesystem::path& file, std::string& error) {
    LayoutAllowList list;
    std::ifstream in(file);
    if (!in) {
        error = "no allow-list at " + file.string();
        return list;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        std::vector<std::string> parts;
        size_t start = 0;
        // Cuts at the first four bars only, so the fifth field may itself contain bars: in "A | B
        // | overlap | | x | y" the fourth is empty and the fifth is "x | y".
        for (int i = 0; i < 4; ++i) {
            const size_t bar = line.find('|', start);
            if (bar == std::string::npos) break;
            parts.push_back(trim(line.substr(start, bar - start)));
            start = bar + 1;
        }
        parts.push_back(trim(line.substr(start)));
        if (parts.size() != 5 || parts[0].empty() || parts[1].empty() || (parts[2] != "overlap" && parts[2] != "outside") ||
            parts[4].empty()) {
            error = file.string() + ":" + std::to_string(number) + ": malformed: " + line;
            return {};
        }
        list.entries_.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
    }
    return list;
}

// Screen (or *) and kind must be equal, while the views match by substring: Label#7 also admits
// Label#70. An empty other admits the finding whatever the second view is.
bool LayoutAllowList::admits(const LayoutFinding& finding) const {
    for (const Entry& e : entries_) {
        if ((e.screen != "*" && e.screen != finding.screen) || e.kind != finding.kind) continue;
        if (finding.view.find(e.view) == std::string::npos) continue;
        if (!e.other.empty() && finding.other.find(e.other) == std::string::npos) continue;
        return true;
    }
    return false;
}

std::vector<LayoutFinding> layoutFindings(ui::View& root, const LayoutAllowList& allowed) {
    if (ui::Window* window = root.window()) window->layoutIfNeeded();
    std::vector<LayoutFinding> out;
    check(root, allowed, out);
    return out;
}

}  // namespace window_test
