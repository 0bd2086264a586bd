/*
 * Builds a button from a picture view and a label, plus a glow that is added while it is pressed.
 * Titles, colours and pictures are stored in maps keyed by control state, and lookup picks the
 * value for a state with fallbacks. Setters for these values and state changes run updateContent,
 * which refills the subviews and requests layout and drawing. layoutSubviews then places picture
 * and title as one group, while drawRect paints what lies behind them: the built-in look of the
 * type and the background picture.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The middle of a pressed button shows a soft white glow.
class TouchGlow : public View {
public:
    TouchGlow() {
        // The glow lies in front of the button's content and must not take the touches meant for
        // the button.
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        const Point c = rect.center();
        // Fades from nearly solid white in the middle to clear at half the width, a radius of 20
        // in the frame that layoutSubviews gives it.
        canvas.drawRadialGradient({{0, Color::white(1, 0.9)}, {1, Color::white(1, 0)}}, c, 0, c, rect.width() / 2);
    }
};

// The pressed look of a picture, remembered for the last one asked for.
ImagePtr pressedImage(const ImagePtr& image) {
    if (!image) return image;
    // A cache of one entry per thread. The source is held weakly, so the cache does not keep it
    // alive, and a new picture at a freed one's address is not mistaken for it.
    static thread_local std::weak_ptr<const Image> lastSource;
    static thread_local ImagePtr lastDark;
    // image is not null here, so an expired source never matches and the dark copy is made again.
    if (lastSource.lock() != image || !lastDark) {
        lastDark = internal::darkenedImage(image);
        lastSource = image;
    }
    return lastDark;
}

bool builtInType(ButtonType type) {
    return type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
           type == ButtonType::ContactAdd;
}

}  // namespace

Button::Button(ButtonType type) : type_(type) {
    setOpaque(false);
    setContentMode(ContentMode::Redraw);
    // Both subviews must exist before the calls further down that reach updateContent, which
    // writes to them without a check.
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::ScaleToFill);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setShadowOffset(Size{0, 0});
    // The picture is added first, so the label lies above it where they overlap.
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == ButtonType::RoundedRect) {
        titleLabel_->setFont(Font::boldSystem(15));
        titleColors_[kControlStateNormal] = Color::rgb(0.196, 0.310, 0.522);
        // White stands out on the blue that drawRect paints while the button is down.
        titleColors_[kControlStateHighlighted] = Color::whiteColor();
    } else {
        titleColors_[kControlStateNormal] = Color::whiteColor();
    }
    if (builtInType(type)) {
        Rect f = frame();
        // The same size that sizeThatFits reports for these types.
        f.size = {22, 22};
        setFrame(f);
        setShowsTouchWhenHighlighted(true);
    }
    updateContent();
}

// The frame is set after the other constructor has finished, so it replaces the 22 by 22 default
// of the built-in types.
Button::Button(const Rect& frame, ButtonType type) : Button(type) { setFrame(frame); }

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }

// Tries the exact state, then Selected alone if that bit is among others, then Normal. With values
// for Normal and Selected, Selected plus Highlighted finds the Selected one, and Highlighted alone
// finds the Normal one. A stored null picture or empty title counts as found and stops the search.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    if ((state & kControlStateSelected) && state != kControlStateSelected)
        if (auto it = values.find(kControlStateSelected); it != values.end()) return it->second;
    if (auto it = values.find(kControlStateNormal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    updateContent();
}

std::string Button::titleForState(unsigned state) const { return lookup(titles_, state).value_or(std::string()); }

void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    updateContent();
}

// White is the last resort; a missing shadow colour, by contrast, stays empty and is passed to the
// label that way.
Color Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state).value_or(Color::whiteColor()); }

void Button::setTitleShadowColor(const Color& color, unsigned state) {
    titleShadowColors_[state] = color;
    updateContent();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const { return lookup(titleShadowColors_, state); }

void Button::setImage(ImagePtr image, unsigned state) {
    images_[state] = std::move(image);
    updateContent();
}

ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    backgroundImages_[state] = std::move(image);
    updateContent();
}

ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(backgroundImages_, state).value_or(nullptr); }

// A font set through this reference lasts and is used for measuring, but text, text colour, shadow
// colour and the hidden flag are overwritten by the next updateContent.
Label& Button::titleLabel() { return *titleLabel_; }
ImageView& Button::imageView() { return *imageView_; }

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setShowsTouchWhenHighlighted(bool on) {
    showsTouch_ = on;
    updateContent();
}

// A new state can select other titles, colours and pictures, so all of them are looked up again.
void Button::stateChanged() {
    Control::stateChanged();
    updateContent();
}

void Button::updateContent() {
    const unsigned s = state();
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setShadowColor(titleShadowColorForState(s));
    titleLabel_->setHidden(currentTitle().empty());
    // The picture is darkened only if none was set for Highlighted; otherwise the caller's own
    // pressed picture is used as it is.
    const bool pressed = isHighlighted() && !images_.count(kControlStateHighlighted) && adjustsWhenHighlighted_;
    imageView_->setImage(pressed ? pressedImage(currentImage()) : currentImage());
    imageView_->setHidden(currentImage() == nullptr);
    // The same rule for disabled: half transparent unless a picture was set for Disabled.
    imageView_->setAlpha(!isEnabled() && adjustsWhenDisabled_ && !images_.count(kControlStateDisabled) ? 0.5 : 1);
    if (showsTouch_ && isHighlighted()) {
        if (!glow_) glow_ = std::make_shared<TouchGlow>();
        // The superview check avoids adding the glow again when the content is updated several
        // times during one press.
        if (glow_->superview() != this) addSubview(glow_);
    } else if (glow_) {
        // Taken out of the button but kept for the next press.
        glow_->removeFromSuperview();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Measured from the text and font, not from the label's frame, which layout derives from this.
// Rounding up keeps a fraction from cutting the text: 41.2 becomes 42.
Size Button::titleSize() const {
    if (currentTitle().empty()) return {};
    const Size s = titleLabel_->font().sizeOf(currentTitle());
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Button::imageSize() const {
    const ImagePtr image = currentImage();
    return image ? image->size() : Size{};
}

Rect Button::contentRectForBounds(const Rect& b) const { return b.inset(contentInsets_); }

namespace {
// Positions a box of `size` in `area` on one axis; `before`/`after` are the item's insets.
double place(double areaMin, double areaLength, double length, double before, double after, int alignment) {
    switch (alignment) {
    case 1: return areaMin + before;                         // leading
    case 2: return areaMin + areaLength - length - after;    // trailing
    // Centred, then moved by half the difference of the insets. An item 20 long in an area of 100
    // starts at 40; with 10 before and 0 after it starts at 45.
    default: return areaMin + (areaLength - length) / 2 + (before - after) / 2;
    }
}

// Fill counts as leading; titleRectForContentRect does the widening itself. Code 0 falls to the
// centred default of place.
int horizontalCode(ContentHorizontalAlignment a) {
    return a == ContentHorizontalAlignment::Left || a == ContentHorizontalAlignment::Fill ? 1
           : a == ContentHorizontalAlignment::Right                                       ? 2
                                                                                          : 0;
}

// Fill starts at the top here and does not stretch the height.
int verticalCode(ContentVerticalAlignment a) {
    return a == ContentVerticalAlignment::Top || a == ContentVerticalAlignment::Fill ? 1
           : a == ContentVerticalAlignment::Bottom                                   ? 2
                                                                                     : 0;
}
}  // namespace

// The picture gets its width first and the title what is left. In a content 100 wide without
// insets, a picture of 30 and a title of 90 leave the title 70, so the group fills the 100 and the
// picture starts at 0.
Rect Button::imageRectForContentRect(const Rect& content) const {
    Size image = imageSize();
    // The inner maximum keeps the width from going negative when the insets exceed the content.
    image.width = std::min(image.width, std::max(0.0, content.width() - imageInsets_.left - imageInsets_.right));
    image.height = std::min(image.height, std::max(0.0, content.height() - imageInsets_.top - imageInsets_.bottom));
    Size title = titleSize();
    title.width = std::min(title.width, std::max(0.0, content.width() - image.width - titleInsets_.left - titleInsets_.right));
    const double group = image.width + title.width;
    const int h = horizontalCode(contentHorizontalAlignment());
    // No insets are passed for the group, because picture and title have separate ones, applied to
    // each below.
    const double groupX = place(content.x(), content.width(), group, 0, 0, h);
    double x;
    // When centred, an inset moves the item by half its amount, so a left inset of 10 shifts the
    // picture by 5. At the leading or trailing edge the full inset counts.
    if (h == 0) x = groupX + (imageInsets_.left - imageInsets_.right) / 2;
    else if (h == 1) x = groupX + imageInsets_.left;
    else x = groupX - imageInsets_.right;
    const double y = place(content.y(), content.height(), image.height, imageInsets_.top, imageInsets_.bottom,
                           verticalCode(contentVerticalAlignment()));
    return Rect(x, y, image.width, image.height);
}

// Repeats the width calculation of imageRectForContentRect and must stay in step with it, or the
// two would disagree about where the group starts. In the example there the title begins at 30,
// right after the picture.
Rect Button::titleRectForContentRect(const Rect& content) const {
    Size image = imageSize();
    image.width = std::min(image.width, std::max(0.0, content.width() - imageInsets_.left - imageInsets_.right));
    Size title = titleSize();
    const double room = std::max(0.0, content.width() - image.width - titleInsets_.left - titleInsets_.right);
    title.width = std::min(title.width, room);
    // The picture's method does not widen the title, yet both find the same start: Fill is
    // leading, where the position does not depend on the group's width.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) title.width = room;
    title.height = std::min(title.height, std::max(0.0, content.height() - titleInsets_.top - titleInsets_.bottom));
    const double group = image.width + title.width;
    const int h = horizontalCode(contentHorizontalAlignment());
    const double groupX = place(content.x(), content.width(), group, 0, 0, h);
    double x;
    if (h == 0) x = groupX + image.width + (titleInsets_.left - titleInsets_.right) / 2;
    else if (h == 1) x = groupX + image.width + titleInsets_.left;
    else x = groupX + image.width - titleInsets_.right;
    const double y = place(content.y(), content.height(), title.height, titleInsets_.top, titleInsets_.bottom,
                           verticalCode(contentVerticalAlignment()));
    return Rect(x, y, title.width, title.height);
}

void Button::layoutSubviews() {
    const Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    if (glow_) {
        const Point c = bounds().center();
        // The glow keeps its size whatever the button's: on a 22-point button its frame reaches 9
        // points past each edge.
        glow_->setFrame(Rect(c.x - 20, c.y - 20, 40, 40));
        bringSubviewToFront(glow_.get());
    }
}

// The offered size is ignored. Picture and title stand side by side, so widths add up and the
// taller one sets the height. Only the content insets are counted, not those of title and image.
Size Button::sizeThatFits(Size) const {
    const Size t = titleSize(), i = imageSize();
    Size fit{t.width + i.width + contentInsets_.left + contentInsets_.right,
             std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom};
    if (const ImagePtr background = currentBackgroundImage()) {
        fit.width = std::max(fit.width, background->size().width);
        fit.height = std::max(fit.height, background->size().height);
    }
    // A floor for the height: a title 50 by 18 without insets gives 50 by 37.
    if (type_ == ButtonType::RoundedRect) fit.height = std::max(fit.height, 37.0);
    // Comes last because the built-in types keep their size whatever title, picture or background
    // is set.
    if (builtInType(type_)) fit = {22, 22};
    return fit;
}

void Button::drawRect(Canvas& canvas, const Rect& rect) {
    const unsigned s = state();
    if (type_ == ButtonType::RoundedRect) {
        const bool down = isHighlighted();
        // The half-point inset puts the edge in the middle of the one-point outline stroked below,
        // which then stays inside rect.
        if (down) internal::fillGradient(canvas, rect.insetBy(0.5, 0.5), Color::rgb255(5, 140, 245), Color::rgb255(1, 93, 230), 8);
        else internal::drawButtonBody(canvas, rect, Color::whiteColor(), Color::white(0.6), 8);
        if (down) {
            canvas.setStrokeColor(Color::white(0.4));
            canvas.setLineWidth(1);
            canvas.beginPath();
            canvas.addRoundedRect(rect.insetBy(0.5, 0.5), 8);
            canvas.strokePath();
        }
    } else if (builtInType(type_)) {
        // Centred in rect; in the default 22-point frame this leaves 2 points on every side.
        const Rect circle(rect.midX() - 9, rect.midY() - 9, 18, 18);
        const Color color = type_ == ButtonType::InfoDark ? Color::white(0.25)
                            : type_ == ButtonType::InfoLight ? Color::whiteColor()
                                                             : internal::selectionBlue();
        canvas.setFillColor(color);
        canvas.fillEllipse(circle);
        // InfoLight has a white disc and so needs a blue mark; the other types have darker discs
        // and take a white one.
        const Color mark = type_ == ButtonType::InfoLight ? internal::selectionBlue() : Color::whiteColor();
        if (type_ == ButtonType::DetailDisclosure) {
            internal::drawChevron(canvas, circle.offsetBy(0.5, 0), mark);
        } else if (type_ == ButtonType::ContactAdd) {
            canvas.setFillColor(mark);
            // Two bars of 10 by 2 crossing at the centre of the disc form the plus sign.
            canvas.fillRect(Rect(circle.midX() - 5, circle.midY() - 1, 10, 2));
            canvas.fillRect(Rect(circle.midX() - 1, circle.midY() - 5, 2, 10));
        } else {
            canvas.setFillColor(mark);
            canvas.drawText("i", Rect(circle.x(), circle.y() + 1, circle.width(), circle.height()), Font::boldSystem(13),
                            LineBreakMode::Clip, TextAlignment::Center);
        }
    }
    ImagePtr background = currentBackgroundImage();
    if (background) {
        // Besides a Highlighted picture, one set for the exact current state, such as Selected
        // plus Highlighted, also rules out darkening.
        const bool pressed =
            isHighlighted() && !backgroundImages_.count(kControlStateHighlighted) && adjustsWhenHighlighted_ &&
            !backgroundImages_.count(s);
        // Only the local pointer is replaced; the pictures in the map stay as they were set.
        if (pressed) background = pressedImage(background);
        // Disabled without a picture of its own: the picture drawn lighter.
        if (!isEnabled() && adjustsWhenDisabled_ && !backgroundImages_.count(kControlStateDisabled))
            background = internal::lightenedImage(background);
        // Drawn after the built-in look, so it covers that where the picture is opaque.
        canvas.drawImage(*background, rect);
    }
}

}  // namespace ui
