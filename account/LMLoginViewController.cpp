/*
 * Titles the login screen and, when it sits in a navigation controller, adds the finish item; the
 * type is stored but changes nothing here.
 */
#include "account/LMLoginViewController.h"

#include "app/LMNavigationController.h"

LMLoginViewController::LMLoginViewController(int type) : type_(type) {}

LMLoginViewController::~LMLoginViewController() = default;

void LMLoginViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("登录");
    if (auto* nav = lmNavigationController()) nav->setUpFinishItem("登录");
}
