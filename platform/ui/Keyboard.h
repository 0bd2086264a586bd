// The on-screen keyboard of a window: text inputs show it when they start editing and hide
// it when they stop. It is 216 points high, or as high as the input's own input view
// (plus its accessory view), slides in from the bottom edge in 0.25 s, and posts the
// keyboard notifications in the platform's order: will-change-frame, will-show (or
// will-hide) at the start of the slide, did-show (did-hide), did-change-frame at its end.
// Will-hide arrives while the input is still first responder. Its keys type into the first
// responder as the hosts' typing does: letters (Shift for one capital), "123" for digits and
// punctuation, the space bar, delete, and the return key (named by the input's return key
// type), which sends a return; the number pads have digits and delete and no return key.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

#include <memory>
#include <utility>

namespace ui {

class Window;

// userInfo of the keyboard notifications (read with info<KeyboardInfo>()); frames are in
// the window's (screen) coordinates.
struct KeyboardInfo {
    Rect frameBegin;
    Rect frameEnd;
    double animationDuration = 0;
    AnimationCurve animationCurve = AnimationCurve::EaseInOut;
};

// Posted with the window as object.
inline constexpr const char* kKeyboardWillShowNotification = "ui.KeyboardWillShow";
inline constexpr const char* kKeyboardDidShowNotification = "ui.KeyboardDidShow";
inline constexpr const char* kKeyboardWillHideNotification = "ui.KeyboardWillHide";
inline constexpr const char* kKeyboardDidHideNotification = "ui.KeyboardDidHide";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "ui.KeyboardWillChangeFrame";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "ui.KeyboardDidChangeFrame";

// Traits of text inputs: what the keyboard offers. Stored, shown on the stand-in keyboard.
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardAppearance { Default, Alert };
enum class TextAutocorrectionType { Default, No, Yes };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

// What a text input tells the keyboard it serves.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual bool isEditing() const = 0;
    // The window took first-responder status away without asking (a forced end of
    // editing): the input stops editing now.
    virtual void lostFirstResponder() = 0;
    virtual KeyboardType keyboardType() const = 0;
    virtual ReturnKeyType returnKeyType() const = 0;
};

// The editing state and keyboard settings an editable text keeps: the keyboard and return
// key it asks for, and the views shown instead of the keyboard and above it while editing
// (null: the keyboard alone; taken at the next start of editing).
class EditableTextInput : public TextInput {
public:
    bool isEditing() const override { return editing_; }
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const override { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    const std::shared_ptr<View>& inputView() const { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    const std::shared_ptr<View>& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }

protected:
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    bool editing_ = false;
    bool resigning_ = false;
};

class Keyboard : public std::enable_shared_from_this<Keyboard> {
public:
    explicit Keyboard(Window& window);
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Up or on its way up.
    bool isVisible() const { return visible_; }
    // Where it is (or is going), in window coordinates; below the bottom edge when hidden.
    Rect frame() const;
    // The view shown where the keyboard is: the stand-in keyboard or the input view (with
    // the accessory view above it, inside a container).
    View* view() const { return shown_.get(); }
    View* input() const;

    // Called by text inputs that start editing, with their input and accessory views
    // (null: the standard keyboard, no accessory).
    void show(View& input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView);
    // Called by the editing input as it stops; nothing while another input is taking
    // over (see beginHandover).
    void hide();
    // Between these, an input that stops editing leaves the keyboard up for the one that
    // is becoming first responder.
    void beginHandover() { ++handover_; }
    void endHandover() { --handover_; }
    bool isHandingOver() const { return handover_ > 0; }

    // From the window after every change of first responder.
    void firstResponderChanged(Responder* oldResponder, Responder* newResponder);

    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

private:
    Rect shownFrame(double height) const;
    Rect hiddenFrame(double height) const;
    void post(const char* name, const KeyboardInfo& info);
    // Posts the will-notifications and slides the shown view to info.frameEnd; when no
    // later slide started meanwhile, a hidden keyboard leaves the window at the end and the
    // did-notifications follow.
    void slide(const KeyboardInfo& info, bool showing);

    Window& window_;
    std::shared_ptr<View> shown_;
    std::shared_ptr<View> standard_;
    std::weak_ptr<View> input_;
    bool visible_ = false;
    int handover_ = 0;
    uint64_t generation_ = 0;  // which slide a finished animation belongs to
    foundation::OwnerToken timers_;
};

}  // namespace ui
