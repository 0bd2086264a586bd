// The recommended applications list. The shell makes it with init, sets the base flags and shows it. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMRecommentAppListViewController : public LMHallBaseViewController {
public:
    LMRecommentAppListViewController();
    ~LMRecommentAppListViewController() override;

    void viewDidLoad() override;
};
