#include "hall/LMSquareViewController.h"

#include "hall/LMHallRoomEntry.h"

LMSquareViewController::LMSquareViewController() {}

LMSquareViewController::~LMSquareViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

void LMSquareViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setShouldShowRoomBanner(true);
    setTitle("广场");
}

void LMSquareViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMSquareViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}
