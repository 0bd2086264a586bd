/*
 * Looks the shell up afresh on each call instead of caching it, and builds the platform list anew,
 * so callers may change their copy freely.
 */
#include "screenbase/LMApplicationShell.h"

#include "platform/kits/ShareKit.h"
#include "platform/ui/Application.h"

LMApplicationShell* LMApplicationShell::shared() {
    return dynamic_cast<LMApplicationShell*>(ui::Application::sharedApplication().delegate());
}

std::vector<std::string> LMApplicationShell::uMShareArray() {
    return {kits::ShareKit::kChirplet, kits::ShareKit::kTencentWeibo,  kits::ShareKit::kQzone,
            kits::ShareKit::kRenren,   kits::ShareKit::kWechatSession, kits::ShareKit::kWechatTimeline};
}
