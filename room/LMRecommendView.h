// The last page of the room screen's video pager: a grid of other rooms (picture and
// name, two a row) to switch to, or "无相关数据" while the list is empty. A tap hands the
// room's index to the delegate. Main thread.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

class LMRoomItem;
namespace ui {
class Button;
}

class LMRecommendViewDelegate {
public:
    virtual ~LMRecommendViewDelegate() = default;
    virtual void selectedRecommendViewButtonTag(int /*index*/) {}
};

class LMRecommendView : public ui::View {
public:
    explicit LMRecommendView(const ui::Rect& frame);
    ~LMRecommendView() override;

    // The grid, or the no-data label for an empty list.
    void createUI();
    // Removes every subview.
    void cleanUI();
    void buttonOnClick(ui::Button& button);

    LMRecommendViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRecommendViewDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::shared_ptr<LMRoomItem>>& arrayList() const { return arrayList_; }
    void setArrayList(std::vector<std::shared_ptr<LMRoomItem>> rooms) { arrayList_ = std::move(rooms); }

private:
    LMRecommendViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<LMRoomItem>> arrayList_;
};
