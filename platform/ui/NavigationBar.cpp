/*
 * Lays out and paints two horizontal bars: one shows the last item of a stack with a title between
 * left and right views, the other a row of items. In the first, a change to the stack runs a
 * rebuild that picks the views to show and asks for layout; the layout pass then only measures and
 * places them. The row works alike, its setter adding the views and its layout pass sharing out
 * the free width. Background painting is separate, so a new image or style needs just a redraw.
 * Stacked items point back to their bar, and the code that adds or drops them keeps that pointer
 * in step.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

// Serves both as the margin at the bar's ends and as the space kept between a side view and the
// title.
constexpr double kEdge = 5;
constexpr double kToolbarEdge = 12;
constexpr double kToolbarGap = 10;

// Function-local statics hold one image per metrics for the whole process. Returning a reference
// lets the setter and the getter share this one lookup; a value other than Default lands in the
// landscape slot.
ImagePtr& appearance(BarMetrics metrics) {
    static ImagePtr defaultMetrics, landscape;
    return metrics == BarMetrics::Default ? defaultMetrics : landscape;
}

// An explicit tint wins over the style, so a black bar with a tint is painted in the tint.
Color barTint(BarStyle style, const std::optional<Color>& tint) {
    if (tint) return *tint;
    return style == BarStyle::Default ? internal::defaultBarTint() : Color::white(0.12);
}

// The cap at 1 matters for light tints: a component of 0.9 would become 1.125 and is held at 1,
// while the other end of the gradient gets 0.81. The translucent black line covers the last point
// of the height and goes on after the gradient, which would otherwise hide it.
void drawBar(Canvas& canvas, const Rect& rect, const Color& tint) {
    internal::fillGradient(canvas, rect,
                           Color::rgb(std::min(1.0, tint.red() * 1.25), std::min(1.0, tint.green() * 1.25),
                                      std::min(1.0, tint.blue() * 1.25)),
                           Color::rgb(tint.red() * 0.9, tint.green() * 0.9, tint.blue() * 0.9));
    canvas.setFillColor(Color::white(0, 0.35));
    canvas.fillRect(Rect(rect.x(), rect.maxY() - 1, rect.width(), 1));
}

// The back button: a bordered button with a pointed left end.
class BackButton : public Button {
public:
    explicit BackButton(const std::string& title, std::optional<Color> tint) : Button(ButtonType::Custom), tint_(tint) {
        setTitle(title);
        titleLabel().setFont(Font::boldSystem(12));
        setTitleShadowColor(Color::white(0, 0.45));
        titleLabel().setShadowOffset(Size{0, -1});
        // The point takes up the first 10 points of the width, so the title needs more room on
        // that side than on the other.
        setContentEdgeInsets(EdgeInsets{0, 15, 0, 8});
    }
    // The height is fixed and the width is held to a range: a title needing 32 points gives a
    // button of 50, one needing 180 gives 140.
    Size sizeThatFits(Size size) const override {
        const Size fit = Button::sizeThatFits(size);
        return {std::clamp(fit.width, 50.0, 140.0), 30};
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        Color tint = tint_ ? *tint_ : internal::defaultBarTint();
        if (isHighlighted()) tint = Color::rgb(tint.red() * 0.7, tint.green() * 0.7, tint.blue() * 0.7);
        const Rect r = rect.insetBy(0.5, 0.5);
        canvas.save();
        canvas.beginPath();
        canvas.moveTo(Point{r.minX(), r.midY()});
        canvas.lineTo(Point{r.minX() + 10, r.minY()});
        // Stops 5 points short of the right edge because the corner arc, of radius 5, begins
        // there.
        canvas.lineTo(Point{r.maxX() - 5, r.minY()});
        canvas.arcToPoint(Point{r.maxX(), r.minY()}, Point{r.maxX(), r.midY()}, 5);
        canvas.arcToPoint(Point{r.maxX(), r.maxY()}, Point{r.midX(), r.maxY()}, 5);
        canvas.lineTo(Point{r.minX() + 10, r.maxY()});
        canvas.closePath();
        canvas.clip();
        canvas.drawLinearGradient({{0, Color::rgb(std::min(1.0, tint.red() * 1.15), std::min(1.0, tint.green() * 1.15),
                                                  std::min(1.0, tint.blue() * 1.15))},
                                   {1, Color::rgb(tint.red() * 0.85, tint.green() * 0.85, tint.blue() * 0.85)}},
                                  Point{0, r.minY()}, Point{0, r.maxY()});
        // Drops the clip to the pointed shape before the base class draws, so that what it draws
        // is not cut to that outline.
        canvas.restore();
        Button::drawRect(canvas, rect);
    }

private:
    std::optional<Color> tint_;
};

// A size already set on the view is kept. If either dimension is zero or less, both are replaced
// by the fitting size, so a view with a width but no height loses that width.
Size viewSize(View& view) {
    Size s = view.frame().size;
    if (s.width <= 0 || s.height <= 0) s = view.sizeThatFits({});
    return s;
}

}  // namespace

// Navigation bar -------------------------------------------------------------------------

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setContentMode(ContentMode::Redraw);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystem(20));
    titleLabel_->setShadowOffset(Size{0, -1});
    titleLabel_->setTextAlignment(TextAlignment::Center);
    styleTitle();
}

// Needs titleLabel_ to exist, so the constructor calls it last. atof reads the leading number and
// stops at a second dot, so "10.3.1" counts as 10.3 and compares as greater than 7, which a
// comparison of text would get wrong.
void NavigationBar::styleTitle() {
    // From system 7 the default bar's title is black; black bars and older systems show it
    // white over a dark shadow.
    const bool dark = barStyle_ == BarStyle::Default && std::atof(Device::currentDevice().systemVersion().c_str()) >= 7;
    titleLabel_->setTextColor(dark ? Color::blackColor() : Color::whiteColor());
    titleLabel_->setShadowColor(dark ? std::nullopt : std::optional<Color>(Color::white(0, 0.5)));
}

// Items are shared and can outlive the bar, so their pointers to it are cleared here rather than
// left dangling.
NavigationBar::~NavigationBar() {
    for (auto& item : items_) item->bar_ = nullptr;
}

void NavigationBar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    styleTitle();
    setNeedsDisplay();
}

void NavigationBar::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    setNeedsDisplay();
    // The back button copies the tint when it is made, so a redraw of the bar alone would leave it
    // in the old colour.
    rebuild();
}

ImagePtr NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    return metrics == BarMetrics::Default ? background_ : landscapeBackground_;
}

void NavigationBar::setBackgroundImage(ImagePtr image, BarMetrics metrics) {
    (metrics == BarMetrics::Default ? background_ : landscapeBackground_) = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setAppearanceBackgroundImage(ImagePtr image, BarMetrics metrics) {
    appearance(metrics) = std::move(image);
    // The image is shared by bars that have no background of their own, so the redraw can't be
    // limited to one view.
    View::invalidateRendering();
}

ImagePtr NavigationBar::appearanceBackgroundImage(BarMetrics metrics) { return appearance(metrics); }

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // The old items are detached before the new ones are attached. In the reverse order, an item
    // present in both lists would end up without its bar.
    for (auto& item : items_) item->bar_ = nullptr;
    items_ = std::move(items);
    for (auto& item : items_) item->bar_ = this;
    rebuild();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    if (!item) return;
    item->bar_ = this;
    items_.push_back(std::move(item));
    rebuild();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return nullptr;
    // Takes a reference of its own before the stack drops the item, so the item is still there to
    // be detached and returned. The last item can be popped too, which leaves the bar empty.
    auto item = items_.back();
    items_.pop_back();
    item->bar_ = nullptr;
    rebuild();
    return item;
}

NavigationItem* NavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back().get(); }

NavigationItem* NavigationBar::backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }

void NavigationBar::itemChanged(NavigationItem& item) {
    // The item below the top one gives the back button its title.
    if (&item == topItem() || &item == backItem()) rebuild();
}

// Starts from nothing each time instead of working out what changed. With an empty stack the old
// views still go and no new ones come.
void NavigationBar::rebuild() {
    for (auto* shown : {&shownTitle_, &shownLeft_, &shownRight_, &backButton_}) {
        // A view handed to the bar may since have been moved to another parent, and must not be
        // pulled out of there. The check also covers the back button, held in two of these fields:
        // once removed through shownLeft_, it is just released through backButton_.
        if (*shown && (*shown)->superview() == this) (*shown)->removeFromSuperview();
        shown->reset();
    }
    NavigationItem* top = topItem();
    styleTitle();
    if (top) {
        // A left item of its own takes the place of the back button, whatever hidesBackButton_
        // says. Without one, the button needs a second item in the stack.
        if (top->left_) {
            shownLeft_ = top->left_->view();
        } else if (NavigationItem* back = backItem(); back && !top->hidesBackButton_) {
            // If the item below has a back item, that title is used even when empty: an empty back
            // title over an item titled "Inbox" gives "Back", not "Inbox".
            std::string title = back->back_ ? back->back_->title() : back->title_;
            if (title.empty()) title = "Back";
            auto button = std::make_shared<BackButton>(title, tint_);
            // backAction_ is looked up at the time of the tap, so it may be set after the button
            // is made. When set, it replaces the pop, and the stack stays as it is unless the
            // action changes it.
            button->addTarget(this, [this](Control&, const Event*) {
                if (backAction_) backAction_();
                else popNavigationItemAnimated(true);
            }, kControlEventTouchUpInside);
            backButton_ = button;
            shownLeft_ = button;
        }
        if (top->right_) shownRight_ = top->right_->view();
        if (top->titleView_) {
            shownTitle_ = top->titleView_;
        } else {
            titleLabel_->setText(top->title_);
            shownTitle_ = titleLabel_;
        }
        // backButton_ is not in this list because it is already there as shownLeft_.
        for (auto* shown : {&shownTitle_, &shownLeft_, &shownRight_})
            if (*shown) addSubview(*shown);
    }
    setNeedsLayout();
}

// The side views go first, as their frames decide the room for the title. In a bar 320 wide with a
// left view of 80 and a right view of 50, the title may use 90 to 260. A title of 150 would be
// centred at 85, so it moves to 90; one of 300 is narrowed to 170 and fills the room.
void NavigationBar::layoutSubviews() {
    const Rect b = bounds();
    double leftEdge = b.x() + kEdge, rightEdge = b.maxX() - kEdge;
    if (shownLeft_) {
        const Size s = viewSize(*shownLeft_);
        shownLeft_->setFrame(Rect(b.x() + kEdge, std::floor(b.midY() - s.height / 2), s.width, s.height));
        leftEdge = shownLeft_->frame().maxX() + kEdge;
    }
    if (shownRight_) {
        const Size s = viewSize(*shownRight_);
        shownRight_->setFrame(Rect(b.maxX() - kEdge - s.width, std::floor(b.midY() - s.height / 2), s.width, s.height));
        rightEdge = shownRight_->frame().minX() - kEdge;
    }
    if (shownTitle_) {
        Size s;
        if (shownTitle_ == titleLabel_) {
            s = titleLabel_->sizeThatFits({});
            // When the side views leave no room the difference is negative, and the inner max
            // turns it into a width of 0.
            s.width = std::min(s.width, std::max(0.0, rightEdge - leftEdge));
        } else {
            // A title view wider than the room between the items is narrowed to it, its
            // subviews following their autoresizing.
            s = viewSize(*shownTitle_);
            s.width = std::min(s.width, std::max(0.0, rightEdge - leftEdge));
        }
        // Centred on the bar, moved aside by the items when they are in the way.
        double x = b.midX() - s.width / 2;
        if (x < leftEdge) x = leftEdge;
        if (x + s.width > rightEdge) x = std::max(leftEdge, rightEdge - s.width);
        shownTitle_->setFrame(Rect(std::floor(x), std::floor(b.midY() - s.height / 2), s.width, s.height));
    }
}

// The bar's own image comes before the shared appearance image, and the tinted gradient is painted
// only when neither is set.
void NavigationBar::drawRect(Canvas& canvas, const Rect& rect) {
    ImagePtr image = background_ ? background_ : appearance(BarMetrics::Default);
    if (image) {
        canvas.drawImage(*image, rect);
        return;
    }
    drawBar(canvas, rect, barTint(barStyle_, tint_));
}

// Tool bar -------------------------------------------------------------------------------

Toolbar::Toolbar(const Rect& frame) : View(frame) { setContentMode(ContentMode::Redraw); }

Toolbar::~Toolbar() = default;

void Toolbar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void Toolbar::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    setNeedsDisplay();
}

void Toolbar::setBackgroundImage(ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

// The views are remembered in shown_, so the next call removes exactly those added here without
// asking the old items again. An item with no view stays in items_ but adds nothing.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    for (auto& view : shown_)
        if (view->superview() == this) view->removeFromSuperview();
    shown_.clear();
    items_ = std::move(items);
    for (auto& item : items_) {
        if (auto view = item->view()) {
            addSubview(view);
            shown_.push_back(view);
        }
    }
    setNeedsLayout();
}

// Works in two passes, measuring and then placing, which must count widths and gaps by the same
// rules. With a width of 320 and views of 30 and 40, a flexible space and a view of 50, the fixed
// part is 120 with one gap, leaving 320 - 24 - 120 - 10 = 166 for the space. The views start at
// 12, 52 and 258, and the last ends at 308, the right margin.
void Toolbar::layoutSubviews() {
    const Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    int gaps = 0;
    bool previousWasView = false;
    for (auto& item : items_) {
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            previousWasView = false;
        } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
            fixed += item->width();
            previousWasView = false;
        } else if (auto view = item->view()) {
            fixed += viewSize(*view).width;
            // The standard gap goes only between views that follow each other directly; a space
            // item of either kind replaces it.
            if (previousWasView) ++gaps;
            previousWasView = true;
        }
    }
    const double room = b.width() - 2 * kToolbarEdge - fixed - gaps * kToolbarGap;
    // Items too wide for the bar give a negative room. Flexible spaces then shrink to 0, and the
    // views keep their widths and run past the right margin.
    const double share = flexible > 0 ? std::max(0.0, room) / flexible : 0;
    double x = b.x() + kToolbarEdge;
    previousWasView = false;
    for (auto& item : items_) {
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += share;
            previousWasView = false;
        } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
            x += item->width();
            previousWasView = false;
        } else if (auto view = item->view()) {
            if (previousWasView) x += kToolbarGap;
            const Size s = viewSize(*view);
            view->setFrame(Rect(std::floor(x), std::floor(b.midY() - s.height / 2), s.width, s.height));
            x += s.width;
            previousWasView = true;
        }
    }
}

void Toolbar::drawRect(Canvas& canvas, const Rect& rect) {
    if (background_) {
        canvas.drawImage(*background_, rect);
        return;
    }
    drawBar(canvas, rect, barTint(barStyle_, tint_));
}

}  // namespace ui
