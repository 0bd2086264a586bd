// Text fields: one line of editable text with a placeholder, border styles, a clear
// button, left and right views, secure entry, and an input view or accessory view shown
// in place of (above) the keyboard. A tap starts editing; typing comes through the
// keyboard input and asks the delegate first.
//
// Positions and lengths given to the delegate count UTF-16 units; the caret is always at
// the end of the text.
#pragma once

#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAppearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"

#include <memory>
#include <string>

namespace ui {

class TextField;

// Named after the whole selector; not owned by the field.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Before typed text (or a deletion: empty replacement) changes the range.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, foundation::Utf16Range /*range*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    // The return key; yes lets the field send its did-end-on-exit actions (and resign
    // when there are any).
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Posted with the field as object.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "ui.TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidChangeNotification = "ui.TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "ui.TextFieldTextDidEndEditing";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control, public KeyInput, public EditableTextInput, public TextAppearance {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    // Sets the text without asking the delegate or sending events.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    // System font of 12 points at first.
    void setFont(const Font& font);
    void setTextColor(const Color& color);
    void setTextAlignment(TextAlignment alignment);
    // A rounded field's body is white until a background colour is set; then it takes that
    // colour (a clear one leaves only its rim).
    void setBackgroundColor(const Color& color) override;
    bool hasBackgroundColor() const { return backgroundColorSet_; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    // Drawn stretched behind the text instead of the border.
    const ImagePtr& background() const { return background_; }
    void setBackground(ImagePtr image);
    const ImagePtr& disabledBackground() const { return disabledBackground_; }
    void setDisabledBackground(ImagePtr image);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);

    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);

    // Shown as bullets; after editing starts again the first change replaces the text.
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(KeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKey_; }
    void setEnablesReturnKeyAutomatically(bool on) { enablesReturnKey_ = on; }

    Rect borderRectForBounds(const Rect& bounds) const;
    Rect textRectForBounds(const Rect& bounds) const;
    Rect placeholderRectForBounds(const Rect& bounds) const;
    Rect editingRectForBounds(const Rect& bounds) const;
    Rect clearButtonRectForBounds(const Rect& bounds) const;
    Rect leftViewRectForBounds(const Rect& bounds) const;
    Rect rightViewRectForBounds(const Rect& bounds) const;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void lostFirstResponder() override;

    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;
    std::string displayedText() const override;

private:
    bool shows(TextFieldViewMode mode) const;
    bool showsClearButton() const;
    // Puts `view` in place of the left or right view held in `slot`.
    void replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    void replace(foundation::Utf16Range range, const std::string& replacement);
    void textChanged();
    void finishEditing();
    void clearPressed();
    Font fittedFont(double width) const;

    TextFieldDelegate* delegate_ = nullptr;
    std::string placeholder_;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    ImagePtr background_;
    ImagePtr disabledBackground_;
    bool backgroundColorSet_ = false;
    bool clearsOnBeginEditing_ = false;
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<Control> clearButton_;
    bool secure_ = false;
    bool replaceOnNextEdit_ = false;
    KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::Default;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    bool enablesReturnKey_ = false;
};

}  // namespace ui
