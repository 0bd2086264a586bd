/*
 * Edits and shows several lines of text with a scroll view that holds one content view as tall as
 * the whole text. A change of text or font marks the layout as out of date; layoutSubviews then
 * measures the text at the current width and sets the content view's frame and the scrollable
 * size. Typed text and deletions go through replace, which asks the delegate before the string
 * changes and reports afterwards. editing_ is set when editing starts and cleared in
 * finishEditing, so the end is reported once whichever way it comes.
 */
#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/TextEditing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr double kUnlimited = 1e7;

void postNotification(const char* name, const TextView* view) {
    foundation::NotificationCenter::defaultCenter().post(name, view);
}
}  // namespace

// The laid-out text, as tall as it needs to be.
class TextView::Content : public View {
public:
    explicit Content(TextView& owner) : owner_(owner) {
        // Hit testing skips this view, so touches on the text land on the text view, whose
        // touchesEnded starts editing.
        setUserInteractionEnabled(false);
        setOpaque(false);
        // Redraws on each change of size; otherwise an image made for the old size would be kept.
        setContentMode(ContentMode::Redraw);
    }
    double textHeight(double width) const {
        if (owner_.text_.empty()) return owner_.font_.lineHeight();
        // A trailing line break starts a new (empty) line.
        std::string measured = owner_.text_;
        // The added space gives the last line something to measure: "a\n" is measured as "a\n ",
        // two lines high.
        if (measured.back() == '\n') measured += ' ';
        return owner_.font_.sizeOf(measured, Size{std::max(1.0, width), kUnlimited}, LineBreakMode::WordWrap).height;
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        const Rect area = rect.insetBy(kTextInset, kTextInset);
        canvas.setFillColor(owner_.textColor_);
        canvas.drawText(owner_.text_, Rect(area.x(), area.y(), area.width(), area.height() + 1), owner_.font_,
                        LineBreakMode::WordWrap, owner_.alignment_);
    }

private:
    TextView& owner_;
};

TextView::TextView() : TextAppearance(Font::system(12)) {
    setBackgroundColor(Color::whiteColor());
    setShowsHorizontalScrollIndicator(false);
    content_ = std::make_shared<Content>(*this);
    addSubview(content_);
}

TextView::TextView(const Rect& frame) : TextView() { setFrame(frame); }

TextView::~TextView() = default;

void TextView::setDelegate(TextViewDelegate* delegate) {
    textDelegate_ = delegate;
    // The base keeps its own pointer for the scrolling callbacks, so both have to change together.
    ScrollView::setDelegate(delegate);
}

// Goes through textChanged, which calls shared_from_this, so the view must already be held by a
// shared_ptr. The same is true of setFont.
void TextView::setText(const std::string& text) {
    text_ = text;
    textChanged(false);
}

void TextView::setFont(const Font& font) {
    font_ = font;
    textChanged(false);
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    content_->setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    content_->setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void TextView::layoutSubviews() {
    const Rect b = bounds();
    // The text is measured without the inset on either side, and the insets are added back
    // afterwards: a text 43.2 points high gives 44 + 16 = 60.
    const double height = std::ceil(content_->textHeight(b.width() - 2 * kTextInset)) + 2 * kTextInset;
    content_->setFrame(Rect(0, 0, b.width(), height));
    setContentSize(Size{b.width(), height});
    ScrollView::layoutSubviews();
}

void TextView::scrollToEnd(bool animated) {
    // The scrollable size is brought up to date in layoutSubviews, so without this the end would
    // be that of the old text.
    layoutIfNeeded();
    const Point hi = maximumContentOffset();
    if (contentOffset().y != hi.y) setContentOffset(Point{contentOffset().x, hi.y}, animated);
}

void TextView::textChanged(bool byTyping) {
    // The delegate or an observer may drop the last other reference to the view during the calls
    // below.
    auto keep = shared_from_this();
    content_->setNeedsDisplay();
    setNeedsLayout();
    // Changes made in code stop here: no scrolling, no delegate call and no notification.
    if (!byTyping) return;
    scrollToEnd();
    if (textDelegate_) textDelegate_->textViewDidChange(*this);
    postNotification(kTextViewTextDidChangeNotification, this);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    if (textDelegate_ && !textDelegate_->textViewShouldBeginEditing(*this)) return false;
    auto keep = shared_from_this();
    Keyboard& keyboard = w->keyboard();
    if (!internal::becomeFirstResponderKeepingKeyboard(*this, keyboard)) return false;
    editing_ = true;
    if (textDelegate_) textDelegate_->textViewDidBeginEditing(*this);
    postNotification(kTextViewTextDidBeginEditingNotification, this);
    // The delegate or an observer may have ended editing again in the calls above; the keyboard
    // must not come up then.
    if (editing_ && isFirstResponder()) keyboard.show(*this, inputView_, inputAccessoryView_);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return View::resignFirstResponder();
    if (textDelegate_ && !textDelegate_->textViewShouldEndEditing(*this)) return false;
    auto keep = shared_from_this();
    // lostFirstResponder does nothing while resigning_ is set, which leaves the closing steps to
    // this method.
    internal::resignFirstResponderHidingKeyboard(*this, resigning_);
    finishEditing();
    return true;
}

// Handles a loss that did not start in resignFirstResponder. The delegate is not asked, as the
// status is already gone.
void TextView::lostFirstResponder() {
    if (!editing_ || resigning_) return;
    auto keep = shared_from_this();
    if (Window* w = window()) w->keyboard().hide();
    finishEditing();
}

void TextView::finishEditing() {
    if (!editing_) return;
    // Cleared before the callbacks, so that one which ends editing again is turned away by the
    // check above.
    editing_ = false;
    if (textDelegate_) textDelegate_->textViewDidEndEditing(*this);
    postNotification(kTextViewTextDidEndEditingNotification, this);
}

void TextView::replace(foundation::Utf16Range range, const std::string& replacement) {
    if (textDelegate_ && !textDelegate_->textViewShouldChangeTextInRange(*this, range, replacement)) return;
    text_ = internal::replaceUtf16Range(text_, range, replacement);
    textChanged(true);
}

void TextView::insertText(const std::string& text) {
    if (!editing_) return;
    // An empty range at the end of the text, counted in UTF-16 units: after "abc" it is {3, 0}.
    replace({foundation::utf16Length(text_), 0}, text);
}

void TextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    replace(internal::lastCharacterRange(text_), "");
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (editable_ && !editing_) becomeFirstResponder();
    ScrollView::touchesEnded(touches, event);
}

}  // namespace ui
