// Presenting only what changed in a window's picture. Each frame the tracker takes, view by
// view, what the renderer draws from (the layer's values as shown now, hidden, clipping,
// border, shadow, its content or drawn picture, content mode, subviews, and where the view
// lands in the window) and compares it with the last frame: a view whose state or place
// changed damages where its subtree was and where it is now; a view that came or went
// damages where it is or was. The damaged rects, in the canvas's pixels (whole pixels with
// a margin for antialiasing and filtering), are then drawn with the canvas clipped to them
// and views wholly outside them left out; the pixels inside equal those of a whole render.
//
// Also here: whether any animation of a window can show, which hosts ask before drawing a
// frame at a time.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class Canvas;
class Window;

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class DamageTracker {
public:
    DamageTracker();
    ~DamageTracker();
    DamageTracker(const DamageTracker&) = delete;
    DamageTracker& operator=(const DamageTracker&) = delete;

    // Runs the window's pending layout and drawing, then takes this frame: the rects of the
    // window's canvas at `scale` that differ from the last frame taken (the whole canvas on
    // the first frame, after forget(), or when the window's size or scale changed). Empty
    // when nothing changed. At most a few rects, which may overlap.
    std::vector<PixelRect> takeFrame(Window& window, double scale);
    // The picture shown was lost: the next frame is whole.
    void forget();
    // Draws the frame taken into a canvas of the window's size at its scale, inside the
    // rects only (the window's black behind); pixels outside them are left as they are.
    void render(Window& window, Canvas& canvas, const std::vector<PixelRect>& rects);
    // Views drawn by the last render.
    int viewsDrawn() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether an animation in the window can show, now or as it runs: animations of hidden
// views (or under a hidden view), of transparent views (or under one) that no animation
// fades in, and of views that lie wholly outside the window or their clipping superviews
// (and that nothing moves but turning about their centre) cannot. Views outside the
// window's tree are not looked at.
bool hasVisibleAnimations(const Window& window);

}  // namespace ui
