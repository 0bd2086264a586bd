/*
 * Lets the base hall screen load first, then sets the title of the settings screen.
 */
#include "account/LMSettingsViewController.h"

LMSettingsViewController::LMSettingsViewController() = default;

LMSettingsViewController::~LMSettingsViewController() = default;

void LMSettingsViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("我的设置");
}
