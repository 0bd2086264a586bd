/*
 * Registers the screen with the room and account managers whenever it is about to appear, and
 * leaves a room by telling the manager first and then popping to the hall.
 */
#include "screenbase/LMRoomBaseViewController.h"

#include "screenbase/LMViewUitily.h"

LMRoomBaseViewController::LMRoomBaseViewController(Creation creation) : LMBaseViewController(creation) {
    setShouldShowTabBar(false);
}

LMRoomBaseViewController::~LMRoomBaseViewController() {
    // Another screen may have registered since; clearing just its own entry leaves that screen's
    // registration in place.
    if (LMManagerSeam::accountDelegate() == this) LMManagerSeam::setAccountDelegate(nullptr);
}

void LMRoomBaseViewController::viewDidLoad() { LMBaseViewController::viewDidLoad(); }

void LMRoomBaseViewController::viewWillAppear(bool animated) {
    LMBaseViewController::viewWillAppear(animated);
    LMManagerSeam::setRoomDelegate(this);
    LMManagerSeam::setAccountDelegate(this);
}

void LMRoomBaseViewController::viewDidUnload() { LMBaseViewController::viewDidUnload(); }

bool LMRoomBaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::Portrait;
}

void LMRoomBaseViewController::logOutRoom() {
    LMManagerSeam::LogOutRoom();
    LMViewUitily::defaultUitily().popToHallViewController(true);
}
