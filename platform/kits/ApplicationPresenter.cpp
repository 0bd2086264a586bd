#include "platform/kits/ApplicationPresenter.h"

#include <mutex>

namespace kits {

namespace {

std::mutex& presenterMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ApplicationPresenter>& installed() {
    static std::shared_ptr<ApplicationPresenter> presenter;
    return presenter;
}

std::shared_ptr<ApplicationPresenter> recording() {
    // One instance serves the whole process, so its records remain while another presenter is
    // installed and are there again after install(nullptr).
    static const std::shared_ptr<ApplicationPresenter> presenter = std::make_shared<RecordingPresenter>();
    return presenter;
}

}  // namespace

std::shared_ptr<ApplicationPresenter> ApplicationPresenter::current() {
    std::lock_guard<std::mutex> lock(presenterMutex());
    // Returns a shared pointer by value, so a caller's presenter stays alive even if install
    // replaces it meanwhile.
    return installed() ? installed() : recording();
}

void ApplicationPresenter::install(std::shared_ptr<ApplicationPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    installed() = std::move(presenter);
}

void RecordingPresenter::showAlert(PresentedAlert alert) { alerts_.push_back(std::move(alert)); }

void RecordingPresenter::setPasteboardString(const std::string& text) { pasteboard_ = text; }

std::optional<std::string> RecordingPresenter::pasteboardString() { return pasteboard_; }

void RecordingPresenter::setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

bool RecordingPresenter::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    return true;
}

bool RecordingPresenter::tapButton(size_t alertIndex, int buttonIndex) {
    if (alertIndex >= alerts_.size() || buttonIndex < 0 ||
        static_cast<size_t>(buttonIndex) >= alerts_[alertIndex].buttonTitles.size())
        return false;
    // Copied first because the callback may show another alert or call clear(), either of which
    // can destroy the stored function while it runs. The alert stays listed after the tap, so
    // indexes don't shift and it can be tapped again.
    const std::function<void(int)> onButton = alerts_[alertIndex].onButton;
    if (onButton) onButton(buttonIndex);
    return true;
}

void RecordingPresenter::clear() {
    alerts_.clear();
    openedURLs_.clear();
    pasteboard_.reset();
    idleTimerDisabled_ = false;
}

}  // namespace kits
