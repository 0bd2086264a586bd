/*
 * Shows alerts as views and routes each button press back to the handler that came with the alert,
 * through a list that pairs a weak view reference with its handler. Pasteboard text stays inside
 * this object. The idle timer and URLs go to the shared application.
 */
#include "app/LMApplicationPresenter.h"

#include "screenbase/LMShellEvents.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

#include <algorithm>

LMApplicationPresenter::LMApplicationPresenter() = default;

LMApplicationPresenter::~LMApplicationPresenter() {
    for (auto& entry : shown_)
        if (auto view = entry.view.lock(); view && view->delegate() == this) view->setDelegate(nullptr);
}

void LMApplicationPresenter::showAlert(kits::PresentedAlert alert) {
    // The first title is the cancel button, the others follow.
    const std::string cancel = alert.buttonTitles.empty() ? std::string() : alert.buttonTitles.front();
    std::vector<std::string> others;
    if (alert.buttonTitles.size() > 1) others.assign(alert.buttonTitles.begin() + 1, alert.buttonTitles.end());
    auto view = std::make_shared<ui::AlertView>(alert.title, alert.message, this, cancel, others);
    view->setTag(alert.tag);
    // Entries whose view is gone are dropped before adding, so finished alerts do not pile up.
    std::erase_if(shown_, [](const Shown& entry) { return entry.view.expired(); });
    shown_.push_back({view, std::move(alert.onButton)});
    view->show();
}

void LMApplicationPresenter::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    for (auto& entry : shown_) {
        if (entry.view.lock().get() != &alertView) continue;
        // The handler is moved out and cleared before the call, so it runs at most once and may
        // itself show an alert, which can reallocate the list.
        auto handler = std::move(entry.onButton);
        entry.onButton = nullptr;
        if (handler) handler(buttonIndex);
        return;
    }
}

void LMApplicationPresenter::setPasteboardString(const std::string& text) { pasteboard_ = text; }

std::optional<std::string> LMApplicationPresenter::pasteboardString() { return pasteboard_; }

void LMApplicationPresenter::setIdleTimerDisabled(bool disabled) {
    ui::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

bool LMApplicationPresenter::openURL(const std::string& url) {
    if (ui::Application::sharedApplication().openURL(url)) return true;
    LMShellEvents::post("not opened here: " + foundation::redactUrl(url));
    return false;
}
