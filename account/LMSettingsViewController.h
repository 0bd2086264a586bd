// The settings screen. The shell makes it with init, sets the base flags and shows it. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMSettingsViewController : public LMHallBaseViewController {
public:
    LMSettingsViewController();
    ~LMSettingsViewController() override;

    void viewDidLoad() override;
};
