#include "hall/LMMainViewController.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "app/LMShellEvents.h"
#include "app/LMViewUitily.h"
#include "hall/LMHallRoomEntry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"

LMMainViewController::LMMainViewController() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(observers_, "alertLogin", nullptr, [this](const foundation::Notification&) { alertLogin(); });
    center.addObserver(observers_, "updateNavTitleView", nullptr,
                       [this](const foundation::Notification&) { updateNavTitleView(); });
}

LMMainViewController::~LMMainViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(observers_);
}

void LMMainViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setShouldShowRoomBanner(true);
    updateNavTitleView();
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 120, 320, 30));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystem(18));
    label->setTextColor(ui::Color::rgb255(74, 68, 65));
    label->setText("热门主播");
    view().addSubview(label);
}

void LMMainViewController::alertLogin() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (user && user->isGuest() && !foundation::UserDefaults::standard().boolForKey("isLogin"))
        LMViewUitily::defaultUitily().tipUserLoginAlert();
}

void LMMainViewController::updateNavTitleView() { setTitle("首页"); }

void LMMainViewController::OnLoginRoomSucc() { LMHallRoomEntry::OnLoginRoomSucc(*this); }

void LMMainViewController::OnLoginRoomFailed(int code, const std::optional<std::string>& error) {
    LMHallRoomEntry::OnLoginRoomFailed(*this, code, error);
}
