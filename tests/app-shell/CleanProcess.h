// The platform, managers and kits back to a new process's state.
#pragma once

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "app/LMAppDelegate.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/ImageScaler.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/Store.h"
#include "platform/kits/WeChat.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace shell_test {

inline void cleanProcess() {
    ui::Application::sharedApplication().reset();
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().configure(480, 1);
    LMWebClientManager::defaultWebClient();
    LMManagerReset::resetAll();
    // A new process has no services installed until its launch installs them.
    LMServices::install(nullptr);
    kits::Analytics::shared().reset();
    kits::ShareKit::shared().reset();
    kits::WeChat::shared().reset();
    LMAppDelegate::setAudioInterrupted(false);
    kits::ApplicationPresenter::install(nullptr);
    kits::PaymentQueue::defaultQueue().setPaymentSheetPresenter(nullptr);
    kits::ImageScaler::install(nullptr);
}

}  // namespace shell_test
