/*
 * Titles the recharge screen and adds a finish item if isFinish_ is already set at load and a
 * navigation controller exists.
 */
#include "account/LMRechargeViewController.h"

#include "app/LMNavigationController.h"

LMRechargeViewController::LMRechargeViewController() = default;

LMRechargeViewController::~LMRechargeViewController() = default;

void LMRechargeViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("充值中心");
    if (isFinish_)
        if (auto* nav = lmNavigationController()) nav->setUpFinishItem("充值中心");
}
