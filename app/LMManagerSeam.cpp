#include "app/LMManagerSeam.h"

namespace LMManagerSeam {

namespace {
LMOMGWebClientDelegate* accountDelegate_ = nullptr;
LMRoomWebClientDelegate* roomDelegate_ = nullptr;
}  // namespace

bool isLogin() { return false; }
bool isGuest() { return false; }
int loginWithSaveUser() { return 102; }
int loginWithUserName(const std::string& name, const std::string& password) {
    return name.empty() || password.empty() ? 100 : 1001;
}
LMOMGWebClientDelegate* accountDelegate() { return accountDelegate_; }
void setAccountDelegate(LMOMGWebClientDelegate* delegate) { accountDelegate_ = delegate; }
void GetUserValue() {}

bool isSuc() { return false; }
bool loginRoom(const std::shared_ptr<LMRoomItem>&) { return false; }
void LogOutRoom() {}
LMRoomWebClientDelegate* roomDelegate() { return roomDelegate_; }
void setRoomDelegate(LMRoomWebClientDelegate* delegate) { roomDelegate_ = delegate; }
void enterRoomWithPassword(const std::string&) {}

void openPlayer() {}
void closePlayer() {}
void mediaApplicationDidEnterBackground() {}
void mediaApplicationWillEnterForeground() {}
void closeVideoMicOfIndex(int) {}

void restoreTransactionObserver() {}

void getDefautImageData() {}

bool qqHandleOpenURL(const std::string&) { return false; }
bool facebookHandleOpenURL(const std::string&, const std::string&) { return false; }
bool chirpletHandleOpenURL(const std::string&) { return false; }
void facebookHandleDidBecomeActive() {}
void facebookCloseActiveSession() {}

}  // namespace LMManagerSeam
