/*
 * Passes each touch phase to the base table view first and then, if a delegate is set, on to it
 * with the same touches and event. The base call has to stay, or the table loses its own touch
 * handling. A null delegate just skips the second step.
 */
#include "room/LMTouchTableView.h"

void LMTouchTableView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ui::TableView::touchesBegan(touches, event);
    if (touchDelegate_) touchDelegate_->tableViewTouchesBegan(*this, touches, event);
}

void LMTouchTableView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    ui::TableView::touchesMoved(touches, event);
    if (touchDelegate_) touchDelegate_->tableViewTouchesMoved(*this, touches, event);
}

void LMTouchTableView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    ui::TableView::touchesEnded(touches, event);
    if (touchDelegate_) touchDelegate_->tableViewTouchesEnded(*this, touches, event);
}

void LMTouchTableView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    ui::TableView::touchesCancelled(touches, event);
    if (touchDelegate_) touchDelegate_->tableViewTouchesCancelled(*this, touches, event);
}
