// A white 320 x 260 panel with a tool bar carrying a cancel and a done button; screens put
// a picker into it, slide it up from the bottom edge and hear the two buttons. Main
// thread.
#pragma once

#include "platform/ui/NavigationBar.h"

#include <memory>

class CB_ToolbarView;

class CB_ToolbarViewDelegate {
public:
    virtual ~CB_ToolbarViewDelegate() = default;
    virtual void didFinashed(CB_ToolbarView& /*toolbar*/) {}
    virtual void didCanceled(CB_ToolbarView& /*toolbar*/) {}
};

class CB_ToolbarView : public ui::View {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 260;
    static constexpr double kShownY = 220;

    // The frame is ignored: the panel starts just below the screen's bottom edge.
    explicit CB_ToolbarView(const ui::Rect& ignoredFrame = ui::Rect());
    ~CB_ToolbarView() override;

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void cancelAction();
    void compelteAction();
    // Slides the panel to y 220 (YES) or below the screen (NO) in 0.3 s.
    void showToolbarView(bool show);

    const std::shared_ptr<ui::Toolbar>& myToolbar() const { return myToolbar_; }
    // Kept alive by the panel.
    const std::shared_ptr<CB_ToolbarViewDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<CB_ToolbarViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::shared_ptr<ui::Toolbar> myToolbar_;
    std::shared_ptr<CB_ToolbarViewDelegate> delegate_;
};
