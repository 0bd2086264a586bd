#include "hall/LMHallRoomEntry.h"

#include "app/LMBaseViewController.h"
#include "app/LMShellEvents.h"
#include "app/LMViewUitily.h"
#include "platform/foundation/Localization.h"

namespace LMHallRoomEntry {

void OnLoginRoomSucc(LMBaseViewController& screen) {
    screen.removeFullLoadView();
    LMShellEvents::post("room entered");
    LMViewUitily::defaultUitily().enterRoomHomeView();
}

void OnLoginRoomFailed(LMBaseViewController& screen, int code, const std::optional<std::string>& error) {
    if (code == 1001)
        LMViewUitily::defaultUitily().noNetWorkTip();
    else if (error && !error->empty())
        screen.addTipView(*error);
    else
        screen.addTipView(foundation::Localization::shared().localizedString("ERROR_CBY_UNKNOW_ERROR",
                                                                             "未知错误，请您重新尝试连接！"));
    screen.removeFullLoadView();
    LMShellEvents::post("room entry failed " + std::to_string(code));
}

}  // namespace LMHallRoomEntry
