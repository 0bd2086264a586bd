// A text view that shows a grey placeholder while its text is empty.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>

namespace ui {

class PlaceholderTextView : public TextView {
public:
    PlaceholderTextView();
    explicit PlaceholderTextView(const Rect& frame);
    ~PlaceholderTextView() override;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text);
    void setPlaceholderColor(const Color& color);
    // Also the placeholder's font.
    void setFont(const Font& font);

    // Whether the placeholder shows now.
    bool isShowingPlaceholder() const { return !hasText() && !placeholder_.empty(); }
    const std::shared_ptr<Label>& placeholderLabel() const { return label_; }

    void layoutSubviews() override;

private:
    void setUpLabel();

    std::string placeholder_;
    std::shared_ptr<Label> label_;
};

}  // namespace ui
