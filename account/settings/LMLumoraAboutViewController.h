// "关于我们": the product logo, the running version and the maker's notice; and two pages
// of the same family that no screen shows: the new-features page and an empty
// version-update page. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"

class LMLumoraAboutViewController : public LMHallBaseViewController {
public:
    static constexpr int kFirstTipTag = 70001;

    LMLumoraAboutViewController();
    ~LMLumoraAboutViewController() override;

    void viewDidLoad() override;
    void newFunctionAction();
    // Removes the view tagged 70001 from the view of the tab container holding this screen
    // (none in this program).
    void removeFirstTipView();
};

class LMNewFunctionViewController : public LMHallBaseViewController {
public:
    static constexpr int kFirstTipTag = 70001;

    LMNewFunctionViewController();
    ~LMNewFunctionViewController() override;

    void viewDidLoad() override;
    // Removes the subview tagged 70001 of this page's own view.
    void removeFirstTipView();
};

class LMVersionUpdateViewController : public LMHallBaseViewController {
public:
    LMVersionUpdateViewController();
    ~LMVersionUpdateViewController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
};
