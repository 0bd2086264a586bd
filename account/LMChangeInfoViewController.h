// The personal data editor; pushed with isPush set. The shell makes it with init, sets the base flags and shows it.
// Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMChangeInfoViewController : public LMHallBaseViewController {
public:
    LMChangeInfoViewController();
    ~LMChangeInfoViewController() override;

    void viewDidLoad() override;
};
