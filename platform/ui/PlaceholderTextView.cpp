/*
 * Lays a label over a text view and shows it only while the text is empty and a placeholder is
 * set. The setters change the label at once but leave its frame and visibility to
 * layoutSubviews().
 */
#include "platform/ui/PlaceholderTextView.h"

#include <algorithm>

namespace ui {

PlaceholderTextView::PlaceholderTextView() { setUpLabel(); }

PlaceholderTextView::PlaceholderTextView(const Rect& frame) : TextView(frame) { setUpLabel(); }

PlaceholderTextView::~PlaceholderTextView() = default;

void PlaceholderTextView::setUpLabel() {
    label_ = std::make_shared<Label>();
    label_->setTextColor(Color::lightGrayColor());
    label_->setFont(Font::system(12));
    // Touches on the placeholder fall through to the text view beneath it.
    label_->setUserInteractionEnabled(false);
    label_->setHidden(true);
    addSubview(label_);
}

void PlaceholderTextView::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    label_->setText(text);
    setNeedsLayout();
}

void PlaceholderTextView::setPlaceholderColor(const Color& color) { label_->setTextColor(color); }

void PlaceholderTextView::setFont(const Font& font) {
    TextView::setFont(font);
    label_->setFont(font);
    setNeedsLayout();
}

void PlaceholderTextView::layoutSubviews() {
    TextView::layoutSubviews();
    const Rect b = bounds();
    const double h = label_->font().lineHeight();
    // The max keeps the width from going negative in a view narrower than its two insets.
    label_->setFrame(Rect(b.x() + kTextInset, b.y() + kTextInset, std::max(0.0, b.width() - 2 * kTextInset), h));
    label_->setHidden(!isShowingPlaceholder());
    bringSubviewToFront(label_.get());
}

}  // namespace ui
