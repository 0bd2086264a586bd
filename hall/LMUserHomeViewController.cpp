#include "hall/LMUserHomeViewController.h"

#include "hall/LMHallRoomEntry.h"

LMUserHomeViewController::LMUserHomeViewController() {}

LMUserHomeViewController::~LMUserHomeViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

void LMUserHomeViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();

    setTitle("我的主页");
}

void LMUserHomeViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMUserHomeViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}
