// The square with the search of rooms and anchors. The shell makes it, sets its flags and makes it
// the root of a new navigation stack; it answers the room entry it starts. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

#include <memory>

class LMSquareViewController : public LMHallBaseViewController {
public:
    LMSquareViewController();
    ~LMSquareViewController() override;

    void viewDidLoad() override;
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& error) override;

private:
    foundation::OwnerToken observers_;
};
