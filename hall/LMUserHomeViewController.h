// My home: recent and saved rooms and anchors. The shell makes it, sets its flags and makes it
// the root of a new navigation stack; it answers the room entry it starts. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

#include <memory>

class LMUserHomeViewController : public LMHallBaseViewController {
public:
    LMUserHomeViewController();
    ~LMUserHomeViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

private:
    foundation::OwnerToken observers_;
};
