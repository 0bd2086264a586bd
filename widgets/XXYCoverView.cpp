/*
 * Decides for each touch whether the cover keeps it or a pass-through view gets it, by having the
 * parent repeat the hit test while the cover steps aside.
 */
#include "widgets/XXYCoverView.h"

XXYCoverView::~XXYCoverView() { passthroughViews_.clear(); }

void XXYCoverView::setPassthroughViews(const std::vector<std::shared_ptr<ui::View>>& views) {
    passthroughViews_.assign(views.begin(), views.end());
}

std::vector<std::shared_ptr<ui::View>> XXYCoverView::passthroughViews() const {
    std::vector<std::shared_ptr<ui::View>> views;
    for (const auto& weak : passthroughViews_)
        if (auto view = weak.lock()) views.push_back(std::move(view));
    return views;
}

bool XXYCoverView::isPassthroughView(const ui::View* view) const {
    // Climbing the ancestors makes a label inside a listed button count as that button.
    for (; view; view = view->superview())
        for (const auto& weak : passthroughViews_)
            if (weak.lock().get() == view) return true;
    return false;
}

ui::View* XXYCoverView::hitTest(ui::Point point, const ui::Event* event) {
    // The parent's repeated search reaches this cover too; answering null lets it look further and
    // stops the two from calling each other endlessly.
    if (testHits_) return nullptr;
    // Outside the cover, or a cover that takes no touches, is not hit at all.
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01 || !pointInside(point, event)) return nullptr;
    // With no living pass-through view the cover itself is hit, even over its own subviews.
    if (passthroughViews().empty()) return this;
    ui::View* hit = ui::View::hitTest(point, event);
    if (hit && hit != this) return hit;
    ui::View* parent = superview();
    ui::View* under = nullptr;
    if (parent) {
        testHits_ = true;
        under = parent->hitTest(convertPoint(point, parent), event);
        testHits_ = false;
    }
    return isPassthroughView(under) ? under : this;
}
