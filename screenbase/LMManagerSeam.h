// What the shell asks of the account, room, media, purchase and other managers and of the
// outside-account kits, in one place. Main thread.
#pragma once

#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LMHotUserItem;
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
// A room lost while the user was in it is being logged in again.
bool isReconnecting();
// A room session is open, or kept while it reconnects: the screens can take the user back
// into it (the room screen, the hall's playing button and banner).
bool roomSessionKept();
bool loginRoom(const std::shared_ptr<LMRoomItem>& room);
void LogOutRoom();
LMRoomWebClientDelegate* roomDelegate();
void setRoomDelegate(LMRoomWebClientDelegate* delegate);
void enterRoomWithPassword(const std::string& password);
// How the next room login is recorded: YES a room (recent rooms), NO the current anchor
// (recent anchors).
bool isLoginRoom();
void setIsLoginRoom(bool loginRoom);
std::shared_ptr<LMHotUserItem> currentHotUserItem();
void setCurrentHotUserItem(std::shared_ptr<LMHotUserItem> anchor);

// Media manager.
void openPlayer();
void closePlayer();
void mediaApplicationDidEnterBackground();
void mediaApplicationWillEnterForeground();
void openVideoMicOfIndex(int index);
void closeVideoMicOfIndex(int index);
void openAudioMicOfIndex(int index);
LMMediaWebclientMangerDelegate* mediaDelegate();
// Waits for frame calls that started under the delegate it replaces.
void setMediaDelegate(LMMediaWebclientMangerDelegate* delegate);
// A decoded frame for the delegate (any thread), as the media manager hands it on.
void playMicVideo(const char* pixels, int width, int height, int micIndex);
// Tests: hears each microphone switch the screens ask of the media manager, as
// "openVideo 2", "closeVideo 1" or "openAudio 3"; returns the sink it replaces.
using MediaCallSink = std::function<void(const std::string&)>;
MediaCallSink setMediaCallSink(MediaCallSink sink);
// The room's playback gain (1.0 full, 0.1 while the user dictates), handed to the gain
// control: the media manager's player unless another was set (null sets it back).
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
