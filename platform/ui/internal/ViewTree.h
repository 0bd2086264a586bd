// Passes over a view tree: layout, custom drawing, rendering. Private to the UI layer.
#pragma once

namespace ui {
class Canvas;
class View;
}  // namespace ui

namespace ui::internal {

// Runs pending layoutSubviews and drawRect calls in the tree (again while they cause more).
// True when anything ran.
bool layoutAndDisplayTree(View& root, double scale);
// Draws the view (with its position, transform, opacity) and its subviews.
void renderViewTree(const View& view, Canvas& canvas);

}  // namespace ui::internal
