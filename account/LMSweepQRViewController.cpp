/*
 * Lets the base hall screen load first, then sets the title of the QR-code screen.
 */
#include "account/LMSweepQRViewController.h"

LMSweepQRViewController::LMSweepQRViewController() = default;

LMSweepQRViewController::~LMSweepQRViewController() = default;

void LMSweepQRViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("扫描二维码");
}
