/*
 * Lets the base hall screen load first, then sets the title of the personal data screen.
 */
#include "account/LMChangeInfoViewController.h"

LMChangeInfoViewController::LMChangeInfoViewController() = default;

LMChangeInfoViewController::~LMChangeInfoViewController() = default;

void LMChangeInfoViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("个人资料");
}
