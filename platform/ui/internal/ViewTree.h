// Passes over a view tree: layout, custom drawing, rendering. Private to the UI layer.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace ui {
class Canvas;
class View;
enum class ContentMode;
}  // namespace ui

namespace ui::internal {

// Runs pending layoutSubviews and drawRect calls in the tree (again while they cause more).
// True when anything ran.
bool layoutAndDisplayTree(View& root, double scale);
// Draws the view (with its position, transform, opacity) and its subviews.
void renderViewTree(const View& view, Canvas& canvas);

// The values a view is drawn with in one frame (taken once, so that the frame's picture
// is what was measured of it).
struct FrameValues {
    LayerValues values;
    Layer::TransitionState transition;
};
// Says, view by view, whether a partial frame draws it and with which values.
class FrameFilter {
public:
    virtual ~FrameFilter() = default;
    // `draw` false: the view and its subviews are left out. Null values: the live ones.
    virtual const FrameValues* valuesFor(const View& view, bool& draw) const = 0;
};
void renderViewTree(const View& view, Canvas& canvas, const FrameFilter& filter);

// Where a picture of `image` points goes in `box` for the content mode.
Rect contentPlacement(ContentMode mode, Size image, const Rect& box);

}  // namespace ui::internal
