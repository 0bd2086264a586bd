/*
 * Covers the views below with a dark layer, absorbs touches and reports a tap to its delegate when
 * a touch ends.
 */
#include "widgets/LMCoverView.h"

LMCoverView::LMCoverView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::blackColor());
    setAlpha(0.8);
    setTag(kTag);
}

LMCoverView::~LMCoverView() { delegate_ = nullptr; }

// Touches stop here: nothing is passed along the responder chain.
void LMCoverView::touchesBegan(const ui::TouchSet&, const ui::Event&) {}
void LMCoverView::touchesMoved(const ui::TouchSet&, const ui::Event&) {}
void LMCoverView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {}

void LMCoverView::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    // The delegate is not owned, so it must outlive the cover or be reset to null.
    if (delegate_) delegate_->coverViewTap();
}
