// The base class of the room screens (the live room and its full-screen video): portrait
// only, no tab bar, and the delegate of the room and account managers while shown; leaving
// the room returns to the hall. Main thread.
#pragma once

#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMManagerSeam.h"

class LMRoomBaseViewController : public LMBaseViewController, public LMOMGWebClientDelegate {
public:
    explicit LMRoomBaseViewController(Creation creation = Creation::Init);
    ~LMRoomBaseViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void logOutRoom() override;
    void OnStoreRoom(int64_t roomId, int type, bool isSuc) override {
        LMBaseViewController::OnStoreRoom(roomId, type, isSuc);
    }
};
