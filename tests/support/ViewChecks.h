// Readability checks over a live view tree (library lumora_view_checks): text contrast
// against what is drawn behind it, and text or pictures cut off, spilling out of their box
// or drawn over a sibling. They read the tree and render it; they never touch, type or
// move anything, so tests that drive a window through the X server may link them.
//
//   auto found = lumora::checks::checkContrast(window);   // WCAG AA, 4.5:1
//   auto laid = lumora::checks::checkLayout(window);
//   EXPECT_TRUE(found.empty()) << lumora::checks::describe(found);
//
// Both skip what the allow-list admits (view-checks-allowed.txt beside this header, or
// the list given).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace lumora::checks {

// WCAG 2 relative luminance of an opaque colour, and the contrast ratio of two.
double relativeLuminance(const ui::Color& color);
double contrastRatio(const ui::Color& a, const ui::Color& b);
// "#rrggbb".
std::string hex(const ui::Color& color);

// The ratio text must reach (WCAG AA, normal text).
inline constexpr double kMinimumContrast = 4.5;

struct Finding {
    enum class Kind {
        Contrast,  // text too close in luminance to what is behind it
        Clipped,   // text, picture or button cut off by a clipping view or the window's edge
        Spills,    // drawn outside the box its superview draws
        Overlap,   // drawn over a sibling label, picture, button or field
        TextCut,   // a label's text does not fit its frame (truncated or cut)
    };
    Kind kind = Kind::Contrast;
    // The screen (view controller class) that owns the view, "Window" for overlays.
    std::string screen;
    // Views from the screen's root view down: type, #tag, "text".
    std::string path;
    // The text concerned (label text, field text, button title), if any.
    std::string text;
    // Overlap: the other view's path; Clipped and Spills: the clipping or box view's path.
    std::string other;
    // Contrast: the text colour as drawn (alpha applied), the background's mean colour
    // under the text's box, and the ratio that nine in ten of the box's pixels reach.
    ui::Color textColor;
    ui::Color background;
    double ratio = 0;
    // Where, in window coordinates (the text or picture as drawn).
    ui::Rect rect;

    std::string kindName() const;
    // One line: kind, screen, path, details.
    std::string describe() const;
};

// Exceptions, one per line of the file:
//   screen | view | kind | detail | reason
// `screen` is the finding's screen; `view` a part of its path ("Label \"ID\"", "#402"; "^" at
// its start and "$" at its end tie it to the path's start and end);
// `kind` one of contrast, clipped, spills, overlap, textcut; `detail`: for contrast
// "#text on #background" (the text colour exact, the background within 8 per channel; "*"
// for any background, where a given backdrop lies over photos),
// for overlap, clipped and spills a part of the other view's path (or empty), for textcut
// empty. `reason` says why the exception holds. Blank lines and lines starting with '#'
// are skipped; a malformed line makes load() fail.
class AllowList {
public:
    struct Entry {
        std::string screen, view, kind, detail, reason;
        int line = 0;
    };
    // The list in the file; on a malformed line `error` says which and the list is empty.
    static AllowList load(const std::filesystem::path& file, std::string* error = nullptr);
    // The project's list (tests/support/view-checks-allowed.txt).
    static const AllowList& standard();
    static std::filesystem::path standardFile();

    AllowList() = default;
    explicit AllowList(std::vector<Entry> entries) : entries_(std::move(entries)) {}
    // The entry that admits the finding, or null.
    const Entry* admitting(const Finding& finding) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Every text the tree under `root` (normally the window) draws, as drawn: labels, button
// titles, fields, text views, the texts of views' own drawing and texts drawn into
// pictures. Each is judged by its own colour (with the alpha it was painted with) against
// what was rendered under its box with the text left out (background colours, alpha,
// pictures and drawings below it, the window's black). Placeholders, a label's shadow and
// texts wholly under something opaque are not judged. Findings below 4.5:1 that the list
// does not admit.
std::vector<Finding> checkContrast(ui::View& root, const AllowList& allowed = AllowList::standard());

// Every visible label (its text as drawn), image view (its picture as placed), button and
// text field under `root`: cut off by a clipping superview or the window's edge (content
// of scroll views excepted, which scrolls); outside the box its superview draws; over a
// visible sibling of these kinds (a picture, button or field wholly behind a text or
// around another picture counts as its backdrop); a label whose text does not fit its
// frame. Findings the list does not admit.
std::vector<Finding> checkLayout(ui::View& root, const AllowList& allowed = AllowList::standard());

// What is drawn over the view: every visible label, picture, button, field or filled box
// drawn after it and its subviews, anywhere in the tree, over what it shows (a label's
// text, a picture as placed, ...). Overlap findings naming the covering view; none when
// the view shows nothing. For overlays that must stay on top (tips, sheets).
std::vector<Finding> drawnOver(ui::View& view);

// What a view shows, in window points: a label's text as drawn, a picture as placed, a
// button's body (or its picture and title), a field's box (or its text when it draws no
// box), a filled plain view; none for anything else or when nothing shows.
std::optional<ui::Rect> shownRect(ui::View& view);
// The room between what two views show: the larger of the horizontal and vertical gaps
// between their shown rectangles, negative when they overlap; none when one shows nothing.
std::optional<double> gapBetween(ui::View& a, ui::View& b);

// What is drawn behind what a view shows (as the contrast check renders it): its mean
// colour and the darkest and lightest relative luminance of its pixels; none when the view
// shows nothing on screen. A plain backdrop has a narrow range.
struct Backdrop {
    ui::Color mean;
    double darkest = 0, lightest = 0;
};
std::optional<Backdrop> backdropOf(ui::View& view);

// Both checks.
std::vector<Finding> checkReadability(ui::View& root, const AllowList& allowed = AllowList::standard());

// All findings, one per line.
std::string describe(const std::vector<Finding>& findings);

}  // namespace lumora::checks
