#include "hall/LMMainDetailViewController.h"

#include "hall/LMHallRoomEntry.h"

LMMainDetailViewController::LMMainDetailViewController() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        observers_, "updateNavTitleView", nullptr, [this](const foundation::Notification&) { updateNavTitleView(); });
}

LMMainDetailViewController::~LMMainDetailViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

void LMMainDetailViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setShouldShowRoomBanner(true);
    updateNavTitleView();
}

void LMMainDetailViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMMainDetailViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}

void LMMainDetailViewController::updateNavTitleView() {
    setTitle(hotUserThemeItem_ && hotUserThemeItem_->hotUserThemeName ? *hotUserThemeItem_->hotUserThemeName : "主播");
}
