// Small additions to views, labels and tables: a wobble, a blurred cover, a vertical shake,
// label shortcuts and scrolling a table to its end. Main thread.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

// UIView(shakeAnimationView).
namespace shakeAnimationView {

// YES: swings the view between -0.3 and +0.3 radians (0.3 s each way, linear, repeating,
// touches allowed). NO: eases it back to the identity in 0.25 s from where it is.
void wobble(ui::View& view, bool on);
// Covers the view with a Gaussian blur (radius 15) of its own picture (tag -1) under a
// white veil of alpha 0.8 (tag -2).
void blur(ui::View& view);
// Removes both covers.
void unBlur(ui::View& view);

constexpr int kBlurImageTag = -1;
constexpr int kBlurVeilTag = -2;
constexpr double kBlurRadius = 15;

// The blur behind blur(): a Gaussian of standard deviation `radius` points (a separable
// kernel out to three deviations), edges extended; same size and scale as the image.
ui::ImagePtr gaussianBlur(const ui::Image& image, double radius);

}  // namespace shakeAnimationView

// UILabel(shakeAnimation).
namespace shakeAnimation {

// A key-frame animation on "position" (key "position") over `duration`: pairs of the
// centre moved up by d and down by factor x d, starting at d = offset, d shrinking by
// factor squared per pair, while d > 0.01 and at most maxShakes pairs.
void shakeXWithOffset(ui::Label& label, float offset, float breakFactor, float duration, int maxShakes);
// Offset 30, factor 0.85, 3 s, at most 60 pairs.
void shakeX(ui::Label& label);

}  // namespace shakeAnimation

// UILabel(Additions): labels with a clear background; what is not given keeps the label's
// default (alignment 0 included).
namespace Additions {

std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font,
                                         std::optional<ui::Color> textColor, int align);
std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font);
std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Color> textColor);
std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font,
                                         std::optional<ui::Color> textColor);
std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font, int align);
void setNumberOfLines(ui::Label& label, int lines, ui::LineBreakMode mode);

}  // namespace Additions

// UITableView(LMTableViewCategory).
namespace LMTableViewCategory {

// When section 0 has rows and the content is taller than the frame, scrolls its last row
// to the bottom; otherwise nothing.
void tableScrollPositionBottom(ui::TableView& table, bool animated);

}  // namespace LMTableViewCategory
