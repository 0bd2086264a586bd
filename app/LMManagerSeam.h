// What the shell asks of the account, room, media, purchase and other managers and of the
// outside-account kits, in one place. Main thread.
#pragma once

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LMRoomItem;

namespace LMManagerSeam {

// Account manager.
bool isLogin();
bool isGuest();
int loginWithSaveUser();
int loginWithUserName(const std::string& name, const std::string& password);
LMOMGWebClientDelegate* accountDelegate();
void setAccountDelegate(LMOMGWebClientDelegate* delegate);
void GetUserValue();

// Room manager.
bool isSuc();
bool loginRoom(const std::shared_ptr<LMRoomItem>& room);
void LogOutRoom();
LMRoomWebClientDelegate* roomDelegate();
void setRoomDelegate(LMRoomWebClientDelegate* delegate);
void enterRoomWithPassword(const std::string& password);

// Media manager.
void openPlayer();
void closePlayer();
void mediaApplicationDidEnterBackground();
void mediaApplicationWillEnterForeground();
void closeVideoMicOfIndex(int index);
// The room's playback gain (1.0 full, 0.1 while the user dictates), handed to the gain
// control the media manager installed; nothing while none is.
void setGain(float gain);
void setGainControl(std::function<void(float)> control);

// Purchase manager.
void restoreTransactionObserver();

// Other services.
void getDefautImageData();

// Outside-account kits: opened URLs, and the Facebook session's activation and close.
bool qqHandleOpenURL(const std::string& url);
bool facebookHandleOpenURL(const std::string& url, const std::string& sourceApplication);
bool chirpletHandleOpenURL(const std::string& url);
void facebookHandleDidBecomeActive();
void facebookCloseActiveSession();

}  // namespace LMManagerSeam
