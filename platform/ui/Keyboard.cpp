/*
 * Puts a keyboard, or an input's own view, into a window, slides it in and out and tells observers
 * by notifications. show() chooses the content and hide() takes it away; both work out a begin and
 * an end frame and pass them to slide(). That posts the will-notifications at once and the
 * did-notifications when the movement ends, unless a newer slide has begun. Key taps go as text or
 * a delete to the window the keys are in.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"
#include "platform/ui/internal/PadKeys.h"

#include <algorithm>

namespace ui {

namespace {

// This chooses the caption alone; whatever it says, the key types "\n".
const char* returnTitle(ReturnKeyType type) {
    switch (type) {
    case ReturnKeyType::Go: return "Go";
    case ReturnKeyType::Google:
    case ReturnKeyType::Yahoo:
    case ReturnKeyType::Search: return "Search";
    case ReturnKeyType::Join: return "Join";
    case ReturnKeyType::Next: return "Next";
    case ReturnKeyType::Route: return "Route";
    case ReturnKeyType::Send: return "Send";
    case ReturnKeyType::Done: return "Done";
    case ReturnKeyType::EmergencyCall: return "Call";
    case ReturnKeyType::Default: break;
    }
    return "return";
}

// Both build(), which lays out the keys, and keyboardTypes(), which judges text, ask this. A pad
// type added here needs its characters in both.
bool isPad(KeyboardType type) {
    return type == KeyboardType::NumberPad || type == KeyboardType::PhonePad || type == KeyboardType::DecimalPad;
}

// One key: its caption on a key cap, lit while held (or while a lock such as Shift is on).
class KeyboardKey : public Control {
public:
    KeyboardKey(const Rect& frame, std::string caption, bool dark, std::function<void()> pressed)
        : Control(frame), caption_(std::move(caption)), dark_(dark) {
        setBackgroundColor(Color::clearColor());
        setOpaque(false);
        addTarget(this, [pressed = std::move(pressed)](Control&, const Event*) { pressed(); }, kControlEventTouchUpInside);
    }
    std::string displayedTitle() const override { return caption_; }
    void setLocked(bool locked) {
        if (locked == locked_) return;
        locked_ = locked;
        setNeedsDisplay();
    }
    void drawRect(Canvas& canvas, const Rect&) override {
        const bool lit = isHighlighted() || locked_;
        // Lighting a key swaps the two colours: a lit light key looks like a dark one at rest, and
        // the other way round.
        const Color fill = lit ? (dark_ ? Color::white(0.98) : Color::rgb255(172, 179, 190))
                               : (dark_ ? Color::rgb255(172, 179, 190) : Color::white(0.98));
        internal::drawButtonBody(canvas, bounds().insetBy(2.5, 3), fill, Color::white(0.35), 5);
        // size() counts bytes, so the arrows are longer than 1 although each is one character;
        // they are named here to get the large font. Captions such as "space" get the small one.
        const Font font = caption_.size() > 1 && caption_ != "←" && caption_ != "⇧" ? Font::system(14) : Font::system(20);
        canvas.setFillColor(Color::blackColor());
        canvas.drawText(caption_, Rect(0, bounds().midY() - font.lineHeight() / 2, bounds().width(), font.lineHeight() + 1),
                        font, LineBreakMode::Clip, TextAlignment::Center);
    }

protected:
    // drawRect() picks its fill from the highlighted state, so a press or a release needs a
    // redraw.
    void stateChanged() override {
        Control::stateChanged();
        setNeedsDisplay();
    }

private:
    std::string caption_;
    bool dark_;
    bool locked_ = false;
};

// The standard keyboard: keys that type into the first responder as a person's taps on them
// (letters, with Shift for one capital; digits and punctuation behind "123"; the space bar;
// delete; the return key, named by the input's return key type, sends a return), or the
// number pads (digits and delete, no return key).
class StandInKeyboard : public View {
public:
    StandInKeyboard() {
        setContentMode(ContentMode::Redraw);
        // Gives build() a size to divide; show() sets the window's width later, and
        // layoutSubviews() then rebuilds the keys.
        setFrame(Rect(0, 0, 320, Keyboard::kHeight));
        build();
    }
    // Each newly shown text input starts on the letters page with Shift off. The keys are built
    // again even at the same size, since the type may switch between letters and a pad.
    void configure(KeyboardType type, ReturnKeyType returnKey) {
        shift_ = false;
        page_ = Page::Letters;
        type_ = type;
        returnKey_ = returnKey;
        build();
    }
    void layoutSubviews() override {
        View::layoutSubviews();
        // build() records the size it worked with, so a layout pass that follows from adding the
        // keys finds it unchanged and does not build again.
        if (bounds().width() != builtWidth_ || bounds().height() != builtHeight_) build();
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        internal::fillGradient(canvas, rect, Color::rgb255(142, 148, 160), Color::rgb255(108, 114, 128));
    }

private:
    enum class Page { Letters, Digits };

    void type(const std::string& text) {
        // Outside a window there is nobody to type to, and the tap does nothing.
        if (Window* shownIn = window()) shownIn->sendText(text);
    }
    void typeLetter(char letter) {
        // Letters arrive in lower case; with Shift on, 'q' becomes 'Q'.
        type(std::string(1, shift_ ? static_cast<char>(letter - 'a' + 'A') : letter));
        // Shift lasts for one letter. The rebuild gives a Shift key that is no longer lit.
        if (shift_) {
            shift_ = false;
            build();
        }
    }
    void deleteBackward() {
        if (Window* shownIn = window()) shownIn->sendDeleteBackward();
    }

    KeyboardKey& add(const Rect& frame, const std::string& caption, bool dark, std::function<void()> pressed) {
        auto key = std::make_shared<KeyboardKey>(frame, caption, dark, std::move(pressed));
        addSubview(key);
        return *key;
    }

    // The keys for the type, page and Shift now.
    void build() {
        // Loops over a copy, because removing a view changes the list being walked. The copy also
        // keeps the old keys alive until the loop ends.
        for (auto& sub : std::vector<std::shared_ptr<View>>(subviews())) sub->removeFromSuperview();
        const Rect b = bounds();
        builtWidth_ = b.width();
        builtHeight_ = b.height();
        // The pads and the letter layout both have four rows.
        const double rowHeight = b.height() / 4;
        if (isPad(type_)) {
            // Index 9 is the bottom left cell: empty on the number pad and skipped below,
            // otherwise filled with the pad's extra character.
            const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "←"};
            if (type_ == KeyboardType::DecimalPad) digits[9] = ".";
            if (type_ == KeyboardType::PhonePad) digits[9] = "+";
            for (int i = 0; i < 12; ++i) {
                const std::string caption = digits[i];
                if (caption.empty()) continue;
                // Three columns: "0" at index 10 lands in column 1 of row 3.
                const Rect r((i % 3) * b.width() / 3, (i / 3) * rowHeight, b.width() / 3, rowHeight);
                if (caption == "←") add(r, caption, true, [this] { deleteBackward(); });
                else add(r, caption, false, [this, caption] { type(caption); });
            }
            return;
        }
        const double keyWidth = b.width() / 10;
        auto row = [&](const std::vector<std::string>& keys, int line, bool letters) {
            // Centres rows with fewer than ten keys. At width 320 a key is 32 wide, so nine keys
            // start at 16 and seven at 48, which leaves just the room for Shift and delete, 1.5
            // keys wide each.
            const double x0 = (b.width() - keyWidth * keys.size()) / 2;
            for (size_t i = 0; i < keys.size(); ++i) {
                const std::string caption = keys[i];
                const Rect r(x0 + i * keyWidth, line * rowHeight, keyWidth, rowHeight);
                if (letters) {
                    // The caption is a capital, but typeLetter() expects lower case and applies
                    // Shift itself.
                    const char letter = static_cast<char>(caption[0] - 'A' + 'a');
                    add(r, caption, false, [this, letter] { typeLetter(letter); });
                } else {
                    add(r, caption, false, [this, caption] { type(caption); });
                }
            }
        };
        // The top of the third row, shared by Shift and delete.
        const double third = 2 * rowHeight;
        if (page_ == Page::Letters) {
            row({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}, 0, true);
            row({"A", "S", "D", "F", "G", "H", "J", "K", "L"}, 1, true);
            row({"Z", "X", "C", "V", "B", "N", "M"}, 2, true);
            // Every build() makes a new Shift key, so its lit state is set from shift_ here and
            // not carried over from the old key.
            add(Rect(0, third, keyWidth * 1.5, rowHeight), "⇧", true, [this] {
                shift_ = !shift_;
                build();
            }).setLocked(shift_);
        } else {
            row({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 0, false);
            row({"-", "/", ":", ";", "(", ")", "$", "&", "@", "\""}, 1, false);
            row({".", ",", "?", "!", "'"}, 2, false);
        }
        add(Rect(b.width() - keyWidth * 1.5, third, keyWidth * 1.5, rowHeight), "←", true, [this] { deleteBackward(); });
        const double y = 3 * rowHeight;
        // The caption names the page the key leads to, not the one showing. Changing the page also
        // drops a pending Shift.
        add(Rect(0, y, keyWidth * 2.5, rowHeight), page_ == Page::Letters ? "123" : "ABC", true, [this] {
            page_ = page_ == Page::Letters ? Page::Digits : Page::Letters;
            shift_ = false;
            build();
        });
        // The bottom row adds up to ten key widths: 2.5, then 5 for the space bar, then 2.5. For
        // e-mail the middle 5 are split into 3 for space and 1 each for "@" and ".".
        if (type_ == KeyboardType::EmailAddress) {
            add(Rect(keyWidth * 2.5, y, keyWidth * 3, rowHeight), "space", false, [this] { type(" "); });
            add(Rect(keyWidth * 5.5, y, keyWidth, rowHeight), "@", false, [this] { type("@"); });
            add(Rect(keyWidth * 6.5, y, keyWidth, rowHeight), ".", false, [this] { type("."); });
        } else {
            add(Rect(keyWidth * 2.5, y, keyWidth * 5, rowHeight), "space", false, [this] { type(" "); });
        }
        add(Rect(keyWidth * 7.5, y, keyWidth * 2.5, rowHeight), returnTitle(returnKey_), true, [this] { type("\n"); });
    }

    KeyboardType type_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    Page page_ = Page::Letters;
    bool shift_ = false;
    double builtWidth_ = -1;
    double builtHeight_ = -1;
};

}  // namespace

// Tells whether the keys of this type could produce the text. "1.5" passes for the decimal pad and
// fails for the number pad; a type that is not a pad accepts anything, and empty text passes for
// all. The test on `extra` keeps a zero byte from matching when a pad has no extra character.
bool internal::keyboardTypes(KeyboardType type, const std::string& text) {
    if (!isPad(type)) return true;
    const char extra = type == KeyboardType::DecimalPad ? '.' : type == KeyboardType::PhonePad ? '+' : 0;
    return std::all_of(text.begin(), text.end(),
                       [extra](char c) { return (c >= '0' && c <= '9') || (extra != 0 && c == extra); });
}

// Made on first use. It has to be held by a shared_ptr, because slide() calls weak_from_this() on
// it.
Keyboard& Window::keyboard() {
    if (!keyboard_) keyboard_ = std::make_shared<Keyboard>(*this);
    return *keyboard_;
}

Keyboard::Keyboard(Window& window) : window_(window) {}

Keyboard::~Keyboard() = default;

// Rests on the window's bottom edge: in a window 480 high, a keyboard of 200 sits at y = 280, and
// its hidden frame starts at y = 480.
Rect Keyboard::shownFrame(double height) const {
    const Rect b = window_.bounds();
    return Rect(0, b.height() - height, b.width(), height);
}

Rect Keyboard::hiddenFrame(double height) const {
    const Rect b = window_.bounds();
    return Rect(0, b.height(), b.width(), height);
}

// The answer follows visible_, so show() and hide() must read it at the right moment around
// changing that flag. During a slide it is already the place the keyboard is heading for.
Rect Keyboard::frame() const {
    const double height = shown_ ? shown_->bounds().height() : kHeight;
    return visible_ ? shownFrame(height) : hiddenFrame(height);
}

// Null once the input view is destroyed, as only a weak reference is kept.
View* Keyboard::input() const { return input_.lock().get(); }

void Keyboard::post(const char* name, const KeyboardInfo& info) {
    // The window goes along as the notification's object, which tells apart the keyboards of
    // several windows.
    foundation::NotificationCenter::defaultCenter().post(name, &window_, info);
}

void Keyboard::show(View& input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView) {
    const double width = window_.bounds().width();
    std::shared_ptr<View> keys = inputView;
    if (!keys) {
        // Made once and used again for later inputs; configure() adapts it to each text input.
        if (!standard_) standard_ = std::make_shared<StandInKeyboard>();
        if (auto* traits = dynamic_cast<TextInput*>(&input))
            static_cast<StandInKeyboard&>(*standard_).configure(traits->keyboardType(), traits->returnKeyType());
        keys = standard_;
    }
    // An input's own view keeps its height but is given the window's width below.
    const double keysHeight = inputView ? inputView->frame().height() : kHeight;
    std::shared_ptr<View> content = keys;
    if (accessoryView) {
        const double accessoryHeight = accessoryView->frame().height();
        // A wrapper lets both parts slide as one: an accessory 40 high over keys 200 high gives a
        // view of 240 with the keys at y = 40.
        content = std::make_shared<View>(Rect(0, 0, width, keysHeight + accessoryHeight));
        accessoryView->setFrame(Rect(0, 0, width, accessoryHeight));
        keys->setFrame(Rect(0, accessoryHeight, width, keysHeight));
        content->addSubview(accessoryView);
        content->addSubview(keys);
    } else {
        keys->setFrame(Rect(keys->frame().origin, Size{width, keysHeight}));
    }
    const double height = content->frame().height();
    KeyboardInfo info;
    // Read before visible_ and shown_ change below. If a keyboard is already up, the new one
    // starts from its frame; otherwise it starts just below the window.
    info.frameBegin = visible_ && shown_ ? frame() : hiddenFrame(height);
    info.frameEnd = shownFrame(height);
    info.animationDuration = kAnimationDuration;
    // The old content leaves only if it is a different view; the standard keys, shown again
    // without an accessory, stay in place.
    if (shown_ && shown_ != content) shown_->removeFromSuperview();
    shown_ = content;
    window_.addSubview(shown_);  // on top of everything
    shown_->setFrame(info.frameBegin);
    visible_ = true;
    input_ = input.weak_from_this();
    slide(info, true);
}

void Keyboard::hide() {
    // A second hide posts nothing. While handover_ is above zero the keyboard also stays as it is.
    if (!visible_ || handover_ > 0) return;
    KeyboardInfo info;
    info.frameBegin = frame();
    // Set between the two frame() calls, so the first gives the shown frame and the second the
    // hidden one.
    visible_ = false;
    info.frameEnd = frame();
    info.animationDuration = kAnimationDuration;
    slide(info, false);
}

void Keyboard::slide(const KeyboardInfo& info, bool showing) {
    post(kKeyboardWillChangeFrameNotification, info);
    post(showing ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, info);
    // Each slide takes a new number, and an ending whose number is out of date does nothing.
    // Otherwise, when a show() follows quickly on a hide(), the end of the hide would remove the
    // keyboard just shown.
    const uint64_t number = ++generation_;
    std::weak_ptr<View> moving = shown_;
    // This runs later, possibly after the keyboard is gone, so it holds a weak reference to it and
    // its own copy of the frames.
    auto finished = [self = weak_from_this(), number, info, showing](bool) {
        auto keyboard = self.lock();
        if (!keyboard || number != keyboard->generation_) return;
        // The view and the input are let go only after the slide, so the keys stay visible on
        // their way out and input() still answers until then.
        if (!showing) {
            if (keyboard->shown_) keyboard->shown_->removeFromSuperview();
            keyboard->input_.reset();
        }
        keyboard->post(showing ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, info);
        keyboard->post(kKeyboardDidChangeFrameNotification, info);
    };
    if (info.frameBegin == info.frameEnd) {
        // Another input takes the keyboard as it stands: nothing moves, so no animation keeps
        // its keys from taking touches meanwhile; the did-notifications come at the same time.
        if (auto v = moving.lock()) v->setFrame(info.frameEnd);
        foundation::RunLoop::main().schedule(timers_, "slide", kAnimationDuration, [finished] { finished(true); });
        return;
    }
    View::animate(kAnimationDuration, 0, kAnimationCurveEaseInOut, [moving, end = info.frameEnd] {
        if (auto v = moving.lock()) v->setFrame(end);
    }, finished);
}

void Keyboard::firstResponderChanged(Responder* oldResponder, Responder*) {
    // A null old responder is fine, since dynamic_cast of null gives null. The isEditing() test
    // passes over an input whose editing has already ended.
    if (auto* text = dynamic_cast<TextInput*>(oldResponder); text && text->isEditing()) text->lostFirstResponder();
}

}  // namespace ui
