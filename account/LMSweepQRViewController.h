// The QR-code login screen. The shell makes it with init, sets the base flags and shows it. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMSweepQRViewController : public LMHallBaseViewController {
public:
    LMSweepQRViewController();
    ~LMSweepQRViewController() override;

    void viewDidLoad() override;
};
