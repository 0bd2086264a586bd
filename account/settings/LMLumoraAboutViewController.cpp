#include "account/settings/LMLumoraAboutViewController.h"

#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMTabBarController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kLegalNotice = "Lumora 版权所有 © Lumora Studio\nCopyright © Lumora Studio. All Rights Reserved.";

void removeTagged(ui::View& parent, int tag) {
    if (ui::View* found = parent.viewWithTag(tag); found && found != &parent) found->removeFromSuperview();
}

}  // namespace

LMLumoraAboutViewController::LMLumoraAboutViewController() = default;

LMLumoraAboutViewController::~LMLumoraAboutViewController() = default;

void LMLumoraAboutViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle(LMLocalizedString("LMSettingsViewController10", "关于我们"));
    if (auto* nav = lmNavigationController()) nav->setUpBackItem(LMLocalizedString("LMSettingsViewController", "我的设置"));
    const double h = ui::Screen::mainScreen().bounds().height();
    view().setFrame(ui::Rect(0, 0, 320, h - 64));

    auto logo = std::make_shared<ui::ImageView>(ui::Rect(20, 40, 280, 75));
    logo->setImage(LMImageCategory::imageWithName("BG_login_logo"));
    logo->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(logo);
    auto plate = std::make_shared<ui::ImageView>(ui::Rect(112, 127, 84, 26));
    plate->setImage(LMImageCategory::imageWithName("BG_chat_time"));
    plate->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(plate);
    auto version = std::make_shared<ui::Label>(ui::Rect(116, 129, 80, 20));
    version->setText(LMWebClientManager::defaultWebClient().currentVersion());
    version->setFont(LMFontCategory::middleBoldFont());
    version->setTextColor(ui::Color::whiteColor());
    version->setTextAlignment(ui::TextAlignment::Center);
    version->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(version);
    auto notice = std::make_shared<ui::Label>(ui::Rect(0, h - 153, 320, 30));
    notice->setText(kLegalNotice);
    notice->setFont(LMFontCategory::minMinFont());
    notice->setTextColor(ui::Color::white(0.4));
    notice->setTextAlignment(ui::TextAlignment::Center);
    notice->setNumberOfLines(0);
    notice->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(notice);
}

void LMLumoraAboutViewController::newFunctionAction() {}

void LMLumoraAboutViewController::removeFirstTipView() {
    for (ui::ViewController* up = parentViewController(); up; up = up->parentViewController())
        if (auto* tabs = dynamic_cast<LMTabBarController*>(up)) {
            removeTagged(tabs->view(), kFirstTipTag);
            return;
        }
}

LMNewFunctionViewController::LMNewFunctionViewController() = default;

LMNewFunctionViewController::~LMNewFunctionViewController() = default;

void LMNewFunctionViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("新功能介绍");
    if (auto* nav = lmNavigationController()) nav->setUpBackItem(LMLocalizedString("LMSettingsViewController10", "关于我们"));
}

void LMNewFunctionViewController::removeFirstTipView() { removeTagged(view(), kFirstTipTag); }

LMVersionUpdateViewController::LMVersionUpdateViewController() = default;

LMVersionUpdateViewController::~LMVersionUpdateViewController() = default;

void LMVersionUpdateViewController::viewDidLoad() { LMHallBaseViewController::viewDidLoad(); }

void LMVersionUpdateViewController::viewDidUnload() { LMHallBaseViewController::viewDidUnload(); }
