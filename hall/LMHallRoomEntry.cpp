/*
 * Starts room logins for a picked anchor or room and handles the answers to them. Both entry
 * functions first write the visit state into LMManagerSeam, then hand a room and a microphone
 * index to the shared LMViewUitily. The success and failure handlers ask endRoomEntry whether the
 * answer belongs to an entry begun on this screen, and otherwise tell a hall screen that its kept
 * room changed. The automatic login's answer takes a separate path that ends at the login screen
 * unless the switch returns early.
 */
#include "hall/LMHallRoomEntry.h"

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"

namespace LMHallRoomEntry {

bool enterAnchorRoom(LMBaseViewController& screen, const std::shared_ptr<LMHotUserItem>& anchor) {
    if (!anchor) return false;
    if (anchor->hallid == 0) {
        screen.addTipView(LMLocalizedString("SEARCH_ANCHORS_LOGIN_ERROR", "当前主播不在线"));
        return false;
    }
    // Both values are written before the login call, so code running during the login already
    // finds this anchor and this kind of visit.
    LMManagerSeam::setCurrentHotUserItem(anchor);
    LMManagerSeam::setIsLoginRoom(false);
    auto room = std::make_shared<LMRoomItem>(anchor->hallid, anchor->name);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(room, &screen, anchor->curmic);
    return true;
}

void enterRoom(LMBaseViewController& screen, const std::shared_ptr<LMRoomItem>& room, int micIndex) {
    // The current hot user item stays as it was; the flag alone tells this visit from an anchor's.
    LMManagerSeam::setIsLoginRoom(true);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(room, &screen, micIndex);
}

void OnLoginRoomSucc(LMBaseViewController& screen) {
    screen.removeFullLoadView();
    // The held room logged in again (after an account login or a lost connection) is not
    // an entry of this screen: the user stays where he is, with the room's button back.
    if (!LMViewUitily::defaultUitily().endRoomEntry(screen)) {
        if (auto* hall = dynamic_cast<LMHallBaseViewController*>(&screen)) hall->roomSessionChanged();
        return;
    }
    LMShellEvents::post("room entered");
    LMViewUitily::defaultUitily().enterRoomHomeView();
}

void OnLoginRoomFailed(LMBaseViewController& screen, int code, const std::optional<std::string>& error) {
    // A kept room the server refused to take back: its button and banner go.
    if (!LMViewUitily::defaultUitily().endRoomEntry(screen))
        if (auto* hall = dynamic_cast<LMHallBaseViewController*>(&screen)) hall->roomSessionChanged();
    // The tip follows for a refused kept room as well as for a failed entry. An error that is
    // present but empty counts as no reason.
    if (code == 1001)
        LMViewUitily::defaultUitily().noNetWorkTip();
    else if (error && !error->empty())
        screen.addTipView(*error);
    else
        screen.addTipView(LMLocalizedString("ERROR_CBY_UNKNOW_ERROR", "未知错误，请您重新尝试连接！"));
    screen.removeFullLoadView();
    LMShellEvents::post("room entry failed " + std::to_string(code));
}

void OnAutoLoginAnswer(LMBaseViewController& screen, int code, const std::optional<std::string>& failReason) {
    switch (code) {
    case 1: return;
    case 2: screen.addTipView(LMLocalizedString("ERROR_LogInUser_Password_error", "您的用户名或密码输入错误，请重试！")); break;
    case 5: screen.addTipView(failReason.value_or("")); break;
    case 1000:
        // Returning instead of breaking keeps the guest away from both the tip and the login
        // screen below.
        if (LMManagerSeam::isGuest()) {
            LMViewUitily::defaultUitily().loginWithSaveUser();
            return;
        }
        screen.addTipView(LMLocalizedString("ERROR_LogInUser_LogOut_Time", "登录超时，请您重新尝试！"));
        break;
    default: screen.addTipView(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！")); break;
    }
    LMViewUitily::defaultUitily().enterLoginViewWithType(0);
}

}  // namespace LMHallRoomEntry
