// The registration screen. When presented with isFinish set, a finish button on its navigation bar
// dismisses the presented stack. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMRegisterViewController : public LMHallBaseViewController {
public:
    LMRegisterViewController();
    ~LMRegisterViewController() override;

    void viewDidLoad() override;

    bool isFinish() const { return isFinish_; }
    void setIsFinish(bool on) { isFinish_ = on; }

private:
    bool isFinish_ = false;
};
