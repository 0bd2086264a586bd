/*
 * Puts free functions in front of the shared account, room, purchase and image managers, so
 * callers can use them without naming those classes. Calls are forwarded to the manager fetched at
 * that moment, and results come back unchanged. The only state kept here is the gain callback.
 */
#include "app/LMManagerSeam.h"

#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/foundation/Log.h"

#include <utility>

namespace LMManagerSeam {

namespace {
// Fetched on each call instead of kept in a variable, so loading this code does not touch a
// manager.
LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }
std::function<void(float)> gainControl_;
}  // namespace

bool isLogin() { return account().isLogin(); }
bool isGuest() { return account().isGuest(); }
int loginWithSaveUser() { return account().loginWithSaveUser(); }
int loginWithUserName(const std::string& name, const std::string& password) {
    return account().loginWithUserName(name, password);
}
LMOMGWebClientDelegate* accountDelegate() { return account().delegate(); }
// Replaces the current delegate; a caller that wants to put it back must read accountDelegate
// first.
void setAccountDelegate(LMOMGWebClientDelegate* delegate) { account().setDelegate(delegate); }
void GetUserValue() { account().GetUserValue(); }

bool isSuc() { return room().isSuc(); }
bool loginRoom(const std::shared_ptr<LMRoomItem>& item) { return room().loginRoom(item); }
void LogOutRoom() { room().LogOutRoom(); }
LMRoomWebClientDelegate* roomDelegate() { return room().delegate(); }
void setRoomDelegate(LMRoomWebClientDelegate* delegate) { room().setDelegate(delegate); }
void enterRoomWithPassword(const std::string& password) { room().enterRoomWithPassword(password); }

void openPlayer() {}
void closePlayer() {}
void mediaApplicationDidEnterBackground() {}
void mediaApplicationWillEnterForeground() {}
void closeVideoMicOfIndex(int) {}
void setGain(float gain) {
    // Without an installed control the value is dropped, not saved for a control set later.
    if (gainControl_) gainControl_(gain);
}
void setGainControl(std::function<void(float)> control) { gainControl_ = std::move(control); }

void restoreTransactionObserver() { LMInAppPurchaseManager::defaultManager().restoreTransactionObserver(); }

void getDefautImageData() { LMOtherWebClientManager::defaultWebClient().getDefautImageData(); }

// The result is the client's own answer, so a caller can tell whether the URL was taken.
bool qqHandleOpenURL(const std::string& url) { return account().tencentOAuth().handleOpenURL(url); }
bool facebookHandleOpenURL(const std::string& url, const std::string& sourceApplication) {
    // The callback only writes a log line; it reports nothing to the caller.
    return account().facebook().handleOpenURL(url, sourceApplication,
                                              [](const std::string&) { LUMORA_LOG("授权成功"); });
}
bool chirpletHandleOpenURL(const std::string& url) { return account().nimbrachirplet().handleOpenURL(url); }
void facebookHandleDidBecomeActive() { account().facebook().handleDidBecomeActive(); }
void facebookCloseActiveSession() { account().facebook().close(); }

}  // namespace LMManagerSeam
