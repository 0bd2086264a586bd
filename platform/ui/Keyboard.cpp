#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>

namespace ui {

namespace {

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

// The standard keyboard's picture: rows of keys, a space bar and the return key named by
// the input's return key type; digits for the number pads.
class StandInKeyboard : public View {
public:
    StandInKeyboard() {
        setContentMode(ContentMode::Redraw);
        setFrame(Rect(0, 0, 320, Keyboard::kHeight));
    }
    void configure(KeyboardType type, ReturnKeyType returnKey) {
        if (type == type_ && returnKey == returnKey_) return;
        type_ = type;
        returnKey_ = returnKey;
        setNeedsDisplay();
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        internal::fillGradient(canvas, rect, Color::rgb255(142, 148, 160), Color::rgb255(108, 114, 128));
        const Font font = Font::system(20);
        auto key = [&](const Rect& r, const std::string& label, bool dark = false, const Font* f = nullptr) {
            internal::drawButtonBody(canvas, r.insetBy(2.5, 3), dark ? Color::rgb255(172, 179, 190) : Color::white(0.98),
                                     Color::white(0.35), 5);
            canvas.setFillColor(Color::blackColor());
            const Font& use = f ? *f : font;
            canvas.drawText(label, Rect(r.x(), r.midY() - use.lineHeight() / 2, r.width(), use.lineHeight() + 1), use,
                            LineBreakMode::Clip, TextAlignment::Center);
        };
        const double rowHeight = rect.height() / 4;
        const Font small = Font::system(14);
        if (type_ == KeyboardType::NumberPad || type_ == KeyboardType::PhonePad || type_ == KeyboardType::DecimalPad) {
            const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                    type_ == KeyboardType::DecimalPad ? "." : "", "0", "←"};
            for (int i = 0; i < 12; ++i) {
                const Rect r(rect.x() + (i % 3) * rect.width() / 3, rect.y() + (i / 3) * rowHeight, rect.width() / 3, rowHeight);
                key(r, digits[i], i == 9 || i == 11);
            }
            return;
        }
        const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const double keyWidth = rect.width() / 10;
        for (int row = 0; row < 3; ++row) {
            const std::string letters = rows[row];
            const double x0 = rect.x() + (rect.width() - keyWidth * letters.size()) / 2;
            for (size_t i = 0; i < letters.size(); ++i)
                key(Rect(x0 + i * keyWidth, rect.y() + row * rowHeight, keyWidth, rowHeight), std::string(1, letters[i]));
        }
        key(Rect(rect.x(), rect.y() + 2 * rowHeight, keyWidth * 1.5, rowHeight), "⇧", true, &small);
        key(Rect(rect.maxX() - keyWidth * 1.5, rect.y() + 2 * rowHeight, keyWidth * 1.5, rowHeight), "←", true, &small);
        const double y = rect.y() + 3 * rowHeight;
        key(Rect(rect.x(), y, keyWidth * 2.5, rowHeight), type_ == KeyboardType::EmailAddress ? "@" : "123", true, &small);
        key(Rect(rect.x() + keyWidth * 2.5, y, keyWidth * 5, rowHeight), "space", false, &small);
        key(Rect(rect.x() + keyWidth * 7.5, y, keyWidth * 2.5, rowHeight), returnTitle(returnKey_), true, &small);
    }

private:
    KeyboardType type_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
};

}  // namespace

Keyboard& Window::keyboard() {
    if (!keyboard_) keyboard_ = std::make_shared<Keyboard>(*this);
    return *keyboard_;
}

Keyboard::Keyboard(Window& window) : window_(window) {}

Keyboard::~Keyboard() = default;

Rect Keyboard::shownFrame(double height) const {
    const Rect b = window_.bounds();
    return Rect(0, b.height() - height, b.width(), height);
}

Rect Keyboard::hiddenFrame(double height) const {
    const Rect b = window_.bounds();
    return Rect(0, b.height(), b.width(), height);
}

Rect Keyboard::frame() const {
    const double height = shown_ ? shown_->bounds().height() : kHeight;
    return visible_ ? shownFrame(height) : hiddenFrame(height);
}

View* Keyboard::input() const { return input_.lock().get(); }

void Keyboard::post(const char* name, const KeyboardInfo& info) {
    foundation::NotificationCenter::defaultCenter().post(name, &window_, info);
}

void Keyboard::show(View& input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView) {
    const double width = window_.bounds().width();
    std::shared_ptr<View> keys = inputView;
    if (!keys) {
        if (!standard_) standard_ = std::make_shared<StandInKeyboard>();
        if (auto* traits = dynamic_cast<TextInput*>(&input))
            static_cast<StandInKeyboard&>(*standard_).configure(traits->keyboardType(), traits->returnKeyType());
        keys = standard_;
    }
    const double keysHeight = inputView ? inputView->frame().height() : kHeight;
    std::shared_ptr<View> content = keys;
    if (accessoryView) {
        const double accessoryHeight = accessoryView->frame().height();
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
    info.frameBegin = visible_ && shown_ ? frame() : hiddenFrame(height);
    info.frameEnd = shownFrame(height);
    info.animationDuration = kAnimationDuration;
    if (shown_ && shown_ != content) shown_->removeFromSuperview();
    shown_ = content;
    window_.addSubview(shown_);  // on top of everything
    shown_->setFrame(info.frameBegin);
    visible_ = true;
    input_ = input.weak_from_this();
    slide(info, true);
}

void Keyboard::hide() {
    if (!visible_ || handover_ > 0) return;
    KeyboardInfo info;
    info.frameBegin = frame();
    visible_ = false;
    info.frameEnd = frame();
    info.animationDuration = kAnimationDuration;
    slide(info, false);
}

void Keyboard::slide(const KeyboardInfo& info, bool showing) {
    post(kKeyboardWillChangeFrameNotification, info);
    post(showing ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, info);
    const uint64_t number = ++generation_;
    std::weak_ptr<View> moving = shown_;
    View::animate(kAnimationDuration, 0, kAnimationCurveEaseInOut, [moving, end = info.frameEnd] {
        if (auto v = moving.lock()) v->setFrame(end);
    }, [self = weak_from_this(), number, info, showing](bool) {
        auto keyboard = self.lock();
        if (!keyboard || number != keyboard->generation_) return;
        if (!showing) {
            if (keyboard->shown_) keyboard->shown_->removeFromSuperview();
            keyboard->input_.reset();
        }
        keyboard->post(showing ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, info);
        keyboard->post(kKeyboardDidChangeFrameNotification, info);
    });
}

void Keyboard::firstResponderChanged(Responder* oldResponder, Responder*) {
    if (auto* text = dynamic_cast<TextInput*>(oldResponder); text && text->isEditing()) text->lostFirstResponder();
}

}  // namespace ui
