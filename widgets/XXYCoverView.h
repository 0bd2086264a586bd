// A view that takes touches for itself except where they fall on one of its pass-through
// views, which receive them as if the cover were not there. Main thread.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

class XXYCoverView : public ui::View {
public:
    using ui::View::View;
    ~XXYCoverView() override;

    ui::View* hitTest(ui::Point point, const ui::Event* event) override;
    // True for a view in the list or inside one of them; false for null.
    bool isPassthroughView(const ui::View* view) const;

    void setPassthroughViews(const std::vector<std::shared_ptr<ui::View>>& views);
    std::vector<std::shared_ptr<ui::View>> passthroughViews() const;
    bool testHits() const { return testHits_; }

private:
    std::vector<std::weak_ptr<ui::View>> passthroughViews_;
    bool testHits_ = false;
};
