#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "app/LMImageCategory.h"
#include "app/LMNavigationController.h"
#include "app/LMShellEvents.h"
#include "app/LMViewUitily.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

LMNewMediaViewController::LMNewMediaViewController() : LMRoomBaseViewController(Creation::InitWithNibName) {}

LMNewMediaViewController::~LMNewMediaViewController() = default;

void LMNewMediaViewController::loadView() {
    const double height = ui::Screen::mainScreen().bounds().height();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    root->setBackgroundColor(ui::Color::blackColor());
    // Where the microphones' video and the room's panes go.
    auto video = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 240));
    video->setBackgroundColor(ui::Color::rgb255(38, 40, 56));
    root->addSubview(video);
    auto panes = std::make_shared<ui::View>(ui::Rect(0, 260, 320, height - 260));
    panes->setBackgroundColor(ui::Color::rgb255(244, 242, 248));
    root->addSubview(panes);
    auto top = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 44));
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 8, 50, 25));
    back->setImage(LMImageCategory::imageWithName("buttonBack"));
    back->setAccessibilityLabel("back");
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    back->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock())) me->dismissView();
        },
        ui::kControlEventTouchUpInside);
    top->addSubview(back);
    roomTitle_ = std::make_shared<ui::Label>(ui::Rect(50, 8, 230, 25));
    roomTitle_->setTextColor(ui::Color::whiteColor());
    roomTitle_->setFont(ui::Font::system(14));
    top->addSubview(roomTitle_);
    root->addSubview(top);
    setView(root);
}

void LMNewMediaViewController::updateTitle() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    auto room = user ? user->currentRoomItem() : nullptr;
    if (room && roomTitle_) roomTitle_->setText(room->name().value_or("") + " (" + std::to_string(room->ID()) + ")");
}

void LMNewMediaViewController::viewWillAppear(bool animated) {
    LMRoomBaseViewController::viewWillAppear(animated);
    updateTitle();
    auto& app = ui::Application::sharedApplication();
    app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
    app.setStatusBarHidden(true);
    if (auto* nav = lmNavigationController()) nav->hideNavigationBar(false);
}

void LMNewMediaViewController::viewWillDisappear(bool animated) {
    LMRoomBaseViewController::viewWillDisappear(animated);
    auto& app = ui::Application::sharedApplication();
    app.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
    app.setStatusBarHidden(false);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->showNavigationbar(true);
}

void LMNewMediaViewController::OnLoginRoomSucc() {
    removeFullLoadView();
    updateTitle();
}

void LMNewMediaViewController::OnLoginRoomFailed(int, const std::optional<std::string>& error) {
    removeFullLoadView();
    addTipView(error ? *error
                     : foundation::Localization::shared().localizedString("ERROR_CBY_UNKNOW_ERROR",
                                                                          "未知错误，请您重新尝试连接！"));
    LMManagerSeam::LogOutRoom();
    LMViewUitily::defaultUitily().popToHallViewController(true);
}

void LMNewMediaViewController::dismissView() {
    if (auto* nav = lmNavigationController()) nav->popViewControllerAnimated(true);
    LMShellEvents::post("room screen left");
}
