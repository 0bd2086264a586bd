#include "hall/LMTopViewController.h"

#include "hall/LMHallRoomEntry.h"

LMTopViewController::LMTopViewController() {}

LMTopViewController::~LMTopViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

void LMTopViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();

    setTitle("排行榜");
}

void LMTopViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMTopViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}
