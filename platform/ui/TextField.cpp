/*
 * Edits, lays out and draws a line of text with a placeholder, optional side views and a clear
 * button. Typing and deleting pass through replace, where the delegate can refuse, and then
 * textChanged, which tells the listeners. Editing starts in becomeFirstResponder and ends in
 * finishEditing, whether the field resigns or loses its status; editing_ marks the time between.
 * Layout and drawing use the same rect methods, which keeps the text beside the views that
 * layoutSubviews places. A field must be owned by a shared_ptr before it is edited, as these paths
 * call shared_from_this.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"
#include "platform/ui/internal/TextEditing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kClearButtonSide = 19;
constexpr const char* kBullet = "\u25CF";

// The grey circle with a cross that empties the field.
class ClearButton : public Control {
public:
    ClearButton() {
        setOpaque(false);
        setFrame(Rect(0, 0, kClearButtonSide, kClearButtonSide));
    }
    std::string displayedTitle() const override { return "clear"; }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        // The circle is 14 across in a 19 point button, leaving a 2.5 point margin on each side
        // that belongs to the button but shows nothing.
        const Rect circle(rect.midX() - 7, rect.midY() - 7, 14, 14);
        canvas.setFillColor(isHighlighted() ? Color::white(0.45) : Color::white(0.7));
        canvas.fillEllipse(circle);
        canvas.setStrokeColor(Color::whiteColor());
        canvas.setLineWidth(1.5);
        canvas.beginPath();
        canvas.moveTo(Point{circle.midX() - 3, circle.midY() - 3});
        canvas.lineTo(Point{circle.midX() + 3, circle.midY() + 3});
        canvas.moveTo(Point{circle.midX() + 3, circle.midY() - 3});
        canvas.lineTo(Point{circle.midX() - 3, circle.midY() + 3});
        canvas.strokePath();
    }
};

// Room the border takes on each side. The text area, the clear button's place and the fitting
// height all derive from it, so a new style needs its value here.
double borderInset(TextBorderStyle style) {
    switch (style) {
    case TextBorderStyle::RoundedRect: return 7;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel: return 3;
    case TextBorderStyle::None: break;
    }
    return 0;
}

void postNotification(const char* name, const TextField* field) {
    foundation::NotificationCenter::defaultCenter().post(name, field);
}

}  // namespace

TextField::TextField() : TextAppearance(Font::system(12)) {
    setOpaque(false);
    // The border and text depend on the size, so a resize must draw them anew instead of
    // stretching the old picture.
    setContentMode(ContentMode::Redraw);
    clearButton_ = std::make_shared<ClearButton>();
    clearButton_->addTarget(this, [this](Control&, const Event*) { clearPressed(); }, kControlEventTouchUpInside);
    // A new field has no text to clear; from then on layoutSubviews decides whether the button
    // shows.
    clearButton_->setHidden(true);
    addSubview(clearButton_);
}

TextField::TextField(const Rect& frame) : TextField() { setFrame(frame); }

TextField::~TextField() = default;

// Properties -----------------------------------------------------------------------------

void TextField::setText(const std::string& text) {
    text_ = text;
    // Text set from code drops the pending whole-text replacement of a secure field, so the next
    // character typed is appended. Nothing here goes through textChanged: the delegate, the
    // targets and the observers don't hear of it.
    replaceOnNextEdit_ = false;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setBackgroundColor(const Color& color) {
    // Tells drawRect to leave the rounded body unfilled, so that this colour shows through instead
    // of white.
    backgroundColorSet_ = true;
    Control::setBackgroundColor(color);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setBackground(ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setDisabledBackground(ImagePtr image) {
    disabledBackground_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size) {
    // A negative size becomes 0, which fittedFont takes as no minimum given and lets the text
    // shrink down to 1 point.
    minimumFontSize_ = std::max(0.0, size);
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsLayout();
}

void TextField::setLeftView(std::shared_ptr<View> view) { replaceSideView(leftView_, std::move(view)); }

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) { replaceSideView(rightView_, std::move(view)); }

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
}

// The slot is leftView_ or rightView_ itself. Null just takes the old view away. Setting the same
// view again works, because the parameter holds it while the slot lets go.
void TextField::replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    setNeedsLayout();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

// Geometry -------------------------------------------------------------------------------

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
    }
    return false;
}

// Even in the Always mode an empty field shows no clear button.
bool TextField::showsClearButton() const { return !text_.empty() && shows(clearButtonMode_); }

Rect TextField::borderRectForBounds(const Rect& b) const { return b; }

Rect TextField::leftViewRectForBounds(const Rect& b) const {
    // A rect of zero width at the edge means that no view shows here; textRectForBounds tests the
    // width to see whether to make room.
    if (!leftView_ || !shows(leftViewMode_)) return Rect(b.x(), b.midY(), 0, 0);
    const Size s = leftView_->frame().size;
    return Rect(b.x(), std::floor(b.midY() - s.height / 2), s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
    if (!rightView_ || !shows(rightViewMode_)) return Rect(b.maxX(), b.midY(), 0, 0);
    const Size s = rightView_->frame().size;
    return Rect(b.maxX() - s.width, std::floor(b.midY() - s.height / 2), s.width, s.height);
}

// Sits left of a right view that shows, else near the right edge. With a rounded border the inset
// is max(2, 7 - 2) = 5, so in a field 200 wide the button starts at 200 - 5 - 19 = 176.
Rect TextField::clearButtonRectForBounds(const Rect& b) const {
    const Rect right = rightViewRectForBounds(b);
    const double inset = std::max(2.0, borderInset(borderStyle_) - 2);
    const double x = (right.width() > 0 ? right.minX() : b.maxX() - inset) - kClearButtonSide;
    return Rect(x, std::floor(b.midY() - kClearButtonSide / 2), kClearButtonSide, kClearButtonSide);
}

// Starts from the border's insets and narrows for whatever shows. A rounded field 200 wide gives 7
// to 193; with the clear button at 176 the text gets 7 to 176. A left view 24 wide moves the start
// to 24. The width stops at 0 when the side views leave no room.
Rect TextField::textRectForBounds(const Rect& b) const {
    const double inset = borderInset(borderStyle_);
    double left = b.x() + inset, right = b.maxX() - inset;
    const Rect lv = leftViewRectForBounds(b);
    if (lv.width() > 0) left = std::max(left, lv.maxX());
    const Rect rv = rightViewRectForBounds(b);
    if (rv.width() > 0) right = std::min(right, rv.minX());
    if (showsClearButton()) right = std::min(right, clearButtonRectForBounds(b).minX());
    return Rect(left, b.y(), std::max(0.0, right - left), b.height());
}

Rect TextField::placeholderRectForBounds(const Rect& b) const { return textRectForBounds(b); }
Rect TextField::editingRectForBounds(const Rect& b) const { return textRectForBounds(b); }

Size TextField::sizeThatFits(Size size) const {
    // A line height of 14.3 with a rounded border gives 15 + 2 * 7 = 29, raised to the 31 that
    // style has at least; with a Line border it gives 15 + 2 * 3 = 21.
    const double height = std::ceil(font_.lineHeight()) + 2 * std::max(3.0, borderInset(borderStyle_));
    return {size.width > 0 ? size.width : bounds().width(), std::max(height, borderStyle_ == TextBorderStyle::RoundedRect ? 31.0 : 0.0)};
}

void TextField::layoutSubviews() {
    const Rect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!shows(leftViewMode_));
        leftView_->setFrame(leftViewRectForBounds(b));
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightViewMode_));
        rightView_->setFrame(rightViewRectForBounds(b));
    }
    clearButton_->setHidden(!showsClearButton());
    clearButton_->setFrame(clearButtonRectForBounds(b));
    // Side views set later are added above the clear button, so it is brought forward again on
    // each layout.
    bringSubviewToFront(clearButton_.get());
}

// Editing --------------------------------------------------------------------------------

bool TextField::canBecomeFirstResponder() const { return isEnabled() && isUserInteractionEnabled(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    // The callbacks below may drop the last outside reference to the field; this one keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    Keyboard& keyboard = w->keyboard();
    if (!internal::becomeFirstResponderKeepingKeyboard(*this, keyboard)) return false;
    // Set before the callbacks, so the delegate and the targets already find the field editing.
    editing_ = true;
    if (clearsOnBeginEditing_) text_.clear();
    // The first edit of a secure text replaces all of it, as the user can't see what is there.
    // This must come after the clearing above: an emptied field has nothing to replace.
    replaceOnNextEdit_ = secure_ && !text_.empty();
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidBegin);
    postNotification(kTextFieldTextDidBeginEditingNotification, this);
    // The delegate may have ended editing again.
    if (editing_ && isFirstResponder()) keyboard.show(*this, inputView_, inputAccessoryView_);
    return true;
}

bool TextField::resignFirstResponder() {
    // A field that isn't first responder has no editing to end, so the delegate is not asked.
    if (!isFirstResponder()) return View::resignFirstResponder();
    if (delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
    auto keep = shared_from_this();
    // resigning_ is the flag lostFirstResponder tests. While it is set that method stays out,
    // which leaves the end of editing to the call below.
    internal::resignFirstResponderHidingKeyboard(*this, resigning_);
    finishEditing();
    return true;
}

// Handles first responder status lost without a call to resignFirstResponder here. The delegate
// can't refuse at this point, so textFieldShouldEndEditing isn't asked, but the keyboard still has
// to be hidden and the end announced.
void TextField::lostFirstResponder() {
    if (!editing_ || resigning_) return;
    auto keep = shared_from_this();
    if (Window* w = window()) w->keyboard().hide();
    finishEditing();
}

void TextField::finishEditing() {
    // The flag falls before the callbacks run, so a nested call from one of them returns here and
    // the end is announced once.
    if (!editing_) return;
    editing_ = false;
    replaceOnNextEdit_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(kControlEventEditingDidEnd);
    postNotification(kTextFieldTextDidEndEditingNotification, this);
}

// The range counts UTF-16 units, for the delegate and the helper alike. After a refusal both the
// text and replaceOnNextEdit_ stay as they were, so the next edit of a secure field still covers
// the whole text.
void TextField::replace(foundation::Utf16Range range, const std::string& replacement) {
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return;
    text_ = internal::replaceUtf16Range(text_, range, replacement);
    replaceOnNextEdit_ = false;
    textChanged();
}

// Announces a change made by the user, by typing, deleting or the clear button. The text must
// already be changed, since targets and observers may read it.
void TextField::textChanged() {
    auto keep = shared_from_this();
    setNeedsLayout();
    setNeedsDisplay();
    sendActionsForControlEvents(kControlEventEditingChanged);
    postNotification(kTextFieldTextDidChangeNotification, this);
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    auto keep = shared_from_this();
    // Only a lone newline counts as the return key; a longer text with a newline in it is inserted
    // as it is.
    if (text == "\n") {
        if (delegate_ && !delegate_->textFieldShouldReturn(*this)) return;
        // Read before the event is sent, because a target could change the registrations. Return
        // ends editing only when someone listens for this event, and resignFirstResponder may
        // still be refused by the delegate.
        const bool exits = allControlEvents() & kControlEventEditingDidEndOnExit;
        sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
        if (exits) resignFirstResponder();
        return;
    }
    const size_t length = foundation::utf16Length(text_);
    // There is no movable caret: text goes in at the end. With "abc" the range is {3, 0}, or {0,
    // 3} when the whole text is to be replaced.
    if (replaceOnNextEdit_) replace({0, length}, text);
    else replace({length, 0}, text);
}

void TextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    const size_t length = foundation::utf16Length(text_);
    // The first delete in a secure field that already held text empties it instead of taking one
    // character.
    if (replaceOnNextEdit_) {
        replace({0, length}, "");
        return;
    }
    // The helper finds the range because a character can take more than one UTF-16 unit; cutting a
    // fixed single unit could split it.
    replace(internal::lastCharacterRange(text_), "");
}

void TextField::clearPressed() {
    // Clearing has its own question to the delegate and doesn't go through replace, so the
    // should-change check is not asked.
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return;
    text_.clear();
    replaceOnNextEdit_ = false;
    textChanged();
    if (!editing_) becomeFirstResponder();
}

void TextField::endTrackingWithTouch(const Touch*, const Event*) {
    // A touch starts editing on lift-off, and only when the finger is still inside; sliding off
    // the field first cancels it.
    if (isTouchInside() && !editing_) becomeFirstResponder();
}

// Drawing --------------------------------------------------------------------------------

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string bullets;
    // One bullet for each UTF-16 unit, so "abc" shows three.
    for (size_t i = 0, n = foundation::utf16Length(text_); i < n; ++i) bullets += kBullet;
    return bullets;
}

Font TextField::fittedFont(double width) const {
    if (!adjustsFontSize_ || text_.empty() || font_.sizeOf(text_).width <= width) return font_;
    // The floor lies between 1 and the font's own size, so a minimum larger than the font never
    // enlarges the text. From 12 points with a minimum of 10 the loop below tries 12, 11.5, 11,
    // 10.5 and stops at 10, even if the text is still too wide.
    const double floor = std::max(1.0, std::min(font_.pointSize(), minimumFontSize_ > 0 ? minimumFontSize_ : 1.0));
    double size = font_.pointSize();
    while (size > floor && font_.withSize(size).sizeOf(text_).width > width) size = std::max(floor, size - 0.5);
    return font_.withSize(size);
}

void TextField::drawRect(Canvas& canvas, const Rect& rect) {
    // The disabled image counts only while the field is disabled; without one the normal
    // background stays. Either image takes the place of the border drawing.
    const ImagePtr& image = !isEnabled() && disabledBackground_ ? disabledBackground_ : background_;
    if (image) {
        canvas.drawImage(*image, rect);
    } else {
        switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            internal::drawButtonBody(canvas, rect, backgroundColorSet_ ? Color::clearColor() : Color::whiteColor(),
                                     Color::white(0.6), 7);
            break;
        case TextBorderStyle::Line:
            canvas.setStrokeColor(Color::blackColor());
            canvas.setLineWidth(1);
            canvas.strokeRect(rect.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::Bezel:
            canvas.setFillColor(Color::whiteColor());
            canvas.fillRect(rect);
            canvas.setStrokeColor(Color::white(0.45));
            canvas.setLineWidth(1);
            canvas.strokeRect(rect.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::None: break;
        }
    }
    const Rect area = textRectForBounds(bounds());
    const bool showPlaceholder = text_.empty();
    const std::string shown = showPlaceholder ? placeholder_ : displayedText();
    const Font font = showPlaceholder ? font_ : fittedFont(area.width());
    const double h = font.lineHeight();
    double y;
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Top: y = area.y(); break;
    case ContentVerticalAlignment::Bottom: y = area.maxY() - h; break;
    default: y = area.y() + std::floor((area.height() - h) / 2); break;
    }
    const double width = shown.empty() ? 0 : font.sizeOf(shown).width;
    canvas.save();
    // Long text can start left of the area; the clip keeps it off the side views and the border.
    canvas.clipToRect(area);
    // While editing a long text, its end (where typing goes) stays in view.
    double x = area.x();
    TextAlignment alignment = alignment_;
    if (!showPlaceholder && editing_ && width > area.width() - 2) {
        // With an area from 7 to 107 and text 150 wide, x is 107 - 2 - 150 = -45: the text ends at
        // 105 and the last 2 points are left for the caret. Left alignment is forced because x
        // already holds the final position.
        x = area.maxX() - 2 - width;
        alignment = TextAlignment::Left;
    }
    if (!shown.empty()) {
        canvas.setFillColor(showPlaceholder ? Color::white(0.7) : textColor_);
        canvas.drawText(shown, Rect(x, y, std::max(area.width(), width), h + 1), font, LineBreakMode::Clip, alignment);
    }
    if (editing_) {
        // The caret follows the end of the text: x + width when left aligned, half the width past
        // the middle when centred, the right edge when right aligned. A placeholder isn't typed
        // text, so there the caret stands where typing would begin.
        double caret = x + (showPlaceholder ? 0 : width);
        if (!showPlaceholder && alignment == TextAlignment::Center) caret = area.midX() + width / 2;
        if (!showPlaceholder && alignment == TextAlignment::Right) caret = area.maxX();
        if (showPlaceholder && alignment_ == TextAlignment::Center) caret = area.midX();
        if (showPlaceholder && alignment_ == TextAlignment::Right) caret = area.maxX() - 2;
        canvas.setFillColor(Color::rgb255(66, 107, 242));
        // Holds the 2 point caret inside the clip: right aligned text in an area ending at 193
        // asks for 193 and gets 191.
        canvas.fillRect(Rect(std::min(caret, area.maxX() - 2), y, 2, h));
    }
    canvas.restore();
}

}  // namespace ui
