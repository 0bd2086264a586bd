/*
 * Builds a soft keyboard out of buttons and sends what they type to another view. The constructor
 * filters the mode list and makes the first set of keys; a change of mode or of width has
 * buildKeys replace the whole set. Typing, deleting and done each ask target() for the receiving
 * view at the moment of the press, so no receiver is remembered between presses. Dictation runs
 * beside the keys: voiceKeyPressed starts a session, dictationResults passes its text to typeText,
 * and dictationEnded puts the voice key's title back.
 */
#include "textinput/InputKeyboardView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// Key rows of each mode (the third row shares its line with the delete key).
const std::vector<std::vector<std::string>>& rowsOf(int mode) {
    static const std::vector<std::vector<std::string>> letters = {
        {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
        {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
        {"z", "x", "c", "v", "b", "n", "m"}};
    static const std::vector<std::vector<std::string>> digits = {
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
        {"-", "/", ":", ";", "(", ")", "@", "&", "\""},
        {".", ",", "?", "!", "'"}};
    static const std::vector<std::vector<std::string>> symbols = {
        {"[", "]", "{", "}", "#", "%", "^", "*", "+", "="},
        {"_", "\\", "|", "~", "<", ">", "$", "€", "¥"},
        {"，", "。", "？", "！", "、"}};
    switch (mode) {
        case kits::InputKeyboardSettings::kDigits: return digits;
        case kits::InputKeyboardSettings::kSymbols: return symbols;
        default: return letters;
    }
}

constexpr double kRowHeight = 54;
constexpr double kKeyHeight = 42;
constexpr double kPitch = 32;  // a character key with its gap

}  // namespace

InputKeyboardView::InputKeyboardView(const ui::Rect& frame, ui::View* responder, kits::InputKeyboardSettings settings)
    : ui::View(frame), settings_(std::move(settings)) {
    // Modes outside the range are dropped. Order and duplicates are kept, since the mode key steps
    // through this list as it stands.
    for (int mode : settings_.inputModes)
        if (mode >= kits::InputKeyboardSettings::kDigits && mode <= kits::InputKeyboardSettings::kSymbols)
            modes_.push_back(mode);
    // inputMode() indexes this list and buildKeys takes a remainder by its size, so it must hold
    // at least one mode before the first build.
    if (modes_.empty()) modes_.push_back(kits::InputKeyboardSettings::kLetters);
    setBackgroundColor(ui::Color::rgb255(210, 213, 219));

    // The tool bar is not a subview of the keyboard; attach hands it to the input as a separate
    // accessory view.
    toolBar_ = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kToolBarHeight));
    toolBar_->setBackgroundColor(ui::Color::rgb255(240, 241, 244));
    toolBar_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    auto done = std::make_shared<ui::Button>(ui::Rect(kWidth - 64, 0, 64, kToolBarHeight));
    done->setTitle(kDoneTitle);
    done->setTitleColor(ui::Color::rgb255(0, 122, 255));
    done->titleLabel().setFont(ui::Font::boldSystem(16));
    done->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    done->addTarget(this, [this](ui::Control&, const ui::Event*) { donePressed(); }, ui::kControlEventTouchUpInside);
    toolBar_->addSubview(done);

    if (responder) changeResponder(responder);
    buildKeys();
}

InputKeyboardView::~InputKeyboardView() = default;

void InputKeyboardView::attach(ui::EditableTextInput& input, bool showsToolBar) {
    // shared_from_this needs the keyboard to be owned by a shared_ptr already. The responder is
    // left as it is: an attached input is found through the window's keyboard in target().
    input.setInputView(std::static_pointer_cast<ui::View>(shared_from_this()));
    input.setInputAccessoryView(showsToolBar ? toolBar_ : nullptr);
}

void InputKeyboardView::changeResponder(ui::View* responder) {
    // Held weakly, so the keyboard does not keep the input alive. A view that no shared_ptr owns
    // gives an empty pointer here and counts as no responder.
    responder_ = responder ? responder->weak_from_this() : std::weak_ptr<ui::View>();
}

ui::View* InputKeyboardView::responder() const { return responder_.lock().get(); }

std::string InputKeyboardView::modeName(int mode) {
    switch (mode) {
        case kits::InputKeyboardSettings::kDigits: return "123";
        case kits::InputKeyboardSettings::kSymbols: return "#+=";
        default: return "abc";
    }
}

// The chosen responder wins only while it is editing; otherwise the window's keyboard decides, and
// outside a window there is no target. The lock taken here ends on return, so callers take their
// own shared_ptr before acting on the view.
ui::View* InputKeyboardView::target() const {
    if (auto chosen = responder_.lock()) {
        auto* input = dynamic_cast<ui::TextInput*>(chosen.get());
        if (input && input->isEditing()) return chosen.get();
    }
    if (ui::Window* shownIn = window()) return shownIn->keyboard().input();
    return nullptr;
}

void InputKeyboardView::typeText(const std::string& text) {
    ui::View* view = target();
    auto* input = dynamic_cast<ui::KeyInput*>(view);
    // A dynamic_cast of null gives null, so a missing target and one that takes no key input both
    // leave here.
    if (!input || text.empty()) return;
    // Keeps the view alive through the call, in case handling the new text releases its last other
    // owner.
    auto keep = view->shared_from_this();
    input->insertText(text);
}

void InputKeyboardView::deleteBackward() {
    ui::View* view = target();
    if (auto* input = dynamic_cast<ui::KeyInput*>(view)) {
        auto keep = view->shared_from_this();
        input->deleteBackward();
    }
}

void InputKeyboardView::donePressed() {
    if (ui::View* view = target()) {
        auto keep = view->shared_from_this();
        view->resignFirstResponder();
    }
}

void InputKeyboardView::nextMode() {
    if (modes_.size() < 2) return;
    // Wraps at the end: with three modes the index goes 0, 1, 2, 0.
    modeIndex_ = (modeIndex_ + 1) % modes_.size();
    buildKeys();
}

void InputKeyboardView::voiceKeyPressed() {
    // A press during dictation only cancels it; the record delegate is not asked and no new
    // session starts.
    if (voice_ && voice_->isListening()) {
        voice_->cancel();
        return;
    }
    // Without a delegate recording is allowed.
    if (recordDelegate_ && !recordDelegate_->shouldRecordStart()) return;
    voice_ = std::make_unique<kits::Dictation>("", static_cast<kits::DictationDelegate*>(this));
    voice_->setParameter("sample_rate", "16000");
    if (settings_.voiceLanguage) voice_->setParameter("language", "zh_cn");
    // The title changes only after a successful start, so the key does not claim to listen when
    // nothing runs.
    if (voice_->start()) voiceKey_->setTitle(kListeningTitle);
}

void InputKeyboardView::dictationResults(kits::Dictation&, const std::vector<foundation::Json>& results) {
    // The text goes to the target at the time the result arrives, which need not be the one at the
    // key press. If the filter leaves nothing, typeText returns without inserting.
    const std::string text = kits::Dictation::firstResultText(results);
    typeText(settings_.filterVoiceEndMarks ? kits::withoutVoiceEndMarks(text) : text);
}

void InputKeyboardView::dictationEnded(kits::Dictation&, const kits::DictationError&) {
    voiceKey_->setTitle(kVoiceTitle);
}

std::shared_ptr<ui::Button> InputKeyboardView::makeKey(const ui::Rect& frame, const std::string& title, bool dark) {
    auto key = std::make_shared<ui::Button>(frame);
    key->setTitle(title);
    key->setTitleColor(ui::Color::blackColor());
    // size() counts bytes, not characters: "q" has 1 and gets 19 points, "abc" has 3 and gets 15.
    key->titleLabel().setFont(ui::Font::system(title.size() > 2 ? 15 : 19));
    key->setBackgroundColor(dark ? ui::Color::rgb255(172, 179, 190) : ui::Color::whiteColor());
    key->layer().setCornerRadius(5);
    addSubview(key);
    keys_.push_back(key);
    return key;
}

// Keys are placed on the 320-point layout and stretched with the view's width.
void InputKeyboardView::buildKeys() {
    // The keys must leave the view before the list is cleared, because the list is what finds them
    // again.
    for (auto& key : keys_) key->removeFromSuperview();
    keys_.clear();
    // Only x and width are scaled: at width 640 the factor is 2, while row positions and key
    // height stay fixed. A view without width yet uses 1.
    const double scale = bounds().width() > 0 ? bounds().width() / kWidth : 1;
    auto place = [scale](double x, double y, double width) {
        return ui::Rect(x * scale, y, width * scale, kKeyHeight);
    };
    const auto& rows = rowsOf(inputMode());
    for (size_t row = 0; row < rows.size(); ++row) {
        // Rows start at y 6, 60, 114 and 168; the last ends at 210, inside the height of 216.
        const double y = row * kRowHeight + 6;
        // The third row gives up 48 points on the right for the delete key, which covers 274 to
        // 318.
        const double room = row == 2 ? kWidth - 48 : kWidth;
        // Centres the row in its room: ten keys fill 320 and start at 0, nine start at (320 - 288)
        // / 2 = 16, and seven in the third row at (272 - 224) / 2 = 24.
        const double x0 = (room - rows[row].size() * kPitch) / 2;
        for (size_t i = 0; i < rows[row].size(); ++i) {
            const std::string character = rows[row][i];
            auto key = makeKey(place(x0 + i * kPitch + 2, y, kPitch - 4), character, false);
            key->addTarget(this, [this, character](ui::Control&, const ui::Event*) { typeText(character); },
                           ui::kControlEventTouchUpInside);
        }
    }
    const double y2 = 2 * kRowHeight + 6;
    makeKey(place(kWidth - 46, y2, 44), kDeleteTitle, true)
        ->addTarget(this, [this](ui::Control&, const ui::Event*) { deleteBackward(); }, ui::kControlEventTouchUpInside);
    const double y3 = 3 * kRowHeight + 6;
    // The key names the mode a press leads to, not the one shown.
    auto mode = makeKey(place(2, y3, 58), modeName(modes_[(modeIndex_ + 1) % modes_.size()]), true);
    mode->setHidden(modes_.size() < 2);
    mode->addTarget(this, [this](ui::Control&, const ui::Event*) { nextMode(); }, ui::kControlEventTouchUpInside);
    // A rebuild can happen during dictation, so the new key takes its title from the session's
    // state. voiceKey_ must point at the new button for dictationEnded to reset the right one.
    voiceKey_ = makeKey(place(64, y3, 58), voice_ && voice_->isListening() ? kListeningTitle : kVoiceTitle, true);
    voiceKey_->addTarget(this, [this](ui::Control&, const ui::Event*) { voiceKeyPressed(); },
                         ui::kControlEventTouchUpInside);
    makeKey(place(126, y3, 128), kSpaceTitle, false)
        ->addTarget(this, [this](ui::Control&, const ui::Event*) { typeText(" "); }, ui::kControlEventTouchUpInside);
    makeKey(place(258, y3, 60), kReturnTitle, true)
        ->addTarget(this, [this](ui::Control&, const ui::Event*) { typeText("\n"); }, ui::kControlEventTouchUpInside);
    builtWidth_ = bounds().width();
}

void InputKeyboardView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Compares with the width of the last build, so layout passes at the same width keep the
    // existing keys.
    if (bounds().width() != builtWidth_) buildKeys();
}
