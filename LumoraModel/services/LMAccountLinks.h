// What the account manager (LMOMGWebClientManager) asks of managers built elsewhere: the
// room manager and the web manager's anchor bookmarks. Each of
// those installs its side when it is made; until then the stand-in below does nothing and
// answers "not in a room". The account manager calls these on the main thread.
#pragma once

#include <memory>
#include <string>

class LMAccountLinks {
public:
    virtual ~LMAccountLinks() = default;

    // --- Room manager (LMRoomWebClientManager) ----------------------------------------
    virtual void createRoomObject() {}
    // Reconnects the entered room after `delay` seconds.
    virtual void reConnectionRoom1(double /*delay*/) {}
    virtual void ConnectMps() {}
    // Ends the push connection and its reconnecting: nothing logs in again as the user.
    virtual void closeConnectMPS() {}
    virtual void LogOutRoom() {}
    virtual void roomLogOut() {}
    // A room is entered and its session is open.
    virtual bool isSuc() { return false; }
    // The own user's avatar (type 0) or nickname (type 1) changed.
    virtual void modifyUserInfoWithType(int /*type*/, const std::string& /*value*/) {}
    // The own user's identity changed (for later room logins).
    virtual void setUserInfo() {}

    // --- Web manager's anchor bookmarks (LMWebClientManager) --------------------------
    virtual void getSaveAnchorsList() {}

    // The installed links (never null); install(nullptr) puts the stand-in back.
    static std::shared_ptr<LMAccountLinks> current();
    static void install(std::shared_ptr<LMAccountLinks> links);
};
