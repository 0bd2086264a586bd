// Small helpers shared by the account screens. Main thread.
#pragma once

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "screenbase/LMLocalized.h"
#include "platform/ui/Screen.h"

#include <string>

namespace LMAccountScreens {

inline double screenHeight() { return ui::Screen::mainScreen().bounds().height(); }
inline LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
inline std::string loggingInText() { return LMLocalizedString("TIP_LOG_IN_STATU", "正在登录..."); }

}  // namespace LMAccountScreens
