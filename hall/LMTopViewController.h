// The rankings of rich users and gift senders. The shell makes it, sets its flags and makes it
// the root of a new navigation stack; it answers the room entry it starts. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

#include <memory>

class LMTopViewController : public LMHallBaseViewController {
public:
    LMTopViewController();
    ~LMTopViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

private:
    foundation::OwnerToken observers_;
};
