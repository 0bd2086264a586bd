/*
 * Forwards the screens' calls to the shared account, room, media, purchase and other managers,
 * looking the manager up on each call, so no manager or delegate is held here. The outside-account
 * kits are reached through the account manager. The state kept is the gain control and the sink
 * that hears microphone switches. A lock guards the sink but not the gain control, so setGain and
 * setGainControl must stay on one thread.
 */
#include "screenbase/LMManagerSeam.h"

#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <utility>

namespace LMManagerSeam {

namespace {
LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }
LMMediaWebclientManger& media() { return LMMediaWebclientManger::defaultWebClient(); }
void mediaGain(float gain) { media().setGain(gain); }
// Holds the function and not the manager, so static initialization does not reach the media
// manager.
std::function<void(float)> gainControl_ = mediaGain;

std::mutex sinkLock;
MediaCallSink mediaCallSink;

// Copies the sink under the lock and calls it after the lock is released. A sink may therefore
// call setMediaCallSink itself without locking the mutex twice, and the copy stays alive if the
// sink is replaced meanwhile.
void tellSink(const char* call, int index) {
    MediaCallSink sink;
    {
        std::lock_guard<std::mutex> hold(sinkLock);
        sink = mediaCallSink;
    }
    if (sink) sink(std::string(call) + " " + std::to_string(index));
}
}  // namespace

bool isLogin() { return account().isLogin(); }
bool isGuest() { return account().isGuest(); }
int loginWithSaveUser() { return account().loginWithSaveUser(); }
int loginWithUserName(const std::string& name, const std::string& password) {
    return account().loginWithUserName(name, password);
}
LMOMGWebClientDelegate* accountDelegate() { return account().delegate(); }
void setAccountDelegate(LMOMGWebClientDelegate* delegate) { account().setDelegate(delegate); }
void GetUserValue() { account().GetUserValue(); }

bool isSuc() { return room().isSuc(); }
bool isReconnecting() { return room().isReconnecting(); }
bool roomSessionKept() { return isSuc() || isReconnecting(); }
bool loginRoom(const std::shared_ptr<LMRoomItem>& item) { return room().loginRoom(item); }
void LogOutRoom() { room().LogOutRoom(); }
LMRoomWebClientDelegate* roomDelegate() { return room().delegate(); }
void setRoomDelegate(LMRoomWebClientDelegate* delegate) { room().setDelegate(delegate); }
void enterRoomWithPassword(const std::string& password) { room().enterRoomWithPassword(password); }
bool isLoginRoom() { return room().isLoginRoom(); }
void setIsLoginRoom(bool loginRoom) { room().setIsLoginRoom(loginRoom); }
std::shared_ptr<LMHotUserItem> currentHotUserItem() { return room().currentHotUserItem(); }
void setCurrentHotUserItem(std::shared_ptr<LMHotUserItem> anchor) { room().setCurrentHotUserItem(std::move(anchor)); }

void openPlayer() { media().openPlayer(); }
void closePlayer() { media().closePlayer(); }
void mediaApplicationDidEnterBackground() { media().applicationDidEnterBackground(); }
void mediaApplicationWillEnterForeground() { media().applicationWillEnterForeground(); }
void openVideoMicOfIndex(int index) {
    // The sink is told first, so it hears the request whatever the media manager then does with
    // it.
    tellSink("openVideo", index);
    media().openVideoMicOfIndex(index);
}
void closeVideoMicOfIndex(int index) {
    tellSink("closeVideo", index);
    media().closeVideoMicOfIndex(index);
}
void openAudioMicOfIndex(int index) {
    tellSink("openAudio", index);
    media().openAudioMicOfIndex(index);
}
LMMediaWebclientMangerDelegate* mediaDelegate() { return media().delegate(); }
void setMediaDelegate(LMMediaWebclientMangerDelegate* delegate) { media().setDelegate(delegate); }
// Frames with a zero or negative side are dropped. The length handed on counts three bytes a
// pixel, so 320 by 240 gives 230400; the product has to fit an int.
void playMicVideo(const char* pixels, int width, int height, int micIndex) {
    if (width <= 0 || height <= 0) return;
    media().playMicVideo(pixels, width * height * 3, micIndex, width, height);
}
MediaCallSink setMediaCallSink(MediaCallSink sink) {
    std::lock_guard<std::mutex> hold(sinkLock);
    // After the swap the parameter holds the previous sink, which the caller can set back later.
    // An empty sink turns the reports off.
    std::swap(sink, mediaCallSink);
    return sink;
}
void setGain(float gain) { gainControl_(gain); }
void setGainControl(std::function<void(float)> control) {
    // An empty function becomes mediaGain, so setGain can call the control without a check.
    gainControl_ = control ? std::move(control) : std::function<void(float)>(mediaGain);
}

void restoreTransactionObserver() { LMInAppPurchaseManager::defaultManager().restoreTransactionObserver(); }

void getDefautImageData() { LMOtherWebClientManager::defaultWebClient().getDefautImageData(); }

bool qqHandleOpenURL(const std::string& url) { return account().tencentOAuth().handleOpenURL(url); }
bool facebookHandleOpenURL(const std::string& url, const std::string& sourceApplication) {
    return account().facebook().handleOpenURL(url, sourceApplication,
                                              [](const std::string&) { LUMORA_LOG("授权成功"); });
}
bool chirpletHandleOpenURL(const std::string& url) { return account().nimbrachirplet().handleOpenURL(url); }
void facebookHandleDidBecomeActive() { account().facebook().handleDidBecomeActive(); }
void facebookCloseActiveSession() { account().facebook().close(); }

}  // namespace LMManagerSeam
