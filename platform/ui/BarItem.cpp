/*
 * Makes the views that bars show for their items and keeps them in step with the items'
 * properties. A BarButtonItem creates its button on the first call of view(); the setters that
 * alter its look end in update(), which copies the properties to the button, resizes it and asks
 * the surrounding view for layout. A tap travels back from the button through a weak reference to
 * perform(), which runs the action. A NavigationItem just stores its parts and reports changes to
 * the bar it is linked to.
 */
#include "platform/ui/BarItem.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// System items are shown as words or symbol characters, so they take the same path as ordinary
// titles. The two spaces end in an empty string, and view() makes no button for them.
const char* systemTitle(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Add: return "+";
    case BarButtonSystemItem::Compose: return "\u270E";
    case BarButtonSystemItem::Reply: return "\u21A9";
    case BarButtonSystemItem::Action: return "\u21EA";
    case BarButtonSystemItem::Organize: return "\u2630";
    case BarButtonSystemItem::Bookmarks: return "\u2605";
    case BarButtonSystemItem::Search: return "Search";
    case BarButtonSystemItem::Refresh: return "\u21BB";
    case BarButtonSystemItem::Stop: return "\u2715";
    case BarButtonSystemItem::Camera: return "Camera";
    case BarButtonSystemItem::Trash: return "Trash";
    case BarButtonSystemItem::Play: return "\u25B6";
    case BarButtonSystemItem::Pause: return "\u275A\u275A";
    case BarButtonSystemItem::Rewind: return "\u25C0\u25C0";
    case BarButtonSystemItem::FastForward: return "\u25B6\u25B6";
    case BarButtonSystemItem::Undo: return "Undo";
    case BarButtonSystemItem::Redo: return "Redo";
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace: break;
    }
    return "";
}

// The bordered button a bar shows for a title or image item.
class BarItemButton : public Button {
public:
    BarItemButton() : Button(ButtonType::Custom) {
        titleLabel().setFont(Font::boldSystem(12));
        titleLabel().setShadowOffset(Size{0, -1});
        setTitleShadowColor(Color::white(0, 0.45));
        setTitleColor(Color::whiteColor());
        // The side insets add 20 points to the content width that Button::sizeThatFits returns.
        setContentEdgeInsets(EdgeInsets{0, 10, 0, 10});
    }
    void configure(BarButtonItemStyle style, std::optional<Color> tint) {
        style_ = style;
        tint_ = tint;
        setNeedsDisplay();
    }
    Size sizeThatFits(Size size) const override {
        Size fit = Button::sizeThatFits(size);
        // The height is fixed and the width has a floor: a symbol 6 points wide gives 26 with the
        // insets and is raised to 30, while a title 40 wide gives 60.
        return {std::max(fit.width, 30.0), 30};
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        // The item's own tint wins, then the blue of the Done style, then the bar's default tint.
        Color tint = tint_ ? *tint_ : style_ == BarButtonItemStyle::Done ? Color::rgb255(34, 96, 221) : internal::defaultBarTint();
        if (isHighlighted()) tint = Color::rgb(tint.red() * 0.7, tint.green() * 0.7, tint.blue() * 0.7);
        // The saved state confines the half transparency of a disabled button to the body and its
        // outline; the base class draws after the restore.
        canvas.save();
        if (!isEnabled()) canvas.setAlpha(0.5);
        // The gradient runs between a brighter and a darker form of the tint, with the bright end
        // capped at 1: a channel of 0.9 gives 1.035, cut to 1, and 0.765.
        internal::fillGradient(canvas, rect.insetBy(0.5, 0.5),
                               Color::rgb(std::min(1.0, tint.red() * 1.15), std::min(1.0, tint.green() * 1.15),
                                          std::min(1.0, tint.blue() * 1.15)),
                               Color::rgb(tint.red() * 0.85, tint.green() * 0.85, tint.blue() * 0.85), 5);
        canvas.setStrokeColor(Color::white(0, 0.45));
        canvas.setLineWidth(1);
        canvas.beginPath();
        canvas.addRoundedRect(rect.insetBy(0.5, 0.5), 5);
        canvas.strokePath();
        canvas.restore();
        // For a Custom button the base draws no body, only a background picture if one is set.
        // Title and image are subviews.
        Button::drawRect(canvas, rect);
    }

private:
    BarButtonItemStyle style_ = BarButtonItemStyle::Bordered;
    std::optional<Color> tint_;
};

}  // namespace

// Bar button items -----------------------------------------------------------------------

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action)
    : title_(title), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImagePtr image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

// Done and Save get the Done style and with it the blue body. The item kind is kept because
// isSpace() tells spaces by it, not by their empty title.
BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : title_(systemTitle(item)),
      style_(item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save ? BarButtonItemStyle::Done
                                                                                   : BarButtonItemStyle::Bordered),
      systemItem_(item),
      action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

BarButtonItem::~BarButtonItem() = default;

bool BarButtonItem::isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace || systemItem_ == BarButtonSystemItem::FixedSpace;
}

void BarButtonItem::setTitle(const std::string& title) {
    title_ = title;
    update();
}

void BarButtonItem::setImage(ImagePtr image) {
    image_ = std::move(image);
    update();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    update();
}

// Both the old custom view and the made button leave their superviews, so neither stays behind in
// a bar. The made button is discarded only when a custom view takes over; with null it is kept for
// view() to return again.
void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (madeView_) madeView_->removeFromSuperview();
    if (customView_) madeView_.reset();
    update();
}

void BarButtonItem::setWidth(double width) {
    width_ = std::max(0.0, width);
    update();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void BarButtonItem::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    update();
}

void BarButtonItem::perform() {
    if (!enabled_ || !action_) return;
    // The action may release the last outside reference to this item, so one is held until it
    // returns. This requires the item to be owned by a shared_ptr; otherwise shared_from_this
    // throws.
    auto keep = shared_from_this();
    // A copy is run because the action may call setAction, which would destroy the function while
    // it is executing.
    auto action = action_;
    action(*this);
}

std::shared_ptr<View> BarButtonItem::view() {
    if (customView_) return customView_;
    if (isSpace()) return nullptr;
    if (!madeView_) {
        auto button = std::make_shared<BarItemButton>();
        // The item owns the button and the button holds this handler, so a shared pointer here
        // would form a cycle and neither would be freed. A tap after the item is gone does
        // nothing.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button->addTarget(this, [weak](Control&, const Event*) {
            if (auto item = weak.lock()) item->perform();
        }, kControlEventTouchUpInside);
        madeView_ = button;
        // Needs madeView_ to be set already, since update() reaches the button through it.
        update();
    }
    return madeView_;
}

void BarButtonItem::update() {
    // Before view() has run madeView_ is null and so is the cast, so earlier setter calls merely
    // store their values for the first update().
    if (auto* button = dynamic_cast<BarItemButton*>(madeView_.get())) {
        button->setTitle(title_);
        button->setImage(image_);
        button->setEnabled(enabled_);
        button->configure(style_, tint_);
        Size fit = button->sizeThatFits({});
        // A positive width replaces the fitted one: 80 gives a button of 80 by 30, and 0 keeps the
        // fit.
        if (width_ > 0) fit.width = width_;
        const Rect f = button->frame();
        // Only the size changes here; the position is left as it was.
        button->setFrame(Rect(f.origin, fit));
    }
    // Asks for layout on behalf of the view being shown, and only while it is inside another view.
    if (View* view = customView_ ? customView_.get() : madeView_.get())
        if (view->superview()) view->superview()->setNeedsLayout();
}

// Navigation items -----------------------------------------------------------------------

NavigationItem::NavigationItem(std::string title) : title_(std::move(title)) {}

NavigationItem::~NavigationItem() = default;

void NavigationItem::changed() {
    // bar_ is null while no bar shows the item. The bar receives the whole item, not which part of
    // it changed.
    if (bar_) bar_->itemChanged(*this);
}

void NavigationItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_ = std::move(item);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

// The second argument is ignored, as in the left and right item setters: the bar is told at once
// either way.
void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

}  // namespace ui
