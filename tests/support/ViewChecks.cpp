/*
 * Examines a laid-out view tree and reports texts with too little contrast and things that are cut
 * off, spill out of their box or are drawn over each other. Both checks lay out the tree, climb to
 * its topmost view and build a Scene, which knows what opaque drawing hides. The contrast check
 * then replays the window on a canvas and judges the recorded texts against the pixels beneath
 * them, while the layout check walks the tree and compares what siblings really show, not their
 * frames. Findings that an allow list admits are dropped before the result is returned.
 */
#include "tests/support/ViewChecks.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlaceholderTextView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"
#include "platform/ui/internal/Text.h"
#include "platform/ui/internal/ViewTree.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <typeinfo>

// A path as plain characters: standardFile() turns it into the file that AllowList::standard()
// loads.
extern const char kLumoraViewChecksAllowList[];

namespace lumora::checks {

using ui::Color;
using ui::Point;
using ui::Rect;
using ui::Size;
using ui::View;

namespace {

constexpr double kSlack = 1.0;      // points a rectangle may pass an edge by
constexpr double kOverlapMin = 1.0;  // points both ways before two things overlap
constexpr double kEdgeMargin = 2.0;  // points a text keeps from the window's sides
constexpr double kSampledShare = 0.9;  // the share of pixels under a text that must reach the ratio

// Undoes the sRGB curve, so that the channels can be summed as light. A channel of 0.5 gives
// (0.555 / 1.055) ^ 2.4, about 0.214; values up to 0.04045 lie on the straight piece of the curve.
double channel(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The demangled text is allocated with malloc, so it is copied and then freed; when demangling
// fails, the mangled name is used as it is. Just a leading "ui::" is dropped, other namespaces
// stay, and the allow list's screen names are compared with this very text.
std::string demangled(const char* mangled) {
    int status = 0;
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && out ? out : mangled;
    std::free(out);
    if (name.rfind("ui::", 0) == 0) name = name.substr(4);
    return name;
}

// Rounds to tenths to keep reports readable: 12.34 is written as 12.3 and 10.04 as 10, since %g
// drops a trailing zero.
std::string rectText(const Rect& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%g, %g, %g, %g)", std::round(r.x() * 10) / 10, std::round(r.y() * 10) / 10,
                  std::round(r.width() * 10) / 10, std::round(r.height() * 10) / 10);
    return buffer;
}

// The slack widens the outer rectangle on all four sides. An inner edge at -0.8 against an outer
// edge at 0 passes with the default slack and fails with 0; edges that just meet pass either way.
bool within(const Rect& inner, const Rect& outer, double slack = kSlack) {
    return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
           inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

// The shared part must be larger than kOverlapMin both ways, so neighbours that touch do not
// count. Spans 0 to 10 and 9 to 20 share 1 point and pass; 0 to 10 and 8.5 to 20 share 1.5 and
// overlap, if the other direction does too.
bool overlaps(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > kOverlapMin && h > kOverlapMin;
}

// An empty rectangle counts as nothing, not as a point. A union can therefore be gathered starting
// from a default Rect without being stretched to the origin.
Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const double x = std::min(a.minX(), b.minX()), y = std::min(a.minY(), b.minY());
    return Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

// Rectangles that do not meet give one of size zero, never a negative size, so callers can rely on
// isEmpty().
Rect intersect(const Rect& a, const Rect& b) {
    const double x = std::max(a.minX(), b.minX()), y = std::max(a.minY(), b.minY());
    const double w = std::min(a.maxX(), b.maxX()) - x, h = std::min(a.maxY(), b.maxY()) - y;
    if (w <= 0 || h <= 0) return Rect(x, y, 0, 0);
    return Rect(x, y, w, h);
}

// Shown: in a window, nothing up the chain hidden or nearly transparent.
bool shown(const View& view) {
    if (!view.window()) return false;
    // The alphas are looked at one by one and not multiplied: a view at 0.05 inside a parent at
    // 0.05 still counts as shown here.
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    return true;
}

// The screen that owns a view, and the view its path starts from.
struct Owner {
    std::string screen = "Window";
    // Null when no controller was found on the way up; pathOf() then climbs to the topmost view.
    const View* root = nullptr;
};

// The nearest controller going up wins. A navigation controller is named by its top controller, so
// that findings carry the screen the user sees, but the path still begins at the navigation
// controller's own view.
Owner ownerOf(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        auto* controller = dynamic_cast<ui::ViewController*>(v->controller());
        if (!controller) continue;
        ui::ViewController* named = controller;
        if (auto* nav = dynamic_cast<ui::NavigationController*>(controller); nav && nav->topViewController())
            named = nav->topViewController();
        return Owner{demangled(typeid(*named).name()), v};
    }
    return Owner{"Window", nullptr};
}

// Views of other kinds give an empty text, and so does a field that shows just its placeholder;
// step() then writes no quoted part.
std::string textOf(const View& view) {
    if (auto* label = dynamic_cast<const ui::Label*>(&view)) return label->text();
    if (auto* button = dynamic_cast<const ui::Button*>(&view)) return button->currentTitle();
    if (auto* field = dynamic_cast<const ui::TextField*>(&view)) return field->text();
    if (auto* text = dynamic_cast<const ui::TextView*>(&view)) return text->text();
    return {};
}

// One part of a path: the type name, the tag when it is not 0, and the text in quotes, such as
// Label#3 "Pay now" for a type named Label. Allow list entries are matched against these parts, so
// a change of format here makes existing entries miss.
std::string step(const View& view) {
    std::string s = view.typeName();
    if (view.tag() != 0) s += "#" + std::to_string(view.tag());
    std::string text = textOf(view);
    if (!text.empty()) {
        // The first line, shortened at a character boundary.
        text = text.substr(0, text.find('\n'));
        if (text.size() > 40) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the
            // byte that begins one. When a character fills bytes 39 to 41, the cut moves from 40
            // to 39 and the character is left out whole.
            size_t cut = 40;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text = text.substr(0, cut) + "…";
        }
        s += " \"" + text + "\"";
    }
    return s;
}

// The view field of an entry: a part of the path; "^" at its start ties it to the path's
// start, "$" at its end to the path's end.
bool pathMatches(const std::string& path, std::string view) {
    // With the path "View > Label", the entry "^View" matches and "View$" does not. With neither
    // mark the entry may stand anywhere in the path, and with both it must be the whole path.
    const bool atStart = !view.empty() && view.front() == '^';
    if (atStart) view.erase(0, 1);
    const bool atEnd = !view.empty() && view.back() == '$';
    if (atEnd) view.pop_back();
    if (atStart && atEnd) return path == view;
    if (atStart) return path.rfind(view, 0) == 0;
    if (atEnd) return path.size() >= view.size() && path.compare(path.size() - view.size(), view.size(), view) == 0;
    return path.find(view) != std::string::npos;
}

// The chain is gathered from the view upwards and written backwards, so the path reads from the
// outside in. The root itself is part of it.
std::string pathOf(const View& view, const View* root) {
    std::vector<const View*> chain;
    for (const View* v = &view; v; v = v->superview()) {
        chain.push_back(v);
        if (v == root) break;
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += " > ";
        path += step(**it);
    }
    return path;
}

// Fills in what follows from the view alone: screen, path and text. The rectangle, the other view
// and the colours are left for the caller to set.
Finding finding(Finding::Kind kind, const View& view) {
    Finding f;
    f.kind = kind;
    const Owner owner = ownerOf(view);
    f.screen = owner.screen;
    f.path = pathOf(view, owner.root);
    f.text = textOf(view);
    return f;
}

std::string fullPath(const View& view) {
    const Owner owner = ownerOf(view);
    return pathOf(view, owner.root);
}

// Text as the label draws it -------------------------------------------------------------

struct DrawnText {
    Rect ink;       // in the view's bounds
    bool cut = false;  // lines dropped, ellipsised or wider than the frame
};

// Measures the text laid out into `rect` as Canvas::drawText lays it out.
struct Layout {
    // Ink is the area the glyphs cover, logical the area of the lines with their spacing. The
    // checks use the ink, so empty space around a text does not count as the text.
    Rect ink, logical;
    bool ellipsized = false;
    int lines = 0;
};

Layout layoutIn(const std::string& text, const Rect& rect, const ui::Font& font, ui::LineBreakMode mode,
                ui::TextAlignment alignment) {
    auto& fonts = ui::internal::FontSystem::instance();
    // Held until the function returns, because the Pango context used for measuring belongs to the
    // shared font system.
    std::lock_guard lock(fonts.lock());
    ui::internal::TextLayoutOptions options;
    options.width = rect.width() > 0 ? rect.width() : -1;
    options.height = rect.height() >= 0 ? rect.height() : -1;
    options.mode = mode;
    options.alignment = alignment;
    PangoLayout* layout = ui::internal::createLayout(fonts.measuringContext(), text, font, options);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    Layout out;
    // Pango counts in units of 1/PANGO_SCALE (1024) from the layout's own corner. An ink.x of 2048
    // in a rectangle starting at x 10 therefore becomes 12.
    const double s = PANGO_SCALE;
    out.ink = Rect(rect.x() + ink.x / s, rect.y() + ink.y / s, ink.width / s, ink.height / s);
    out.logical = Rect(rect.x() + logical.x / s, rect.y() + logical.y / s, logical.width / s, logical.height / s);
    out.ellipsized = pango_layout_is_ellipsized(layout);
    out.lines = pango_layout_get_line_count(layout);
    // The layout is owned here, so it must be released on each way out; an early return added
    // above would leak it.
    g_object_unref(layout);
    return out;
}

// The label's text: where its glyphs go (Label::drawRect's geometry) and whether all of it
// fits the frame.
std::optional<DrawnText> labelText(const ui::Label& label) {
    const std::string& text = label.text();
    if (text.empty()) return std::nullopt;
    const Rect box = label.bounds();
    const ui::Font font = label.font().withSize(label.actualFontSize());
    const int lines = label.numberOfLines();
    const double line = font.lineHeight();
    // Zero lines means no limit, so the box alone bounds the text. Otherwise the smaller of the
    // two holds: three lines of 20 get 60 points in a box 100 high, but 50 in a box 50 high.
    const double height = lines == 0 ? box.height() : std::min(box.height(), lines * line);
    const ui::LineBreakMode labelMode = label.lineBreakMode();
    const Size measured = lines == 1 ? font.sizeOf(text) : font.sizeOf(text, Size{box.width(), std::max(height, line)}, labelMode);
    const double textHeight = std::min(measured.height, std::max(height, line));
    // The text is centred up and down with its offset rounded down to a whole point: in a box 50
    // high, a text 21 high starts at floor(14.5) = 14. The result is in the label's bounds, like
    // the ink taken from it.
    const Rect rect(box.x(), box.y() + std::floor((box.height() - textHeight) / 2), box.width(), textHeight + 1);
    // A label of one line cannot wrap, so both wrapping modes are laid out as clipping; the other
    // modes keep their own behaviour.
    const ui::LineBreakMode mode =
        lines == 1 && (labelMode == ui::LineBreakMode::WordWrap || labelMode == ui::LineBreakMode::CharacterWrap)
            ? ui::LineBreakMode::Clip
            : labelMode;
    const Layout drawn = layoutIn(text, rect, font, mode, label.textAlignment());
    if (drawn.ink.isEmpty()) return std::nullopt;
    DrawnText out;
    out.ink = drawn.ink;
    if (lines == 1) {
        // The unwrapped width decides, whatever the mode does with the excess: an ellipsis and a
        // clipped end both count as cut. The 0.01 absorbs rounding.
        out.cut = font.sizeOf(text).width > box.width() + 0.01;
    } else {
        const ui::LineBreakMode wrap =
            labelMode == ui::LineBreakMode::CharacterWrap ? ui::LineBreakMode::CharacterWrap : ui::LineBreakMode::WordWrap;
        // Measures the whole text at the box's width with practically no height limit, wrapping
        // even where the label would truncate, so dropped lines show up as extra height.
        const Size whole = font.sizeOf(text, Size{box.width(), 1e7}, wrap);
        // The last test matters for a box lower than one line. With lines of 20 in a box 8 high, a
        // single line passes the middle test (20 against 21) but exceeds 8 + 10, and so counts as
        // cut.
        out.cut = drawn.ellipsized || whole.height > std::max(height, line) + 1 || whole.height > box.height() + line / 2;
    }
    return out;
}

// The field's text as drawn (with `placeholder`, its placeholder when it has no text).
std::optional<Rect> fieldText(const ui::TextField& field, bool placeholder = false) {
    // Measures what the field displays, which need not be its text. Without `placeholder` an empty
    // field gives nullopt.
    const std::string shown = field.text().empty() ? (placeholder ? field.placeholder() : std::string()) : field.displayedText();
    if (shown.empty()) return std::nullopt;
    const Rect area = field.textRectForBounds(field.bounds());
    const ui::Font& font = field.font();
    const double h = font.lineHeight();
    const double y = area.y() + std::floor((area.height() - h) / 2);
    const double width = font.sizeOf(shown).width;
    // The layout gets at least the text's full width, so that a long text is laid out whole; the
    // ink is then cut to the field's text area, where the rest of it can't be seen.
    const Layout drawn = layoutIn(shown, Rect(area.x(), y, std::max(area.width(), width), h + 1), font,
                                  ui::LineBreakMode::Clip, field.textAlignment());
    const Rect ink = intersect(drawn.ink, area);
    if (ink.isEmpty()) return std::nullopt;
    return ink;
}

// Pictures as placed (where the renderer puts them) ---------------------------------------

std::optional<Rect> pictureOf(const ui::ImageView& view) {
    // Depending on the content mode a picture can reach past its view's bounds. That part counts
    // as shown unless the view clips.
    const ui::ImagePtr image = view.shownImage();
    if (!image) return std::nullopt;
    Rect r = ui::internal::contentPlacement(view.contentMode(), image->size(), view.bounds());
    if (view.clipsToBounds()) r = intersect(r, view.bounds());
    if (r.isEmpty()) return std::nullopt;
    return r;
}

// Asks whether the view itself draws anything in its bounds; subviews do not count. shownOf() uses
// the answer to take a button's whole bounds, and boxAround() to find the box a view stands in.
bool drawsBox(const View& view) {
    if (!view.backgroundColor().isClear() || view.layer().borderWidth() > 0) return true;
    if (view.layer().contents() || view.drawnContents()) return true;
    return false;
}

bool fieldDrawsBox(const ui::TextField& field) {
    return field.borderStyle() != ui::TextBorderStyle::None || field.background() || !field.backgroundColor().isClear();
}

// What a checked view shows, in its bounds: a label's text, a picture, a button's body (or
// its picture and title when it has no body), a field's box.
enum class Shape { None, Text, Picture, Button, Field, Box };

// The cut flag comes from labels alone; the other shapes leave it false.
struct Shown {
    Shape shape = Shape::None;
    Rect rect;  // in the view's bounds
    bool cut = false;
};

// The first type that matches decides. A label without ink or an image view without a picture
// gives None even when it has a background, and callers skip None altogether.
Shown shownOf(const View& view) {
    if (auto* label = dynamic_cast<const ui::Label*>(&view)) {
        auto text = labelText(*label);
        if (!text) return {};
        return Shown{Shape::Text, text->ink, text->cut};
    }
    if (auto* image = dynamic_cast<const ui::ImageView*>(&view)) {
        auto picture = pictureOf(*image);
        if (!picture) return {};
        return Shown{Shape::Picture, *picture};
    }
    if (dynamic_cast<const ui::Button*>(&view)) {
        if (drawsBox(view)) return Shown{Shape::Button, view.bounds()};
        // A button without a body is as large as what its shown subviews draw together, each
        // brought into the button's coordinates: a picture from 0 to 20 and a title from 26 to 80
        // give 0 to 80 across.
        Rect all;
        for (const auto& sub : view.subviews()) {
            if (!shown(*sub)) continue;
            const Shown inner = shownOf(*sub);
            if (inner.shape == Shape::None) continue;
            all = unite(all, sub->convertRect(inner.rect, &view));
        }
        if (all.isEmpty()) return {};
        return Shown{Shape::Button, all};
    }
    if (auto* field = dynamic_cast<const ui::TextField*>(&view)) {
        if (fieldDrawsBox(*field)) return Shown{Shape::Field, view.bounds()};
        if (auto text = fieldText(*field, true)) return Shown{Shape::Text, *text};
        return {};
    }
    // A plain view filled with a colour: a box texts may stand in.
    if (typeid(view) == typeid(View) && view.backgroundColor().alpha() >= 0.3 && !view.backgroundColor().isPattern() &&
        !view.bounds().isEmpty())
        return Shown{Shape::Box, view.bounds()};
    // The test above asks for the exact type View, so a subclass that is none of the kinds handled
    // here gives None and is not taken for a box.
    return {};
}

// Rendering what lies behind a view ------------------------------------------------------

// Draws the tree in the window's order up to the target: everything before it, its own
// background (and a text field's box), nothing of it or after it; without a target, all of
// it, noting which view's own drawing gave each text the canvas records. Follows the layer
// renderer of the UI layer (position, transform, opacity groups, masking, shadows).
class BehindRenderer {
public:
    explicit BehindRenderer(const View* target) : target_(target) {}

    // The view whose contents brought each of the canvas's text marks, by index.
    const View* markOwner(size_t index) const { return index < owners_.size() ? owners_[index] : nullptr; }

    void render(const View& view, ui::Canvas& canvas) {
        if (stopped_) return;
        const ui::Layer& layer = view.layer();
        if (layer.isHidden()) return;
        const ui::LayerValues values = layer.presentation();
        const ui::Layer::TransitionState transition = layer.transitionState();
        const double opacity = values.opacity * transition.fade;
        if (opacity <= 0) return;
        canvas.save();
        canvas.translate(values.position.x + transition.offset.x, values.position.y + transition.offset.y);
        if (!values.transform.isIdentity()) canvas.concat(values.transform);
        // The position is the layer's centre. Moving there first, applying the transform and then
        // stepping back by half the size makes the transform turn about the centre and leaves
        // content() drawing from (0, 0): position (50, 40) with a size of 20 x 10 puts the corner
        // at (40, 35).
        canvas.translate(-values.bounds.width() / 2, -values.bounds.height() / 2);
        const bool shadow = values.shadowOpacity > 0 && !layer.masksToBounds() && !layer.shadowColor().isClear();
        // A faded layer or one with a shadow must be composed as a whole first. Drawn piece by
        // piece, its subviews would show through each other and each would cast a shadow of its
        // own.
        const bool group = opacity < 1 || shadow;
        if (group) {
            canvas.setAlpha(opacity);
            if (shadow) {
                const Color color = layer.shadowColor().withAlpha(layer.shadowColor().alpha() * values.shadowOpacity);
                // With a shadow path the shadow is painted by itself, and the state is restored
                // before the group begins; otherwise the group would cast a second one.
                if (layer.shadowPath()) {
                    canvas.save();
                    canvas.setShadow(layer.shadowOffset(), layer.shadowRadius(), color);
                    canvas.beginPath();
                    canvas.addRoundedRect(*layer.shadowPath(), values.cornerRadius);
                    canvas.fillPathShadow();
                    canvas.restore();
                } else {
                    canvas.setShadow(layer.shadowOffset(), layer.shadowRadius(), color);
                }
            }
            canvas.beginTransparencyLayer();
        }
        content(view, canvas, values);
        // Also reached when the target was met further down: each open group is closed on the way
        // back up, so what was drawn before the target arrives on the canvas.
        if (group) canvas.endTransparencyLayer();
        canvas.restore();
    }

private:
    void content(const View& view, ui::Canvas& canvas, const ui::LayerValues& values) {
        const ui::Layer& layer = view.layer();
        const Rect local(0, 0, values.bounds.width(), values.bounds.height());
        const double radius = values.cornerRadius;
        if (!values.backgroundColor.isClear()) {
            canvas.setFillColor(values.backgroundColor);
            canvas.beginPath();
            canvas.addRoundedRect(local, radius);
            canvas.fillPath();
        }
        // The target's background has been filled by now and counts as lying behind its text. From
        // here the flag ends the loops of all callers up to the top.
        if (&view == target_) {
            if (auto* field = dynamic_cast<const ui::TextField*>(&view)) fieldBox(*field, canvas, local);
            stopped_ = true;
            return;
        }
        canvas.save();
        if (layer.masksToBounds()) {
            canvas.beginPath();
            canvas.addRoundedRect(local, radius);
            canvas.clip();
        }
        if (const ui::ImagePtr& image = layer.contents() ? layer.contents() : view.drawnContents()) {
            const size_t before = canvas.textMarks().size();
            canvas.drawImage(*image, ui::internal::contentPlacement(view.contentMode(), image->size(), local));
            // Keeps owners_ in step with the canvas's marks. The first resize gives marks recorded
            // outside this call no owner, the second gives the new ones to this view: with 3
            // owners, 4 marks before the drawing and 6 after, index 3 becomes null and 4 and 5
            // this view.
            owners_.resize(before, nullptr);
            owners_.resize(canvas.textMarks().size(), &view);
        }
        // Subviews are placed in the coordinates of the bounds, whose origin moves when a view
        // scrolls: with an origin of y 100, a subview at y 120 is drawn at 20. The view's own
        // contents above do not move with it.
        canvas.translate(-values.bounds.x(), -values.bounds.y());
        for (const auto& sub : view.subviews()) {
            render(*sub, canvas);
            if (stopped_) break;
        }
        canvas.restore();
        if (stopped_) return;  // a border is drawn over the subviews
        if (values.borderWidth > 0 && !layer.borderColor().isClear()) {
            canvas.save();
            canvas.setStrokeColor(layer.borderColor());
            canvas.setLineWidth(values.borderWidth);
            canvas.beginPath();
            // A stroke is centred on its path, so the path moves inwards by half the width to keep
            // the border inside the view. A border of 4 with a radius of 10 is stroked 2 points in
            // with a radius of 8.
            canvas.addRoundedRect(local.insetBy(values.borderWidth / 2, values.borderWidth / 2),
                                  std::max(0.0, radius - values.borderWidth / 2));
            canvas.strokePath();
            canvas.restore();
        }
    }

    // The box a text field draws under its text.
    static void fieldBox(const ui::TextField& field, ui::Canvas& canvas, const Rect& rect) {
        // A background picture takes the place of the border style's box. The disabled picture is
        // used for a disabled field that has one; without it the normal picture stays.
        const ui::ImagePtr& image =
            !field.isEnabled() && field.disabledBackground() ? field.disabledBackground() : field.background();
        if (image) {
            canvas.drawImage(*image, rect);
            return;
        }
        switch (field.borderStyle()) {
        case ui::TextBorderStyle::RoundedRect:
            if (!field.hasBackgroundColor()) ui::internal::drawButtonBody(canvas, rect, Color::whiteColor(), Color::white(0.6), 7);
            break;
        case ui::TextBorderStyle::Bezel:
            canvas.setFillColor(Color::whiteColor());
            canvas.fillRect(rect);
            break;
        case ui::TextBorderStyle::Line:
        case ui::TextBorderStyle::None: break;
        }
    }

    const View* target_;
    // Never cleared once set, so a renderer serves for one pass.
    bool stopped_ = false;
    std::vector<const View*> owners_;
};

// Gives the view itself when it has no superview, so the result is never null.
View* rootOf(View& view) {
    View* root = &view;
    while (root->superview()) root = root->superview();
    return root;
}

// The shown tree in drawing order, and the opaque rectangles that hide what was drawn
// before them (views filled with an opaque colour, opaque pictures), in window points.
class Scene {
public:
    explicit Scene(const View& root) : bounds_(root.bounds()) { visit(root, 1); }

    // Wholly under something opaque drawn after the view and all of its subviews.
    bool hidden(const View& view, const Rect& inWindow) const {
        // A view that visit() did not reach, being hidden or nearly transparent or inside such a
        // view, counts as hidden.
        auto it = places_.find(&view);
        if (it == places_.end()) return true;
        // The numbers follow the drawing order. A view numbered 3 with two subviews ends at 6, so
        // a cover numbered 6 lies over it, while one numbered 4 is its own subview and does not
        // count. One cover has to hide the whole rectangle; several partial ones do not add up.
        for (const Cover& c : covers_)
            if (c.index >= it->second.end && within(inWindow, c.rect, 0)) return true;
        return false;
    }

private:
    // The numbers taken by a view and its subviews, from index up to but not including end.
    struct Place {
        size_t index = 0, end = 0;
    };
    struct Cover {
        size_t index;
        Rect rect;
    };

    // The opacity is multiplied on the way down, so an opaque fill inside a half transparent
    // parent hides nothing.
    void visit(const View& view, double opacity) {
        if (view.isHidden() || view.alpha() < 0.01) return;
        opacity *= view.alpha();
        const size_t index = counter_++;
        if (opacity >= 0.99) {
            if (auto r = opaqueRect(view)) covers_.push_back(Cover{index, *r});
        }
        for (const auto& sub : view.subviews()) visit(*sub, opacity);
        // Stored after the subviews are visited, when the counter stands one past the last number
        // of the subtree.
        places_[&view] = Place{index, counter_};
    }

    std::optional<Rect> opaqueRect(const View& view) {
        Rect local;
        const Color& fill = view.backgroundColor();
        if (!fill.isPattern() && fill.alpha() >= 0.99) {
            // Rounded corners let through what lies behind them, so the cover shrinks by the
            // radius on each side: 100 x 60 with a radius of 10 hides for certain just the inner
            // 80 x 40.
            const double r = view.layer().cornerRadius();
            local = view.bounds().insetBy(r, r);
        } else if (auto* image = dynamic_cast<const ui::ImageView*>(&view); image && opaque(image->shownImage())) {
            if (auto placed = pictureOf(*image)) local = *placed;
        }
        if (local.isEmpty()) return std::nullopt;
        // A cover hides only as far as it can be seen itself, so it is cut by the clipping
        // ancestors and by the window.
        Rect shown = view.convertRect(local, nullptr);
        for (const View* a = view.superview(); a; a = a->superview())
            if (a->clipsToBounds()) shown = intersect(shown, a->convertRect(a->bounds(), nullptr));
        shown = intersect(shown, bounds_);
        if (shown.isEmpty()) return std::nullopt;
        return shown;
    }

    bool opaque(const ui::ImagePtr& image) {
        if (!image) return false;
        // The scan looks at the pixels one by one, so its answer is kept per image for as long as
        // the Scene lives.
        auto known = opaqueImages_.find(image.get());
        if (known != opaqueImages_.end()) return known->second;
        bool solid = true;
        cairo_surface_t* surface = image->surface();
        // ARGB32 holds the alpha in the top byte, and from 0xf8 (248 of 255) on it passes as
        // opaque. A picture in another format is taken as solid without a scan.
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; solid && y < cairo_image_surface_get_height(surface); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                    if ((row[x] >> 24) < 0xf8) {
                        solid = false;
                        break;
                    }
            }
        }
        opaqueImages_[image.get()] = solid;
        return solid;
    }

    Rect bounds_;
    size_t counter_ = 0;
    std::map<const View*, Place> places_;
    std::vector<Cover> covers_;
    std::map<const ui::Image*, bool> opaqueImages_;
};

// Renders what is drawn behind the view within the window area and hands each pixel's
// colour (opaque, over the window's black) to `visit`.
void forEachPixelBehind(const View& view, const Rect& area, View& root, const std::function<void(const Color&)>& visit) {
    const Rect bounds = root.bounds();
    // At a scale of 1 a point of the window is one pixel of the canvas, which lets the area below
    // be used directly as pixel indexes.
    ui::Canvas canvas(bounds.size, 1);
    canvas.save();
    // Only the area that is read needs painting. It is rounded outwards so that the pixels at its
    // edge are painted whole.
    canvas.clipToRect(Rect(std::floor(area.x()), std::floor(area.y()), std::ceil(area.width()) + 1, std::ceil(area.height()) + 1));
    canvas.setFillColor(Color::blackColor());
    canvas.fillRect(Rect(Point{}, bounds.size));
    // render() places the root by its position, so the corner of its frame is taken off to bring
    // it to pixel (0, 0).
    canvas.translate(-root.frame().x(), -root.frame().y());
    BehindRenderer(&view).render(root, canvas);
    canvas.restore();

    cairo_surface_t* surface = cairo_get_target(canvas.cairo());
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    // Pixels the area covers in part are included, and the range stays inside the surface: 10.2 to
    // 20.7 reads columns 10 to 20.
    const int x0 = std::max(0, static_cast<int>(std::floor(area.minX()))), x1 = std::min(width, static_cast<int>(std::ceil(area.maxX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(area.minY()))), y1 = std::min(height, static_cast<int>(std::ceil(area.maxY())));
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = row[x];
            visit(Color::rgb255((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff));
        }
    }
}

// The view a text belongs to: a text view's content is its text view.
const View* textOwner(const View& drawer) {
    if (auto* text = dynamic_cast<const ui::TextView*>(drawer.superview())) return text;
    return &drawer;
}

// A text that is no text of its view's own: a placeholder, a label's shadow, the parts of a
// field.
bool decoration(const View& view, const ui::TextMark& mark) {
    for (const View* a = view.superview(); a; a = a->superview())
        if (dynamic_cast<const ui::TextField*>(a)) return true;
    // What a field with an empty text draws is taken for its placeholder.
    if (auto* field = dynamic_cast<const ui::TextField*>(&view)) return field->text().empty();
    if (auto* placeholder = dynamic_cast<const ui::PlaceholderTextView*>(view.superview());
        placeholder && placeholder->placeholderLabel().get() == &view)
        return true;
    if (auto* label = dynamic_cast<const ui::Label*>(&view); label && label->shadowColor()) {
        const Color& shadow = *label->shadowColor();
        const Color& text = label->textColor();
        // The colours are compared as hex(), that is without alpha. When shadow and text have the
        // same colour their marks can't be told apart, so neither is left out.
        const bool sameAsShadow = hex(mark.color) == hex(shadow);
        return sameAsShadow && hex(text) != hex(shadow);
    }
    return false;
}

// Contrast of one text as drawn over what was under its box before it: the ratio nine in
// ten of the box's pixels reach.
void measureMark(const ui::TextMark& mark, Finding& out) {
    // Without a recorded backdrop nothing is measured and the finding keeps the ratio it came
    // with.
    if (!mark.backdrop) return;
    cairo_surface_t* surface = mark.backdrop->surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const Color& text = mark.color;
    const double a = std::clamp(text.alpha(), 0.0, 1.0);
    std::vector<double> ratios;
    double sr = 0, sg = 0, sb = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Premultiplied over the window's black: the channels as they stand.
            const uint32_t p = row[x];
            const Color bg = Color::rgb255((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
            // A translucent text is blended with each pixel before it is compared: white at alpha
            // 0.5 over black is judged as the grey 0.5 and not as white.
            const Color drawn = Color::rgb(a * text.red() + (1 - a) * bg.red(), a * text.green() + (1 - a) * bg.green(),
                                           a * text.blue() + (1 - a) * bg.blue());
            ratios.push_back(contrastRatio(drawn, bg));
            sr += bg.red();
            sg += bg.green();
            sb += bg.blue();
        }
    }
    if (ratios.empty()) return;
    const size_t n = ratios.size();
    // With 205 ratios the index is 20: the 20 lowest are passed over and the other 185 reach at
    // least the value reported, so a few stray pixels do not decide. nth_element puts the right
    // value at that index without sorting the rest.
    const size_t at = static_cast<size_t>(static_cast<double>(n) * (1 - kSampledShare));
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(at), ratios.end());
    out.ratio = ratios[at];
    // The mean is for the report and for matching allow list entries; the ratio above does not
    // come from it.
    out.background = Color::rgb(sr / n, sg / n, sb / n);
    out.textColor = Color::rgb(text.red(), text.green(), text.blue(), a);
    out.rect = mark.box;
}

// Every text the tree under `root` draws, as the window draws it: labels, button titles,
// fields, text views, texts of custom drawing and texts drawn into pictures, each by its
// own colour over what lay under its box before it was drawn.
void collectContrast(View& root, View& top, const Scene& scene, std::vector<Finding>& out) {
    // The whole window is drawn even when a smaller part is checked, because what lies beneath a
    // text may come from outside that part.
    const Rect bounds = top.bounds();
    ui::Canvas canvas(bounds.size, 1);
    canvas.setFillColor(Color::blackColor());
    canvas.fillRect(Rect(Point{}, bounds.size));
    canvas.save();
    canvas.translate(-top.frame().x(), -top.frame().y());
    BehindRenderer renderer(nullptr);
    renderer.render(top, canvas);
    canvas.restore();
    const auto& marks = canvas.textMarks();
    for (size_t i = 0; i < marks.size(); ++i) {
        // The canvas numbers its marks in drawing order and the renderer its owners alike, so one
        // index serves both. A mark without an owner can't be reported against a view and is
        // skipped.
        const View* drawer = renderer.markOwner(i);
        if (!drawer) continue;
        const View& view = *textOwner(*drawer);
        // Texts outside the checked part were drawn just to get the backdrop right.
        if (&view != &root && !view.isDescendantOf(&root)) continue;
        if (!shown(*drawer) || decoration(*drawer, marks[i])) continue;
        if (scene.hidden(*drawer, marks[i].box)) continue;
        Finding f = finding(Finding::Kind::Contrast, view);
        // Replaces the view's text with the one actually drawn, since a single view can draw
        // several.
        f.text = marks[i].text;
        measureMark(marks[i], f);
        if (f.ratio > 0 && f.ratio < kMinimumContrast) out.push_back(std::move(f));
    }
}

// Layout ---------------------------------------------------------------------------------

// A view whose content scrolls under its edges: a table, or a scroll view with more content
// than room.
bool isScroller(const View& view) {
    // A table counts even when its rows fit. A plain scroll view counts once its content is larger
    // than itself or it has been scrolled; until then its edges are judged like those of other
    // views.
    if (dynamic_cast<const ui::TableView*>(&view)) return true;
    auto* scroll = dynamic_cast<const ui::ScrollView*>(&view);
    if (!scroll) return false;
    const Size content = scroll->contentSize();
    return content.width > view.bounds().width() + kSlack || content.height > view.bounds().height() + kSlack ||
           view.bounds().origin.x != 0 || view.bounds().origin.y != 0;
}

// Inside a scroll view whose content is wider than it (pages side by side).
bool scrollsSideways(const View& view) {
    for (const View* a = view.superview(); a; a = a->superview())
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(a); scroll && scroll->contentSize().width > a->bounds().width() + kSlack)
            return true;
    return false;
}

// A screen's root view partly out of the window: the screen is slid aside (side menu,
// transitions), and what it shows is cut by design.
bool screenAside(const View& view, const Rect& window) {
    for (const View* v = &view; v; v = v->superview())
        if (dynamic_cast<ui::ViewController*>(v->controller()) && v->superview() &&
            !within(v->convertRect(v->bounds(), nullptr), window))
            return true;
    return false;
}

// A picture that covers its superview, or one as wide as it with only such pictures behind
// it, is its background: it may be larger and cut.
bool isBackdrop(const View& view, const Shown& what) {
    const View* s = view.superview();
    if (what.shape != Shape::Picture || !s) return false;
    const Rect b = s->bounds();
    // The picture must reach both sides of the superview; its height does not matter.
    auto spans = [&](const View& v) {
        const auto* picture = dynamic_cast<const ui::ImageView*>(&v);
        const auto placed = picture ? pictureOf(*picture) : std::nullopt;
        if (!placed) return false;
        const Rect r = v.convertRect(*placed, s);
        return within(b, r, 0) || (r.minX() <= b.minX() + kSlack && r.maxX() >= b.maxX() - kSlack);
    };
    if (within(b, view.convertRect(what.rect, s), 0)) return true;
    // The subviews come in drawing order, so the loop meets what lies behind the view first. One
    // visible sibling there that does not span the width is enough to make the picture ordinary
    // content and not a backdrop.
    for (const auto& sibling : s->subviews()) {
        if (sibling.get() == &view) return spans(view);
        if (!sibling->isHidden() && !spans(*sibling)) return false;
    }
    return false;
}

// The box a view stands in: the nearest ancestor that draws one (a fill, a picture, its own
// drawing) or whose backmost subview is a picture or drawing covering it (a cell with its
// background view); none up to a scroll view or the window.
View* boxAround(const View& view) {
    // The topmost view is left out by the loop's condition, so the window's own fill is never
    // taken for a box; checkOne() tests the window's edges separately.
    for (View* a = view.superview(); a && a->superview(); a = a->superview()) {
        if (isScroller(*a)) return nullptr;
        if (drawsBox(*a)) return a;
        if (!a->subviews().empty()) {
            // The backmost subview serves as the box's background only if it is neither the view
            // itself nor something that contains it, since a view can't stand in its own drawing.
            const View& back = *a->subviews().front();
            if (&back != &view && !view.isDescendantOf(&back) && !back.isHidden() && drawsBox(back) &&
                within(a->bounds(), back.frame(), kSlack))
                return a;
        }
    }
    return nullptr;
}

// Appends at most one Clipped finding and returns there, so the box is tested just for what is
// fully visible. TextCut stands apart: a text that does not fit its label can also be reported as
// clipped or spilling.
void checkOne(View& view, const Shown& what, View& root, std::vector<Finding>& out) {
    const Rect inWindow = view.convertRect(what.rect, nullptr);
    if (what.cut) {
        Finding f = finding(Finding::Kind::TextCut, view);
        // The label's whole bounds and not the ink, because the missing part of the text has no
        // place of its own.
        f.rect = view.convertRect(view.bounds(), nullptr);
        out.push_back(std::move(f));
    }
    if (isBackdrop(view, what)) return;
    // Cut off: by the view itself (a clipping label), a clipping ancestor or the window;
    // scroll views stop the walk (their content scrolls under their edges).
    if (what.shape == Shape::Text && view.clipsToBounds() && !within(what.rect, view.bounds())) {
        Finding f = finding(Finding::Kind::Clipped, view);
        f.other = "itself";
        f.rect = inWindow;
        out.push_back(std::move(f));
        return;
    }
    // A text keeps a little room from the window's sides, also in a list (which scrolls
    // only up and down): flush with them it reads cut.
    if (what.shape == Shape::Text && !screenAside(view, root.bounds()) && !scrollsSideways(view) &&
        (inWindow.minX() < root.bounds().minX() + kEdgeMargin || inWindow.maxX() > root.bounds().maxX() - kEdgeMargin)) {
        Finding f = finding(Finding::Kind::Clipped, view);
        f.other = "window edge";
        f.rect = inWindow;
        out.push_back(std::move(f));
        return;
    }
    bool reachedScroller = false;
    for (View* a = view.superview(); a; a = a->superview()) {
        if (isScroller(*a)) {
            // What lies past a scroller's edge can be scrolled into view, so neither the ancestors
            // beyond it nor the window are tested.
            reachedScroller = true;
            break;
        }
        // An ancestor that does not clip lets its content show past its edges. The topmost view is
        // tested regardless, since nothing is visible outside the window.
        if (!a->clipsToBounds() && a->superview()) continue;
        if (!a->superview() && screenAside(view, root.bounds())) break;
        const Rect visible = a->convertRect(a->bounds(), nullptr);
        if (!within(inWindow, visible)) {
            Finding f = finding(Finding::Kind::Clipped, view);
            f.other = a->superview() ? fullPath(*a) : "window edge";
            f.rect = inWindow;
            out.push_back(std::move(f));
            return;
        }
    }
    if (!reachedScroller && !within(inWindow, root.bounds()) && !screenAside(view, root.bounds())) {
        Finding f = finding(Finding::Kind::Clipped, view);
        f.other = "window edge";
        f.rect = inWindow;
        out.push_back(std::move(f));
        return;
    }
    // Out of the box it stands in.
    if (View* box = boxAround(view)) {
        const Rect inBox = view.convertRect(what.rect, box);
        if (!within(inBox, box->bounds())) {
            Finding f = finding(Finding::Kind::Spills, view);
            f.other = fullPath(*box);
            f.rect = inWindow;
            out.push_back(std::move(f));
        }
    }
}

// Two siblings with what they show in the superview's coordinates (and a field's text).
struct Placed {
    View* view;
    Shown shown;
    Rect rect;                 // in the superview
    std::optional<Rect> text;  // a field's text, in the superview
};

bool showsText(const Placed& p) { return p.shown.shape == Shape::Text; }

// What `front`, drawn after `back`, does to it: draws over it or collides with it (Overlap:
// also a text over part of a picture, button or field behind it), stands partly out of the
// box behind it (Spills), or nothing.
std::optional<Finding::Kind> clash(const Placed& back, const Placed& front) {
    using K = Finding::Kind;
    // The order of the tests matters: texts against texts first, then a text in front, then
    // anything over a text, and last the pairs without text.
    const Shape b = back.shown.shape, f = front.shown.shape;
    // Texts on texts, including a field's.
    const std::optional<Rect> backText = showsText(back) ? std::optional<Rect>(back.rect) : back.text;
    const std::optional<Rect> frontText = showsText(front) ? std::optional<Rect>(front.rect) : front.text;
    if (backText && frontText && overlaps(*backText, *frontText)) return K::Overlap;
    if (f == Shape::Text) {
        // A text clear of the thing behind it, or wholly on it like a title on a picture, is fine;
        // one that stands partly on it is not. A text from 10 to 120 over a span of 0 to 100
        // spills out of a box but overlaps a picture, button or field.
        if (!overlaps(front.rect, back.rect) || within(front.rect, back.rect)) return std::nullopt;
        return b == Shape::Box ? K::Spills : K::Overlap;
    }
    // Anything drawn over a text.
    if (backText && overlaps(*backText, front.rect)) return K::Overlap;
    // A plain box is a ground for other things: one behind matters just to texts, handled above,
    // and one in front matters just when it covers a text.
    if (b == Shape::Text || b == Shape::Box || f == Shape::Box) return std::nullopt;
    // Pictures, buttons and fields: one wholly inside the other is a badge or a backdrop.
    if (!overlaps(back.rect, front.rect)) return std::nullopt;
    if (within(back.rect, front.rect) || within(front.rect, back.rect)) return std::nullopt;
    return K::Overlap;
}

void collectLayout(View& view, View& root, const Scene& scene, std::vector<Finding>& out) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    std::vector<Placed> placed;
    for (const auto& sub : view.subviews()) {
        View& child = *sub;
        if (child.isHidden() || child.alpha() < 0.01) continue;
        const Shown what = shownOf(child);
        if (what.shape == Shape::None) continue;
        const Rect inWindow = child.convertRect(what.rect, nullptr);
        // Wholly out of sight (scrolled away, outside the window, under something opaque).
        bool outOfSight = !inWindow.intersects(root.bounds()) || scene.hidden(child, inWindow);
        for (View* a = child.superview(); a && !outOfSight; a = a->superview())
            if (a->clipsToBounds() && !a->convertRect(a->bounds(), nullptr).intersects(inWindow)) outOfSight = true;
        if (outOfSight) continue;
        // A plain box is kept as a ground for its siblings but is not judged for being cut or
        // spilling.
        if (what.shape != Shape::Box) checkOne(child, what, root, out);
        // Siblings are compared in their common superview's coordinates, while the checks against
        // clips and the window use window points.
        Placed p{&child, what, child.convertRect(what.rect, &view), std::nullopt};
        if (auto* field = dynamic_cast<ui::TextField*>(&child); field && what.shape == Shape::Field)
            if (auto text = fieldText(*field, true)) p.text = child.convertRect(*text, &view);
        placed.push_back(p);
    }
    // The list keeps the order of the subviews, so the one at i is drawn before the one at j, as
    // clash() expects.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            if (auto kind = clash(placed[i], placed[j])) {
                // The finding belongs to the view in front and names the one behind as the other;
                // its rectangle is the part they share.
                Finding f = finding(*kind, *placed[j].view);
                f.other = fullPath(*placed[i].view);
                f.rect = view.convertRect(intersect(placed[i].rect, placed[j].rect), nullptr);
                out.push_back(std::move(f));
            }
    // A field's subviews are its own parts; the field has been judged as one thing.
    if (dynamic_cast<ui::TextField*>(&view)) return;
    // Goes down into all subviews, including those that show nothing themselves or were out of
    // sight, since their contents are judged on their own.
    for (const auto& sub : view.subviews()) collectLayout(*sub, root, scene, out);
}

std::vector<Finding> admitted(std::vector<Finding> all, const AllowList& allowed) {
    std::vector<Finding> out;
    for (auto& f : all)
        if (!allowed.admitting(f)) out.push_back(std::move(f));
    return out;
}

// The checks read positions and drawn contents as they stand, so pending layout and drawing must
// be done first. A tree that is in no window is taken as it is.
void prepare(View& root) {
    if (auto* window = dynamic_cast<ui::Window*>(&root)) window->layoutAndDisplayIfNeeded();
    else if (ui::Window* w = root.window()) w->layoutAndDisplayIfNeeded();
}

// The carriage return is among the trimmed characters, so lists with Windows line ends read the
// same. A blank line gives an empty string.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Takes the seven-character form alone, so "#fff" is refused. strtoul stops at the first character
// that is no hex digit, and that has to be the end of the string.
std::optional<Color> parseHex(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end != '\0') return std::nullopt;
    return Color::rgb255((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// Rounds to the nearest step: 0.5 becomes 127.5 and then 128.
int to255(double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); }

}  // namespace

// The weights add up to 1, so black gives 0 and white 1; pure green alone gives 0.7152, which is
// why it reads so much lighter than pure blue at 0.0722.
double relativeLuminance(const Color& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(const Color& a, const Color& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The buffer holds exactly "#", six digits and the terminator. Alpha is dropped, so colours that
// differ in alpha alone compare as equal.
std::string hex(const Color& c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", to255(c.red()), to255(c.green()), to255(c.blue()));
    return buffer;
}

// The allow list uses the same words: load() accepts no others and admitting() compares with them,
// so a new kind has to be added to load() as well.
std::string Finding::kindName() const {
    switch (kind) {
    case Kind::Contrast: return "contrast";
    case Kind::Clipped: return "clipped";
    case Kind::Spills: return "spills";
    case Kind::Overlap: return "overlap";
    case Kind::TextCut: return "textcut";
    }
    return "?";
}

std::string Finding::describe() const {
    std::ostringstream out;
    out << kindName() << " | " << screen << " | " << path;
    switch (kind) {
    case Kind::Contrast: {
        char ratioText[16];
        std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
        out << " | " << hex(textColor);
        // hex() leaves the alpha out, so it is written separately when the text is translucent:
        // 0.456 appears as 0.46.
        if (textColor.alpha() < 1) out << " at alpha " << std::round(textColor.alpha() * 100) / 100;
        out << " on " << hex(background) << " | " << ratioText << ":1";
        break;
    }
    case Kind::Clipped: out << " | cut by " << other; break;
    case Kind::Spills: out << " | out of " << other; break;
    case Kind::Overlap: out << " | over " << other; break;
    case Kind::TextCut: out << " | does not fit"; break;
    }
    out << " | at " << rectText(rect);
    return out.str();
}

// All or nothing: a file that can't be read or a single malformed line gives an empty list, which
// admits no finding. `error` may be null and is left untouched on success.
AllowList AllowList::load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return {};
    }
    std::vector<Entry> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments are counted too, so that the number in an error or an entry is
        // the line in the file.
        ++number;
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream parts(t);
        std::string part;
        while (std::getline(parts, part, '|')) fields.push_back(trim(part));
        // An entry has five fields in the order screen, view, kind, detail and one that must not
        // be empty. Bars always separate, so no field can contain one. The detail may be empty
        // except for contrast.
        static const char* kinds[] = {"contrast", "clipped", "spills", "overlap", "textcut"};
        const bool kindKnown = fields.size() == 5 && std::any_of(std::begin(kinds), std::end(kinds),
                                                                 [&](const char* k) { return fields[2] == k; });
        bool ok = kindKnown && !fields[0].empty() && !fields[1].empty() && !fields[4].empty();
        if (ok && fields[2] == "contrast") {
            // A contrast detail names two colours, as in "#ffffff on #000000", or "#ffffff on *"
            // for a text over no matter what background.
            const auto on = fields[3].find(" on ");
            ok = on != std::string::npos && parseHex(trim(fields[3].substr(0, on))) &&
                 (trim(fields[3].substr(on + 4)) == "*" || parseHex(trim(fields[3].substr(on + 4))));
        }
        if (!ok) {
            if (error) *error = file.string() + ":" + std::to_string(number) + ": malformed entry";
            return {};
        }
        entries.push_back(Entry{fields[0], fields[1], fields[2], fields[3], fields[4], number});
    }
    return AllowList(std::move(entries));
}

const AllowList& AllowList::standard() {
    // Read once, at the first use. When loading fails the message goes to stderr and the list
    // stays empty, so the findings are all reported.
    static const AllowList list = [] {
        std::string error;
        AllowList loaded = load(standardFile(), &error);
        if (!error.empty()) std::fprintf(stderr, "view checks: %s\n", error.c_str());
        return loaded;
    }();
    return list;
}

// The first entry that matches wins. The pointer leads into the list's own entries and is good
// only while the list lives.
const AllowList::Entry* AllowList::admitting(const Finding& f) const {
    for (const Entry& e : entries_) {
        if (e.screen != f.screen || e.kind != f.kindName()) continue;
        if (!pathMatches(f.path, e.view)) continue;
        if (e.kind == "contrast") {
            // Relies on load() having checked that a contrast entry contains " on "; the two
            // substrings are cut around it.
            const auto on = e.detail.find(" on ");
            const auto text = parseHex(trim(e.detail.substr(0, on)));
            const std::string backText = trim(e.detail.substr(on + 4));
            if (!text || hex(*text) != hex(f.textColor)) continue;
            if (backText != "*") {
                const auto back = parseHex(backText);
                if (!back) continue;
                // The background is a mean over pixels, so each channel may be off by 8 steps: an
                // entry for #202020 admits #282828 but not #292929. The text colour must match
                // exactly.
                const bool near = std::abs(to255(back->red()) - to255(f.background.red())) <= 8 &&
                                  std::abs(to255(back->green()) - to255(f.background.green())) <= 8 &&
                                  std::abs(to255(back->blue()) - to255(f.background.blue())) <= 8;
                if (!near) continue;
            }
        } else if (!e.detail.empty() && f.other.find(e.detail) == std::string::npos) {
            // The detail has to occur somewhere in the other view's path, or in words such as
            // "window edge"; an empty one accepts them all.
            continue;
        }
        return &e;
    }
    return nullptr;
}

std::vector<Finding> checkContrast(View& root, const AllowList& allowed) {
    prepare(root);
    View& top = *rootOf(root);
    std::vector<Finding> all;
    const Scene scene(top);
    if (shown(root) || &root == &top) collectContrast(root, top, scene, all);  // texts as drawn
    return admitted(std::move(all), allowed);
}

std::vector<Finding> checkLayout(View& root, const AllowList& allowed) {
    prepare(root);
    View& top = *rootOf(root);
    std::vector<Finding> all;
    const Scene scene(top);
    // The topmost view is walked even when shown() refuses it, as it does for a tree in no window.
    if (shown(root) || &root == &top) collectLayout(root, top, scene, all);
    return admitted(std::move(all), allowed);
}

// The rectangle is in window coordinates, so the results for different views can be compared.
// Nullopt means the view is not shown or shows nothing that shownOf() knows.
std::optional<Rect> shownRect(View& view) {
    prepare(view);
    if (!shown(view)) return std::nullopt;
    const Shown what = shownOf(view);
    if (what.shape == Shape::None) return std::nullopt;
    return view.convertRect(what.rect, nullptr);
}

std::optional<Backdrop> backdropOf(View& view) {
    const auto rect = shownRect(view);
    if (!rect) return std::nullopt;
    View& root = *rootOf(view);
    // Only the part inside the window has pixels to read; a view wholly outside it has no
    // backdrop.
    const Rect area = intersect(*rect, root.bounds());
    if (area.isEmpty()) return std::nullopt;
    Backdrop out;
    double sr = 0, sg = 0, sb = 0;
    size_t n = 0;
    // Starts at the highest luminance there is, so the first pixel brings it down.
    out.darkest = 1;
    forEachPixelBehind(view, area, root, [&](const Color& bg) {
        const double l = relativeLuminance(bg);
        out.darkest = std::min(out.darkest, l);
        out.lightest = std::max(out.lightest, l);
        sr += bg.red();
        sg += bg.green();
        sb += bg.blue();
        ++n;
    });
    if (n == 0) return std::nullopt;
    // The mean is taken over the colour channels, while darkest and lightest are luminances.
    out.mean = Color::rgb(sr / n, sg / n, sb / n);
    return out;
}

std::optional<double> gapBetween(View& a, View& b) {
    const auto ra = shownRect(a), rb = shownRect(b);
    if (!ra || !rb) return std::nullopt;
    // Spans 0 to 10 and 15 to 20 give max(0 - 20, 15 - 10) = 5. When the spans overlap the value
    // is negative.
    const double dx = std::max(ra->minX() - rb->maxX(), rb->minX() - ra->maxX());
    const double dy = std::max(ra->minY() - rb->maxY(), rb->minY() - ra->maxY());
    // The larger of the two gaps: positive when the views are apart, negative when they overlap
    // both ways. For views set diagonally it is not the straight-line distance.
    return std::max(dx, dy);
}

std::vector<Finding> drawnOver(View& view) {
    prepare(view);
    std::vector<Finding> out;
    if (!shown(view)) return out;
    const Shown what = shownOf(view);
    if (what.shape == Shape::None) return out;
    const Rect mine = view.convertRect(what.rect, nullptr);
    // Depth first in drawing order; everything met after leaving the view's subtree is
    // drawn over it.
    bool after = false;
    std::function<void(View&)> visit = [&](View& v) {
        if (v.isHidden() || v.alpha() < 0.01) return;
        // Returning here skips the view's own subviews, and its ancestors were met before the flag
        // was set, so neither is reported as drawn over it.
        if (&v == &view) {
            after = true;
            return;
        }
        if (after) {
            const Shown other = shownOf(v);
            if (other.shape != Shape::None && overlaps(mine, v.convertRect(other.rect, nullptr))) {
                // Here the finding belongs to the view that is covered and names the one on top,
                // the reverse of collectLayout().
                Finding f = finding(Finding::Kind::Overlap, view);
                f.other = fullPath(v);
                f.rect = intersect(mine, v.convertRect(other.rect, nullptr));
                out.push_back(std::move(f));
            }
        }
        for (const auto& sub : v.subviews()) visit(*sub);
    };
    visit(*rootOf(view));
    return out;
}

std::vector<Finding> checkReadability(View& root, const AllowList& allowed) {
    auto all = checkContrast(root, allowed);
    auto laid = checkLayout(root, allowed);
    // Contrast findings come first, then layout findings; both have already been through the allow
    // list.
    all.insert(all.end(), std::make_move_iterator(laid.begin()), std::make_move_iterator(laid.end()));
    return all;
}

// One line for each finding, and an empty string when there are none.
std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const auto& f : findings) out += f.describe() + "\n";
    return out;
}

std::filesystem::path AllowList::standardFile() { return kLumoraViewChecksAllowList; }

}  // namespace lumora::checks
