// A table view that tells its touch delegate of every touch after handling it itself
// (the room's public chat table). The delegate is not owned. Main thread.
#pragma once

#include "platform/ui/TableView.h"

class LMTouchTableView;

class TouchTableViewDelegate {
public:
    virtual ~TouchTableViewDelegate() = default;
    virtual void tableViewTouchesBegan(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) {}
    virtual void tableViewTouchesMoved(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) {}
    virtual void tableViewTouchesEnded(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) {}
    virtual void tableViewTouchesCancelled(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) {}
};

class LMTouchTableView : public ui::TableView {
public:
    using ui::TableView::TableView;

    TouchTableViewDelegate* touchDelegate() const { return touchDelegate_; }
    void setTouchDelegate(TouchTableViewDelegate* delegate) { touchDelegate_ = delegate; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    TouchTableViewDelegate* touchDelegate_ = nullptr;
};
