// What the service layer asks of the user interface, on the UI stand-in: alerts as alert
// views with their tag and button handler, the pasteboard, the idle-timer switch of the
// application, and URLs to open (an address the platform cannot open gets one console
// line). The application delegate installs it at launch. Main thread.
#pragma once

#include "platform/kits/ApplicationPresenter.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMApplicationPresenter : public kits::ApplicationPresenter, public ui::AlertViewDelegate {
public:
    LMApplicationPresenter();
    ~LMApplicationPresenter() override;

    void showAlert(kits::PresentedAlert alert) override;
    void setPasteboardString(const std::string& text) override;
    std::optional<std::string> pasteboardString() override;
    void setIdleTimerDisabled(bool disabled) override;
    bool openURL(const std::string& url) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

private:
    struct Shown {
        std::weak_ptr<ui::AlertView> view;
        std::function<void(int)> onButton;
    };
    std::vector<Shown> shown_;
    std::optional<std::string> pasteboard_;
};
