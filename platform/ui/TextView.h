// Text views: several lines of (editable) text that scroll when they do not fit. Typing
// goes in at the end, asks the delegate first and keeps the end in view.
#pragma once

#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAppearance.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

namespace ui {

class TextView;

// Named after the whole selector; not owned. Also the scroll view's delegate.
class TextViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Before typed text (or a deletion: empty replacement; the return key: "\n").
    virtual bool textViewShouldChangeTextInRange(TextView&, foundation::Utf16Range /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    // After a change made by typing (not by setText).
    virtual void textViewDidChange(TextView&) {}
};

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "ui.TextViewTextDidBeginEditing";
inline constexpr const char* kTextViewTextDidChangeNotification = "ui.TextViewTextDidChange";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "ui.TextViewTextDidEndEditing";

class TextView : public ScrollView, public KeyInput, public EditableTextInput, public TextAppearance {
public:
    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    TextViewDelegate* delegate() const { return textDelegate_; }
    void setDelegate(TextViewDelegate* delegate);

    void setText(const std::string& text);
    // System font of 12 points at first.
    void setFont(const Font& font);
    void setTextColor(const Color& color);
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // The caret: always the end of the text here.
    foundation::Utf16Range selectedRange() const { return {foundation::utf16Length(text_), 0}; }
    // Scrolls so that the end of the text shows.
    void scrollToEnd(bool animated = false);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void lostFirstResponder() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;
    std::string displayedText() const override { return text_; }

    // Space between the bounds and the text.
    static constexpr double kTextInset = 8;

private:
    class Content;
    void replace(foundation::Utf16Range range, const std::string& replacement);
    void textChanged(bool byTyping);
    void finishEditing();

    TextViewDelegate* textDelegate_ = nullptr;
    bool editable_ = true;
    std::shared_ptr<Content> content_;
};

}  // namespace ui
