/*
 * Titles the registration screen; isFinish_ is read once, at load, so setIsFinish must be called
 * before the view loads.
 */
#include "account/LMRegisterViewController.h"

#include "app/LMNavigationController.h"

LMRegisterViewController::LMRegisterViewController() = default;

LMRegisterViewController::~LMRegisterViewController() = default;

void LMRegisterViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("注册");
    if (isFinish_)
        if (auto* nav = lmNavigationController()) nav->setUpFinishItem("注册");
}
