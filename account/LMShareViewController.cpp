/*
 * Picks the title at load from the share type: 2 gives Twitter, other values, the default 0
 * included, give Facebook.
 */
#include "account/LMShareViewController.h"

LMShareViewController::LMShareViewController() = default;

LMShareViewController::~LMShareViewController() = default;

void LMShareViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(shareType_ == 2 ? "Twitter" : "Facebook");
}
