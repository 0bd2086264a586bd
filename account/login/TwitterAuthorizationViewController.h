// The Twitter client's authorisation screen: shown modally in its own navigation stack, it
// asks Twitter's authorisation page at once and closes with the answer; the token it
// brings goes into the account manager's token store. The completion hears once whether
// the application is now authorised (also when the user cancels: no). Main thread.
//
//   TwitterAuthorizationViewController::showFrom(*this, [](bool success) { ... });
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>

class TwitterAuthorizationViewController : public LMHallBaseViewController {
public:
    using Completion = std::function<void(bool success)>;

    static constexpr const char* kTitle = "Twitter";
    static constexpr const char* kWaitingText = "正在连接 Twitter 授权页面…";
    static constexpr const char* kCancelTitle = "取消";

    explicit TwitterAuthorizationViewController(Completion completion);
    ~TwitterAuthorizationViewController() override;

    // Presents the screen over `from` (animated); false when it could not be shown (the
    // completion then hears no at once).
    static bool showFrom(ui::ViewController& from, Completion completion);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The user gives up: closes with no.
    void cancel();
    bool isAsking() const { return asking_; }

private:
    void finish(bool success);

    Completion completion_;
    std::shared_ptr<ui::Label> waitingLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    bool asked_ = false;
    bool asking_ = false;
    bool finished_ = false;
    // Answers for a screen that is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
