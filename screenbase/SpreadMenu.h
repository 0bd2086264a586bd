// The fan-out menu: a round plus button that throws its item buttons out along a quarter
// circle (or a straight line), one every 0.05 s, and pulls them back in; touching an item
// plays a burst on it and tells the delegate which item was chosen. Main thread; the
// expanding and closing steps run on a repeating main-run-loop timer, which keeps the menu
// alive until its sequence ends.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <vector>

class SpreadMenu;
class SpreadMenuItem;

class SpreadMenuItemDelegate {
public:
    virtual ~SpreadMenuItemDelegate() = default;
    virtual void spreadMenuItemTouchesBegan(SpreadMenuItem& /*item*/) {}
    virtual void spreadMenuItemTouchesEnd(SpreadMenuItem& /*item*/) {}
};

class SpreadMenuDelegate {
public:
    virtual ~SpreadMenuDelegate() = default;
    // The chosen item's index (its tag - 1000).
    virtual void spreadMenuDidSelectIndex(SpreadMenu& /*menu*/, int /*index*/) {}
};

// One round button: a background picture (normal and pressed) with a symbol centred on it.
class SpreadMenuItem : public ui::ImageView {
public:
    // Either symbol may be null.
    SpreadMenuItem(ui::ImagePtr image, ui::ImagePtr highlightedImage, ui::ImagePtr contentImage,
                   ui::ImagePtr highlightedContentImage);
    ~SpreadMenuItem() override;

    void layoutSubviews() override;
    void setHighlighted(bool highlighted);

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    ui::Point startPoint() const { return startPoint_; }
    void setStartPoint(ui::Point p) { startPoint_ = p; }
    ui::Point endPoint() const { return endPoint_; }
    void setEndPoint(ui::Point p) { endPoint_ = p; }
    ui::Point nearPoint() const { return nearPoint_; }
    void setNearPoint(ui::Point p) { nearPoint_ = p; }
    ui::Point farPoint() const { return farPoint_; }
    void setFarPoint(ui::Point p) { farPoint_ = p; }
    SpreadMenuItemDelegate* delegate() const { return delegate_; }
    void setDelegate(SpreadMenuItemDelegate* delegate) { delegate_ = delegate; }
    ui::ImageView& contentImageView() const { return *contentImageView_; }

    // The item's bounds grown to twice their width and height around the same centre.
    ui::Rect touchArea() const;

private:
    std::shared_ptr<ui::ImageView> contentImageView_;
    ui::Point startPoint_;
    ui::Point endPoint_;
    ui::Point nearPoint_;
    ui::Point farPoint_;
    SpreadMenuItemDelegate* delegate_ = nullptr;
};

class SpreadMenu : public ui::View, public SpreadMenuItemDelegate {
public:
    using Items = std::vector<std::shared_ptr<SpreadMenuItem>>;

    static constexpr int kItemTagBase = 1000;
    static constexpr double kStepInterval = 0.05;
    static constexpr double kFlightDuration = 0.5;
    static constexpr double kButtonTurnDuration = 0.2;
    static constexpr double kBurstDuration = 0.3;
    static constexpr double kEndRadius = 90, kNearRadius = 80, kFarRadius = 104;
    static constexpr double kLineEndStep = 50, kLineNearStep = 35, kLineFarStep = 70;

    SpreadMenu(const ui::Rect& frame, Items menus);
    ~SpreadMenu() override;

    void setType(int type);
    int type() const { return type_; }
    void setStartPoint(ui::Point point);
    ui::Point startPoint() const { return startPoint_; }
    void setExpanding(bool open);
    bool isExpanding() const { return expanding_; }
    const Items& menusArray() const { return menusArray_; }
    void setMenusArray(Items items);
    SpreadMenuDelegate* delegate() const { return delegate_; }
    void setDelegate(SpreadMenuDelegate* delegate) { delegate_ = delegate; }
    SpreadMenuItem& addButton() const { return *addButton_; }
    // A sequence of flight steps is running.
    bool isSequenceRunning() const { return timer_ != 0; }

    bool pointInside(ui::Point point, const ui::Event* event) const override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    void spreadMenuItemTouchesBegan(SpreadMenuItem& item) override;
    void spreadMenuItemTouchesEnd(SpreadMenuItem& item) override;

    // The resting point of item i of n for a radius (or step) in a layout type.
    static ui::Point layoutPoint(int type, ui::Point start, int index, int count, double radius);

private:
    void layoutItems();
    void expandStep();
    void closeStep();
    void stopTimer();
    void choose(SpreadMenuItem& chosen);

    Items menusArray_;
    std::shared_ptr<SpreadMenuItem> addButton_;
    int type_ = 0;
    ui::Point startPoint_{100, 130};
    bool expanding_ = false;
    foundation::RunLoop::TimerId timer_ = 0;
    int flag_ = 0;
    SpreadMenuDelegate* delegate_ = nullptr;
};
