/*
 * Wraps a dictation session in a small view whose time on screen follows the session. start()
 * shows the view only once the session has begun, results pass through to the delegate with the
 * view left up, and the end callback takes it down. Cancelling touches only the session, so the
 * view goes by that same end path.
 */
#include "textinput/DictationDialogView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

// Turns the centre into a frame origin: centre (160, 240) gives (40, 155).
DictationDialogView::DictationDialogView(ui::Point center, std::string initParameters)
    : ui::View(ui::Rect(center.x - kWidth / 2, center.y - kHeight / 2, kWidth, kHeight)),
      dictation_(std::move(initParameters), this) {
    setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.8));
    layer().setCornerRadius(10);

    auto microphone = std::make_shared<ui::ImageView>(ui::Rect(kWidth / 2 - 25, 16, 50, 50));
    microphone->setImage(ui::Image::named("search_voice"));
    addSubview(microphone);

    prompt_ = std::make_shared<ui::Label>(ui::Rect(10, 76, kWidth - 20, 28));
    prompt_->setText(kPrompt);
    prompt_->setTextColor(ui::Color::whiteColor());
    prompt_->setTextAlignment(ui::TextAlignment::Center);
    prompt_->setFont(ui::Font::system(16));
    addSubview(prompt_);

    cancelButton_ = std::make_shared<ui::Button>(ui::Rect(kWidth / 2 - 50, kHeight - 52, 100, 36));
    cancelButton_->setTitle(kCancelTitle);
    cancelButton_->setTitleColor(ui::Color::whiteColor());
    cancelButton_->layer().setCornerRadius(6);
    cancelButton_->layer().setBorderWidth(1);
    cancelButton_->layer().setBorderColor(ui::Color::white(1, 0.6));
    cancelButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { cancel(); },
                             ui::kControlEventTouchUpInside);
    addSubview(cancelButton_);
}

DictationDialogView::~DictationDialogView() = default;

bool DictationDialogView::start() {
    if (!dictation_.start()) return false;
    // Without a key window the session still runs and start() returns true, with nothing shown.
    if (ui::Window* window = ui::Window::keyWindow()) {
        if (superview() != window) {
            removeFromSuperview();
            // shared_from_this() needs the dialog to be owned by a shared_ptr already.
            window->addSubview(shared_from_this());
        }
        window->bringSubviewToFront(this);
    }
    return true;
}

void DictationDialogView::cancel() { dictation_.cancel(); }

void DictationDialogView::dictationResults(kits::Dictation&, const std::vector<foundation::Json>& results) {
    // Keeps the dialog alive if the delegate drops its reference inside onResult.
    auto keep = shared_from_this();
    if (delegate_) delegate_->onResult(*this, results);
}

void DictationDialogView::dictationEnded(kits::Dictation&, const kits::DictationError& error) {
    auto keep = shared_from_this();
    // The window may hold the last other reference, hence keep above. Removing before onEnd means
    // a start() made from onEnd is not undone here.
    removeFromSuperview();
    if (delegate_) delegate_->onEnd(*this, error);
}
