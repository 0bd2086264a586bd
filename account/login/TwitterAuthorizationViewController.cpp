/*
 * Shows a waiting screen while the twitter client asks for authorization, and reports the outcome
 * to one completion. showFrom presents it, the first viewDidAppear starts the request, and the
 * answer and the cancel button both end in finish. finished_ is the latch they share: whichever
 * comes first decides, and later calls change nothing.
 */
#include "account/login/TwitterAuthorizationViewController.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "screenbase/LMNavigationController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"

TwitterAuthorizationViewController::TwitterAuthorizationViewController(Completion completion)
    : completion_(std::move(completion)) {}

TwitterAuthorizationViewController::~TwitterAuthorizationViewController() {
    *alive_ = false;
    // Gone without an answer: the caller hears no.
    if (!finished_ && completion_) {
        // Posted instead of called, so the caller's code does not run inside the destructor; the
        // task holds the completion and nothing of the screen.
        Completion completion = std::move(completion_);
        foundation::RunLoop::main().post([completion] { completion(false); });
    }
}

bool TwitterAuthorizationViewController::showFrom(ui::ViewController& from, Completion completion) {
    auto screen = std::make_shared<TwitterAuthorizationViewController>(std::move(completion));
    auto navigation = std::make_shared<LMNavigationController>(screen);
    from.presentViewController(navigation, true);
    // Without a presenting controller the screen was not shown. The caller gets both
    // completion(false) and a false return; finished_ is set first so that the destructor does not
    // report again.
    if (navigation->presentingViewController() != nullptr) return true;
    screen->finished_ = true;
    if (screen->completion_) screen->completion_(false);
    return false;
}

void TwitterAuthorizationViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(kTitle);
    view().setBackgroundColor(ui::Color::whiteColor());
    waitingLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 80, 280, 40));
    waitingLabel_->setText(kWaitingText);
    waitingLabel_->setTextAlignment(ui::TextAlignment::Center);
    waitingLabel_->setFont(ui::Font::system(15));
    view().addSubview(waitingLabel_);
    cancelButton_ = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    cancelButton_->setFrame(ui::Rect(110, 140, 100, 36));
    cancelButton_->setTitle(kCancelTitle);
    cancelButton_->addTarget(this, [this](ui::Control&, const ui::Event*) { cancel(); }, ui::kControlEventTouchUpInside);
    view().addSubview(cancelButton_);
}

void TwitterAuthorizationViewController::viewDidAppear(bool animated) {
    LMHallBaseViewController::viewDidAppear(animated);
    // The screen can appear more than once; only the first time starts a request.
    if (asked_) return;
    asked_ = true;
    asking_ = true;
    std::weak_ptr<bool> alive = alive_;
    LMOMGWebClientManager::defaultWebClient().pointClientsAtService();
    LMOMGWebClientManager::defaultWebClient().twitter().authorize([this, alive](bool authorized) {
        // The answer may come after the screen is gone, so the flag is tested before any member is
        // touched.
        if (alive.expired() || !*alive.lock()) return;
        asking_ = false;
        finish(authorized);
    });
}

void TwitterAuthorizationViewController::cancel() { finish(false); }

void TwitterAuthorizationViewController::finish(bool success) {
    if (finished_) return;
    finished_ = true;
    // Moved to a local first, since the dismissal may release the screen; after it only locals are
    // used.
    Completion completion = std::move(completion_);
    dismissViewControllerAnimated(true);
    if (completion) completion(success);
}
