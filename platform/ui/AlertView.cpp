/*
 * Presents alerts and action sheets as views covering the window and reports the stages to a
 * delegate. Titles are kept apart from the button views, which are built from them on showing and
 * rebuilt when the buttons change while visible. A tap passes its index through pressed to the
 * click callback and on to dismissWithClickedButtonIndex, which announces the dismissal, animates
 * it and cleans up. The flags visible_ and dismissing_ guard these steps against running twice.
 * Alerts also share a list, so that the newest covers the older ones.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

constexpr double kPadding = 12;
constexpr double kButtonHeight = 44;
constexpr double kStatusBarRoom = 20;
// This and the next value bound the squeezing in ActionSheet::layoutSubviews. Once both are
// reached, a sheet with still more buttons grows upwards past the room meant for it.
constexpr double kMinimumSheetGap = 2;
constexpr double kMinimumSheetButton = 30;
constexpr double kFieldHeight = 29;

// Alerts on screen, oldest first: only the newest shows.
std::vector<std::weak_ptr<View>>& shownAlerts() {
    // The weak entries don't keep an alert alive. The vector itself is not deleted, so it stays
    // usable during exit.
    static auto* list = new std::vector<std::weak_ptr<View>>();
    return *list;
}

void showOnlyNewestAlert() {
    auto& list = shownAlerts();
    // Expired entries must go first: one left at the end would count as the newest, and the living
    // alerts would all be hidden.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    // With three alerts, 0 and 1 are hidden and 2 shows. Once 2 is taken out of the list, the next
    // call reveals 1.
    for (size_t i = 0; i < list.size(); ++i)
        if (auto v = list[i].lock()) v->setHidden(i + 1 != list.size());
}

void keyboardToFront(Window& window) {
    // An alert just added to the window lies above a keyboard already there, so the keyboard is
    // raised again. A keyboard without a view, or with one held by another parent, is left alone.
    if (View* keys = window.keyboard().view(); keys && keys->superview() == &window) window.bringSubviewToFront(keys);
}

// A button of an alert: a line above it, blue title, grey while held.
class AlertButton : public Button {
public:
    AlertButton(const std::string& title, bool bold, Color color) : Button(ButtonType::Custom) {
        setTitle(title);
        setTitleColor(color);
        setTitleColor(color.withAlpha(0.35), kControlStateDisabled);
        titleLabel().setFont(bold ? Font::boldSystem(17) : Font::system(17));
    }
    void setRightLine(bool on) {
        rightLine_ = on;
        setNeedsDisplay();
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        // The held background and the lines are painted before Button::drawRect, so that they lie
        // beneath what the base class draws.
        if (isHighlighted()) {
            canvas.setFillColor(Color::white(0.85));
            canvas.fillRect(rect);
        }
        canvas.setFillColor(Color::white(0.78));
        canvas.fillRect(Rect(rect.x(), rect.y(), rect.width(), 0.5));
        if (rightLine_) canvas.fillRect(Rect(rect.maxX() - 0.5, rect.y(), 0.5, rect.height()));
        Button::drawRect(canvas, rect);
    }

private:
    bool rightLine_ = false;
};

// A button of an action sheet: a rounded body, red for the destructive one, dark for
// cancel.
class SheetButton : public Button {
public:
    enum class Kind { Normal, Destructive, Cancel };
    SheetButton(const std::string& title, Kind kind) : Button(ButtonType::Custom), kind_(kind) {
        setTitle(title);
        setTitleColor(kind == Kind::Normal ? Color::blackColor() : Color::whiteColor());
        titleLabel().setFont(Font::boldSystem(19));
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        Color top = Color::whiteColor(), bottom = Color::white(0.86);
        if (kind_ == Kind::Destructive) {
            top = Color::rgb255(232, 70, 62);
            bottom = Color::rgb255(190, 18, 18);
        } else if (kind_ == Kind::Cancel) {
            top = Color::white(0.35);
            bottom = Color::white(0.15);
        }
        // Tested after the kind, so that a held button turns blue whether it is normal,
        // destructive or cancel.
        if (isHighlighted()) {
            top = internal::selectionBlue();
            bottom = Color::rgb255(1, 93, 230);
        }
        // A stroke 1 point wide reaches half a point to either side of its path, so the inset of
        // 0.5 keeps the outline inside the button.
        internal::fillGradient(canvas, rect.insetBy(0.5, 0.5), top, bottom, 8);
        canvas.setStrokeColor(Color::white(0, 0.5));
        canvas.setLineWidth(1);
        canvas.beginPath();
        canvas.addRoundedRect(rect.insetBy(0.5, 0.5), 8);
        canvas.strokePath();
        Button::drawRect(canvas, rect);
    }

private:
    Kind kind_;
};

std::shared_ptr<Label> makeLabel(const Font& font, const Color& color) {
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    return label;
}

}  // namespace

// Alert ----------------------------------------------------------------------------------

AlertView::AlertView(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : delegate_(delegate), title_(title), message_(message) {
    setBackgroundColor(Color::white(0, 0.4));
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97));
    box_->layer().setCornerRadius(8);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = makeLabel(Font::boldSystem(17), Color::blackColor());
    messageLabel_ = makeLabel(Font::system(14), Color::blackColor());
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
    titleLabel_->setText(title);
    messageLabel_->setText(message);
    // The cancel button, if there is one, takes index 0 and the others follow: "No" with "Yes" and
    // "Later" gives 0, 1 and 2. Without it the others start at 0. An action sheet numbers its
    // cancel button last instead.
    if (!cancelButtonTitle.empty()) {
        buttonTitles_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (const auto& t : otherButtonTitles) buttonTitles_.push_back(t);
}

AlertView::~AlertView() = default;

void AlertView::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    setNeedsLayout();
}

void AlertView::setMessage(const std::string& message) {
    message_ = message;
    messageLabel_->setText(message);
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    // Before showing, the title alone is enough, since show builds the buttons from the titles.
    if (visible_) buildButtons();
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)] : std::string();
}

void AlertView::setCancelButtonIndex(int index) {
    // An index outside the titles is stored as -1, meaning no cancel button. Visible buttons are
    // rebuilt because the bold font is chosen when a button is created.
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_) buildButtons();
}

// With cancel at 0 and two more buttons this gives 1; with nothing but a cancel button it gives
// -1.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    // Fields are replaced and not reused, so text already typed is lost when the style is set,
    // even to the same value.
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    const int count = style == AlertViewStyle::Default ? 0 : style == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<TextField>();
        field->setBorderStyle(TextBorderStyle::Line);
        field->setBackgroundColor(Color::whiteColor());
        field->setFont(Font::system(14));
        // Hides the single field of the secure style and the second field, the password, of the
        // login style.
        field->setSecureTextEntry(style == AlertViewStyle::SecureTextInput || (count == 2 && i == 1));
        // Each edit asks the delegate again whether the first other button may be pressed.
        field->addTarget(this, [this](Control&, const Event*) { textFieldsChanged(); }, kControlEventEditingChanged);
        box_->addSubview(field);
        fields_.push_back(field);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const {
    return index >= 0 && static_cast<size_t>(index) < fields_.size() ? fields_[static_cast<size_t>(index)].get() : nullptr;
}

// Null until show has built the buttons, even for an index that already has a title.
Button* AlertView::buttonAtIndex(int index) const {
    return index >= 0 && static_cast<size_t>(index) < buttons_.size() ? buttons_[static_cast<size_t>(index)].get() : nullptr;
}

// Each handler captures its index by value, so buttons_ has to stay parallel to buttonTitles_.
// Rebuilding the whole row keeps the captured indexes right after an addition or a new cancel
// index.
void AlertView::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = std::make_shared<AlertButton>(buttonTitles_[static_cast<size_t>(i)], i == cancelIndex_,
                                                    Color::rgb(0, 0.48, 1));
        button->addTarget(this, [this, i](Control&, const Event*) { pressed(i); }, kControlEventTouchUpInside);
        box_->addSubview(button);
        buttons_.push_back(button);
    }
    // The new buttons have not been through the delegate's check yet, so it is applied again here.
    updateFirstOtherButton();
    setNeedsLayout();
}

void AlertView::updateFirstOtherButton() {
    const int first = firstOtherButtonIndex();
    if (first < 0 || static_cast<size_t>(first) >= buttons_.size()) return;
    // Without a delegate the button is enabled.
    const bool enabled = !delegate_ || delegate_->alertViewShouldEnableFirstOtherButton(*this);
    buttons_[static_cast<size_t>(first)]->setEnabled(enabled);
}

void AlertView::textFieldsChanged() { updateFirstOtherButton(); }

void AlertView::layoutSubviews() {
    const Rect b = bounds();
    const double inner = kWidth - 2 * kPadding;
    // The running height of the content, which ends as the height of the box. A title 20 high, no
    // message, no fields and two buttons give 18 + 26 + 10 + 44 = 98.
    double y = 18;
    for (auto* label : {titleLabel_.get(), messageLabel_.get()}) {
        // An empty label gets no height and no spacing, so the parts below move up.
        if (label->text().empty()) {
            label->setFrame(Rect(kPadding, y, inner, 0));
            continue;
        }
        const Size s = label->sizeThatFits(Size{inner, 0});
        label->setFrame(Rect(kPadding, y, inner, s.height));
        y += s.height + 6;
    }
    for (auto& field : fields_) {
        // The fields step by 35 points, which leaves 6 between them; the offset of 4 sets the
        // column off from the text above.
        field->setFrame(Rect(kPadding, y + 4, inner, kFieldHeight));
        y += kFieldHeight + 6;
    }
    y += 10;
    // Two buttons side by side (cancel on the left); otherwise one under the other, the
    // cancel button last.
    if (buttons_.size() == 2) {
        // If cancel has index 1, it goes left and button 0 goes right. With no cancel button the
        // order is that of the indexes.
        const int left = cancelIndex_ >= 0 ? cancelIndex_ : 0;
        const int right = 1 - left;
        buttons_[static_cast<size_t>(left)]->setFrame(Rect(0, y, kWidth / 2, kButtonHeight));
        buttons_[static_cast<size_t>(right)]->setFrame(Rect(kWidth / 2, y, kWidth / 2, kButtonHeight));
        // The line between the two halves belongs to the left button. The cast holds because
        // buildButtons puts nothing but AlertButton objects into the list.
        static_cast<AlertButton&>(*buttons_[static_cast<size_t>(left)]).setRightLine(true);
        y += kButtonHeight;
    } else {
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
            if (i != cancelIndex_) order.push_back(i);
        // buttons_ is still empty when layout runs before show, while cancelIndex_ may already be
        // set, hence the size check.
        if (cancelIndex_ >= 0 && static_cast<size_t>(cancelIndex_) < buttons_.size()) order.push_back(cancelIndex_);
        for (int i : order) {
            buttons_[static_cast<size_t>(i)]->setFrame(Rect(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    // Centred in what the keyboard leaves of the window.
    double room = b.height();
    // The keyboard's top edge stands in for the window's height. With that edge at 264, a box 98
    // high is placed at (264 - 98) / 2 = 83; the box doesn't start higher than 20, however tall it
    // is.
    if (Window* w = window(); w && w->keyboard().isVisible()) room = w->keyboard().frame().y();
    box_->setFrame(Rect(std::floor((b.width() - kWidth) / 2), std::max(20.0, std::floor((room - y) / 2)), kWidth, y));
}

void AlertView::show() {
    if (visible_) return;
    Window* window = Window::keyWindow();
    if (!window) {
        std::fprintf(stderr, "ui: no key window to show the alert \"%s\" on\n", title_.c_str());
        return;
    }
    // The alert must already be owned by a shared_ptr, or shared_from_this throws. The reference
    // also keeps it alive through the delegate calls below.
    auto keep = shared_from_this();
    buildButtons();
    // An animated dismissal leaves the alpha at 0, so an alert shown again would be invisible
    // without this.
    setAlpha(1);
    setFrame(window->bounds());
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    if (delegate_) delegate_->willPresentAlertView(*this);
    visible_ = true;
    window->addSubview(keep);
    keyboardToFront(*window);
    // Appended at the end, which is the place showOnlyNewestAlert treats as newest.
    shownAlerts().push_back(keep);
    showOnlyNewestAlert();
    setNeedsLayout();
    // Comes after the view has joined the window, so that the field takes the focus as part of it.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    box_->setAlpha(0);
    // A weak pointer, so that a pending animation doesn't prolong the alert's life. The flags are
    // tested again because the alert may have been dismissed during the fade, and then
    // didPresentAlertView is not sent.
    std::weak_ptr<View> weak = keep;
    View::animate(kAnimationDuration, [this] { box_->setAlpha(1); }, [weak](bool) {
        auto self = std::static_pointer_cast<AlertView>(weak.lock());
        if (self && self->visible_ && !self->dismissing_ && self->delegate_) self->delegate_->didPresentAlertView(*self);
    });
}

void AlertView::pressed(int index) {
    if (!visible_ || dismissing_) return;
    // The delegate may release its own reference in the click callback; this one keeps the members
    // valid for the dismissal that follows. If the delegate dismisses the alert itself, the second
    // call returns at the guard.
    auto keep = shared_from_this();
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    auto keep = std::static_pointer_cast<AlertView>(shared_from_this());
    // Set before the delegate is told, so that a dismissal requested from within that callback is
    // ignored.
    dismissing_ = true;
    if (delegate_) delegate_->alertViewWillDismissWithButtonIndex(*this, index);
    endEditing(true);
    // The closure owns the alert. Removal from the window may drop the last other reference, and
    // the delegate still has to receive the alert afterwards.
    auto finish = [keep, index] {
        keep->removeFromSuperview();
        // The flags are cleared and the list is updated before the last callback, so the delegate
        // can show this alert again or put up another from there.
        keep->visible_ = false;
        keep->dismissing_ = false;
        auto& list = shownAlerts();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& w) { return w.lock() == keep; }), list.end());
        showOnlyNewestAlert();
        if (keep->delegate_) keep->delegate_->alertViewDidDismissWithButtonIndex(*keep, index);
    };
    if (!animated) {
        finish();
        return;
    }
    // Clean-up waits for the end of the fade; until then dismissing_ turns further taps away.
    View::animate(kAnimationDuration, [this] { setAlpha(0); }, [finish](bool) { finish(); });
}

// Action sheet ---------------------------------------------------------------------------

ActionSheet::ActionSheet(const std::string& title, ActionSheetDelegate* delegate, const std::string& cancelButtonTitle,
                         const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : delegate_(delegate), title_(title) {
    setBackgroundColor(Color::white(0, 0.4));
    sheet_ = std::make_shared<View>();
    sheet_->setBackgroundColor(Color::rgb255(40, 48, 62, 0.92));
    addSubview(sheet_);
    titleLabel_ = makeLabel(Font::system(13), Color::white(0.9));
    titleLabel_->setText(title);
    sheet_->addSubview(titleLabel_);
    // Indexes follow the order of display: destructive, others, cancel. "Delete", "Copy" and
    // "Cancel" give 0, 1 and 2.
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttonTitles_.push_back(destructiveButtonTitle);
    }
    for (const auto& t : otherButtonTitles) buttonTitles_.push_back(t);
    if (!cancelButtonTitle.empty()) {
        // Taken before the title is added, so the current count is the index the cancel button is
        // about to get.
        cancelIndex_ = numberOfButtons();
        buttonTitles_.push_back(cancelButtonTitle);
    }
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    setNeedsLayout();
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    if (visible_) buildButtons();
    return numberOfButtons() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)] : std::string();
}

void ActionSheet::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_) buildButtons();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_) buildButtons();
}

int ActionSheet::firstOtherButtonIndex() const {
    // Passes over both special buttons; a sheet holding just those two gives -1.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

Button* ActionSheet::buttonAtIndex(int index) const {
    return index >= 0 && static_cast<size_t>(index) < buttons_.size() ? buttons_[static_cast<size_t>(index)].get() : nullptr;
}

void ActionSheet::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        // Cancel is tested first, so it wins if both indexes name the same button.
        const auto kind = i == cancelIndex_        ? SheetButton::Kind::Cancel
                          : i == destructiveIndex_ ? SheetButton::Kind::Destructive
                                                   : SheetButton::Kind::Normal;
        auto button = std::make_shared<SheetButton>(buttonTitles_[static_cast<size_t>(i)], kind);
        button->addTarget(this, [this, i](Control&, const Event*) { pressed(i); }, kControlEventTouchUpInside);
        sheet_->addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
    const Rect b = bounds();
    const double inner = b.width() - 40;
    // A sheet taller than the window below its status bar closes its gaps, then its buttons,
    // so that the first button stays on screen.
    const int count = static_cast<int>(buttons_.size());
    // Must equal what the title adds to y further down, or the estimate of the height goes wrong.
    const double titleRoom = title_.empty() ? 0 : titleLabel_->sizeThatFits(Size{inner, 0}).height + 14;
    const double room = b.height() - kStatusBarRoom;
    double gap = 8, height = kButtonHeight;
    // Repeats the sum of the layout below: 10 at top and bottom, the title, a height and a gap per
    // button, and one more gap before cancel. Change the two together.
    auto needed = [&] { return 20 + titleRoom + count * (height + gap) + (cancelIndex_ >= 0 ? gap : 0); };
    // Ten buttons with cancel and no title in a room of 460 need 20 + 520 + 8 = 548. The gap would
    // shrink to 0 and is held at 2, which leaves 482; the buttons then lose 2.2 each and become
    // 41.8 high, and the total is exactly 460.
    if (count > 0 && needed() > room) gap = std::max(kMinimumSheetGap, gap - (needed() - room) / (count + 1));
    if (count > 0 && needed() > room) height = std::max(kMinimumSheetButton, height - (needed() - room) / count);
    double y = 10;
    if (!title_.empty()) {
        const Size s = titleLabel_->sizeThatFits(Size{inner, 0});
        titleLabel_->setFrame(Rect(20, y + 4, inner, s.height));
        y += s.height + 14;
    } else {
        titleLabel_->setFrame(Rect(20, y, inner, 0));
    }
    // The buttons in index order, the cancel button last after a gap.
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        if (i == cancelIndex_) continue;
        buttons_[static_cast<size_t>(i)]->setFrame(Rect(20, y, inner, height));
        y += height + gap;
    }
    if (cancelIndex_ >= 0 && static_cast<size_t>(cancelIndex_) < buttons_.size()) {
        y += gap;
        buttons_[static_cast<size_t>(cancelIndex_)]->setFrame(Rect(20, y, inner, height));
        y += height + gap;
    }
    y += 10;
    // y is now the full height, so the sheet rests on the bottom edge of the window.
    sheet_->setFrame(Rect(0, b.height() - y, b.width(), y));
}

void ActionSheet::showFromToolbar(Toolbar& toolbar) { showInView(toolbar); }

void ActionSheet::showInView(View& view) {
    if (visible_) return;
    // A view that is not in a window falls back to the key window.
    Window* window = view.window() ? view.window() : Window::keyWindow();
    if (!window) {
        std::fprintf(stderr, "ui: no window to show the action sheet in\n");
        return;
    }
    auto keep = shared_from_this();
    buildButtons();
    // An animated dismissal fades the background to clear, so it is restored for the next showing.
    setBackgroundColor(Color::white(0, 0.4));
    setFrame(window->bounds());
    if (delegate_) delegate_->willPresentActionSheet(*this);
    visible_ = true;
    window->addSubview(keep);
    // Layout is forced now because the sheet's final frame is read on the next line; a later
    // layout would leave the slide without its proper target.
    layoutIfNeeded();
    const Rect rest = sheet_->frame();
    // Starts one sheet height lower, just below the window, and slides up to the resting frame.
    sheet_->setFrame(rest.offsetBy(0, rest.height()));
    std::weak_ptr<View> weak = keep;
    View::animate(kAnimationDuration, [this, rest] { sheet_->setFrame(rest); }, [weak](bool) {
        // As with alerts, a sheet that is gone or already being dismissed sends no
        // didPresentActionSheet.
        auto self = std::static_pointer_cast<ActionSheet>(weak.lock());
        if (self && self->visible_ && !self->dismissing_ && self->delegate_) self->delegate_->didPresentActionSheet(*self);
    });
}

void ActionSheet::pressed(int index) {
    if (!visible_ || dismissing_) return;
    // Holds the sheet through a delegate that lets go of it in the click callback.
    auto keep = shared_from_this();
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    auto keep = std::static_pointer_cast<ActionSheet>(shared_from_this());
    dismissing_ = true;
    if (delegate_) delegate_->actionSheetWillDismissWithButtonIndex(*this, index);
    // Owns the sheet until the last callback has been made; visible_ is false by then, so the
    // delegate may show it again.
    auto finish = [keep, index] {
        keep->removeFromSuperview();
        keep->visible_ = false;
        keep->dismissing_ = false;
        if (keep->delegate_) keep->delegate_->actionSheetDidDismissWithButtonIndex(*keep, index);
    };
    if (!animated) {
        finish();
        return;
    }
    // The entrance in reverse: the sheet moves down by its own height while the dimming fades.
    const Rect away = sheet_->frame().offsetBy(0, sheet_->frame().height());
    View::animate(kAnimationDuration, [this, away] {
        sheet_->setFrame(away);
        setBackgroundColor(Color::clearColor());
    }, [finish](bool) { finish(); });
}

}  // namespace ui
