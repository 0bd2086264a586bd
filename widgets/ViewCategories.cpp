/*
 * Free functions that add effects and shortcuts to existing views, labels and tables, keeping no
 * state of their own. The blur has the longest path: blur() draws the view into a canvas,
 * gaussianBlur() unpacks the pixels to floats, runs a row pass and a column pass and packs them
 * again, and the result goes back over the view as a tagged subview. Those tags are the only link
 * between blur() and unBlur().
 */
#include "widgets/ViewCategories.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace shakeAnimationView {

void wobble(ui::View& view, bool on) {
    if (on) {
        // Set outside the animation, so the swing starts from this end; the block gives the other
        // end, and repeat with autoreverse carries it to and fro.
        view.setTransform(ui::AffineTransform::rotation(-0.3));
        ui::View::animate(0.3, 0,
                          ui::kAnimationRepeat | ui::kAnimationAutoreverse | ui::kAnimationCurveLinear |
                              ui::kAnimationAllowUserInteraction,
                          [&view] { view.setTransform(ui::AffineTransform::rotation(0.3)); });
        return;
    }
    ui::View::animate(0.25, 0,
                      ui::kAnimationBeginFromCurrentState | ui::kAnimationAllowUserInteraction |
                          ui::kAnimationCurveEaseOut,
                      [&view] { view.setTransform(ui::AffineTransform::identity()); });
}

namespace {

// The normalised weights of a Gaussian of that deviation, out to three deviations.
std::vector<double> gaussianKernel(double sigma) {
    // At least one neighbour on each side is used, however small the deviation. A sigma of 15
    // gives radius 45 and 91 weights. Sigma must be above zero, as the exponent divides by its
    // square.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> weights(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += weights[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    // With a sum of 1, a flat area keeps its brightness.
    for (double& w : weights) w /= sum;
    return weights;
}

// One pass along rows (horizontal) or columns over 4 channels, edges extended.
void convolve(const std::vector<float>& in, std::vector<float>& out, int w, int h, const std::vector<double>& weights,
              bool horizontal) {
    // The input is still read while the output is written, so they must be two buffers, both w x h
    // x 4. Two passes cost far less than one square kernel: with 91 weights, 182 samples a pixel
    // instead of 8281.
    const int radius = static_cast<int>(weights.size() / 2);
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) {
            i = std::clamp(i, 0, length - 1);
            return (horizontal ? static_cast<size_t>(line) * w + i : static_cast<size_t>(i) * w + line) * 4;
        };
        for (int i = 0; i < length; ++i) {
            double sum[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const size_t src = at(i + k);
                const double weight = weights[static_cast<size_t>(k + radius)];
                for (int c = 0; c < 4; ++c) sum[c] += weight * in[src + c];
            }
            const size_t dst = at(i);
            for (int c = 0; c < 4; ++c) out[dst + c] = static_cast<float>(sum[c]);
        }
    }
}

}  // namespace

ui::ImagePtr gaussianBlur(const ui::Image& image, double radius) {
    cairo_surface_t* source = image.surface();
    const int w = image.pixelWidth(), h = image.pixelHeight();
    // Without pixels there is no result, so callers must expect null.
    if (!source || w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo wants pending drawing finished before the pixels are touched directly.
    cairo_surface_flush(source);
    cairo_surface_flush(out);
    const unsigned char* src = cairo_image_surface_get_data(source);
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int srcStride = cairo_image_surface_get_stride(source), dstStride = cairo_image_surface_get_stride(out);
    // Premultiplied channels as integers; blurring premultiplied values keeps edges clean.
    std::vector<float> a(static_cast<size_t>(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the stride in bytes, as cairo may pad them. Each pixel is read as
        // one 32-bit word, so the source must hold four bytes a pixel.
        const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) a[(static_cast<size_t>(y) * w + x) * 4 + c] = (row[x] >> (8 * c)) & 0xFF;
    }
    // Points to pixels: radius 15 at scale 2 is a sigma of 30, so the blur looks the same at each
    // scale.
    const double sigma = radius * image.scale();
    if (sigma > 0) {
        const auto weights = gaussianKernel(sigma);
        convolve(a, b, w, h, weights, true);
        // The second pass writes back into a, so the packing below reads a whether or not a blur
        // ran; with a sigma of zero the pixels are copied unchanged.
        convolve(b, a, w, h, weights, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = 0;
            // Rounds, limits to a byte and puts each channel back at the shift it came from, so
            // the channel order never matters here.
            for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>(std::clamp(std::lround(a[(static_cast<size_t>(y) * w + x) * 4 + c]), 0L, 255L)) << (8 * c);
            row[x] = p;
        }
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(out);
    auto result = ui::Image::fromSurface(out, image.scale());
    cairo_surface_destroy(out);
    return result;
}

void blur(ui::View& view) {
    const ui::Rect bounds = view.bounds();
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    ui::Canvas canvas(bounds.size, view.contentScaleFactor());
    // Moves the origin of the bounds to the canvas corner, so a view whose bounds start at y = 100
    // is still drawn from the top.
    canvas.translate(-bounds.x(), -bounds.y());
    // The picture is taken before the covers are added, so they are not part of it. A second call
    // without unBlur() would add another pair over the first.
    view.layer().renderInContext(canvas);
    const auto picture = canvas.makeImage();
    auto blurred = picture ? gaussianBlur(*picture, kBlurRadius) : nullptr;

    auto imageView = std::make_shared<ui::ImageView>(bounds);
    imageView->setImage(blurred);
    imageView->setTag(kBlurImageTag);
    view.addSubview(imageView);
    // Added after the picture, so it lies in front of it.
    auto veil = std::make_shared<ui::View>(bounds);
    veil->setBackgroundColor(ui::Color::whiteColor());
    veil->setAlpha(0.8);
    veil->setTag(kBlurVeilTag);
    view.addSubview(veil);
}

void unBlur(ui::View& view) {
    // A copy of the list, as removing a subview changes the view's own. Only direct subviews are
    // searched, and each one with either tag goes, however many pairs were added.
    const auto subviews = view.subviews();
    for (const auto& sub : subviews)
        if (sub->tag() == kBlurImageTag || sub->tag() == kBlurVeilTag) sub->removeFromSuperview();
}

}  // namespace shakeAnimationView

namespace shakeAnimation {

void shakeXWithOffset(ui::Label& label, float offset, float breakFactor, float duration, int maxShakes) {
    auto animation = ui::KeyframeAnimation::make("position");
    animation.duration = duration;
    const ui::Point centre = label.center();
    float d = offset;
    // With offset 30 and factor 0.85 the first pair is 30 up and 25.5 down, and the next d is
    // 21.675. After 25 pairs d falls below 0.01, so shakeX never reaches its limit of 60. With a
    // factor of 1 or more d does not shrink, and maxShakes is what ends the loop.
    for (int pair = 0; pair < maxShakes && d > 0.01f; ++pair) {
        animation.values.emplace_back(ui::Point{centre.x, centre.y - d});
        animation.values.emplace_back(ui::Point{centre.x, centre.y + breakFactor * d});
        d = breakFactor * breakFactor * d;
    }
    label.layer().addAnimation(animation, "position");
}

void shakeX(ui::Label& label) { shakeXWithOffset(label, 30, 0.85f, 3.0f, 60); }

}  // namespace shakeAnimation

namespace Additions {

std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font,
                                         std::optional<ui::Color> textColor, int align) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    if (font) label->setFont(*font);
    if (textColor) label->setTextColor(*textColor);
    // Zero leaves the label's own alignment alone; other values are forced into the range 0 to 2,
    // so 7 becomes 2 and -1 becomes 0.
    if (align != 0) label->setTextAlignment(static_cast<ui::TextAlignment>(std::clamp(align, 0, 2)));
    return label;
}

// This and the shorter forms below pass through the full one, so the clear background and the
// handling of left-out values stay in one place.
std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font) {
    return initWithFrame(frame, std::move(font), std::nullopt, 0);
}

std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Color> textColor) {
    return initWithFrame(frame, std::nullopt, std::move(textColor), 0);
}

std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font,
                                         std::optional<ui::Color> textColor) {
    return initWithFrame(frame, std::move(font), std::move(textColor), 0);
}

std::shared_ptr<ui::Label> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font, int align) {
    return initWithFrame(frame, std::move(font), std::nullopt, align);
}

void setNumberOfLines(ui::Label& label, int lines, ui::LineBreakMode mode) {
    label.setNumberOfLines(lines);
    label.setLineBreakMode(mode);
}

}  // namespace Additions

namespace LMTableViewCategory {

void tableScrollPositionBottom(ui::TableView& table, bool animated) {
    // Checked first, because the row count is then asked of section 0.
    if (table.numberOfSections() < 1) return;
    const int rows = table.numberOfRowsInSection(0);
    if (rows <= 0 || table.contentSize().height <= table.frame().height()) return;
    // Rows count from 0, so with 12 rows the target is row 11.
    table.scrollToRowAtIndexPath(ui::IndexPath{0, rows - 1}, ui::TableViewScrollPosition::Bottom, animated);
}

}  // namespace LMTableViewCategory
