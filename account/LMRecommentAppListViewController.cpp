/*
 * Lets the base hall screen load first, then sets the title of the recommended applications
 * screen.
 */
#include "account/LMRecommentAppListViewController.h"

LMRecommentAppListViewController::LMRecommentAppListViewController() = default;

LMRecommentAppListViewController::~LMRecommentAppListViewController() = default;

void LMRecommentAppListViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("应用推荐");
}
