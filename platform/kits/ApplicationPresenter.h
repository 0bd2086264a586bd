// What the service layer needs of the application's user interface without reaching the
// UI toolkit: alerts, the pasteboard, the idle-timer switch, the device's model name and
// opening an URL. The application shell
// installs a presenter on the toolkit at launch; until then (and in tests) a
// RecordingPresenter keeps what it was asked. Main thread.
//
//   kits::ApplicationPresenter::current()->showAlert({.title = "", .message = text,
//       .buttonTitles = {"确定"}, .tag = 1001, .onButton = [](int index) { ... }});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kits {

struct PresentedAlert {
    std::string title;
    std::string message;
    // Cancel button first, when there is one.
    std::vector<std::string> buttonTitles;
    int tag = 0;
    // The index of the tapped button.
    std::function<void(int buttonIndex)> onButton;
};

class ApplicationPresenter {
public:
    virtual ~ApplicationPresenter() = default;

    virtual void showAlert(PresentedAlert alert) = 0;
    virtual void setPasteboardString(const std::string& text) = 0;
    virtual std::optional<std::string> pasteboardString() = 0;
    // Keeps the screen awake while true.
    virtual void setIdleTimerDisabled(bool disabled) = 0;
    // The device's model name as the toolkit gives it (the feedback service hears it).
    virtual std::string deviceModel() { return "phone"; }
    // Hands an URL to the platform; true when something took it.
    virtual bool openURL(const std::string& url) = 0;

    // The installed presenter, or the process's recording one; never null.
    static std::shared_ptr<ApplicationPresenter> current();
    // Null goes back to the recording one.
    static void install(std::shared_ptr<ApplicationPresenter> presenter);
};

class RecordingPresenter : public ApplicationPresenter {
public:
    void showAlert(PresentedAlert alert) override;
    void setPasteboardString(const std::string& text) override;
    std::optional<std::string> pasteboardString() override;
    void setIdleTimerDisabled(bool disabled) override;
    // Keeps the URL; true.
    bool openURL(const std::string& url) override;

    const std::vector<PresentedAlert>& alerts() const { return alerts_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    // Taps a button of a shown alert (as a user would); false when there is no such one.
    bool tapButton(size_t alertIndex, int buttonIndex);
    void clear();

private:
    std::vector<PresentedAlert> alerts_;
    std::vector<std::string> openedURLs_;
    std::optional<std::string> pasteboard_;
    bool idleTimerDisabled_ = false;
};

}  // namespace kits
