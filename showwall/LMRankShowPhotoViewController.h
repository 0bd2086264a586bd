// The show wall's photo ranking by roses. The shell makes it with init, sets the base flags and shows it. Main thread.
#pragma once

#include "app/LMHallBaseViewController.h"

class LMRankShowPhotoViewController : public LMHallBaseViewController {
public:
    LMRankShowPhotoViewController();
    ~LMRankShowPhotoViewController() override;

    void viewDidLoad() override;
};
