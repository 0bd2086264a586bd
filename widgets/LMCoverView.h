// A dark, semi-transparent cover (black, alpha 0.8, tag 1005) that swallows every touch;
// the overlays of the screens are built on it. Main thread.
#pragma once

#include "platform/ui/View.h"

class LMCoverViewDelegate {
public:
    virtual ~LMCoverViewDelegate() = default;
    virtual void coverViewTap() {}
};

class LMCoverView : public ui::View {
public:
    static constexpr int kTag = 1005;

    explicit LMCoverView(const ui::Rect& frame);
    ~LMCoverView() override;

    LMCoverViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMCoverViewDelegate* delegate) { delegate_ = delegate; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    LMCoverViewDelegate* delegate_ = nullptr;
};
