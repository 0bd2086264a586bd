// The window walk's check that no visible label, picture or button is drawn outside its
// view or over another: sibling labels, image views and buttons whose frames cross (a
// picture wholly behind another view is its backdrop), and such views reaching outside the
// box of a superview that is not scrolling content. Exceptions come from an allow-list, one
// per line:
//   screen | view | kind | other | reason
// `screen` is the class of the screen that owns the view ("Window" for overlays; "*" for
// any); `view` a part of the view's description (type, #tag, @frame, "text"); kind `overlap`
// or `outside`; `other`
// a part of the other view's description (overlap) or empty; `reason` why it holds. Blank
// lines and lines starting with '#' are skipped.
//
// All of the walk's layout checking goes through layoutFindings(), so another checker can
// take its place there.
#pragma once

#include "platform/ui/View.h"

#include <filesystem>
#include <string>
#include <vector>

namespace window_test {

struct LayoutFinding {
    std::string screen;
    std::string kind;  // "overlap" or "outside"
    std::string view;
    std::string other;
    std::string describe() const;
};

class LayoutAllowList {
public:
    // The list in the file; a malformed line is reported in `error`.
    static LayoutAllowList load(const std::filesystem::path& file, std::string& error);
    bool admits(const LayoutFinding& finding) const;

private:
    struct Entry {
        std::string screen, view, kind, other, reason;
    };
    std::vector<Entry> entries_;
};

// The findings under `root` (the window) that the list does not admit.
std::vector<LayoutFinding> layoutFindings(ui::View& root, const LayoutAllowList& allowed);

}  // namespace window_test
