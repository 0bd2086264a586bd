// The login screen: made with a login type (0 normal, 1 adding an account) and shown as
// the root of a new navigation stack presented modally. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMLoginViewController : public LMHallBaseViewController {
public:
    explicit LMLoginViewController(int type);
    ~LMLoginViewController() override;

    void viewDidLoad() override;
    int type() const { return type_; }

private:
    int type_;
};
