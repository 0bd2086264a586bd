#include "app/LMManagerSeam.h"

#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace LMManagerSeam {

namespace {
LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }

std::atomic<LMMediaWebclientMangerDelegate*> mediaDelegate_{nullptr};
std::mutex sinkLock;
MediaCallSink mediaCallSink;

void tellSink(const char* call, int index) {
    MediaCallSink sink;
    {
        std::lock_guard<std::mutex> hold(sinkLock);
        sink = mediaCallSink;
    }
    if (sink) sink(std::string(call) + " " + std::to_string(index));
}

std::function<void(float)> gainControl_;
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
bool loginRoom(const std::shared_ptr<LMRoomItem>& item) { return room().loginRoom(item); }
void LogOutRoom() { room().LogOutRoom(); }
LMRoomWebClientDelegate* roomDelegate() { return room().delegate(); }
void setRoomDelegate(LMRoomWebClientDelegate* delegate) { room().setDelegate(delegate); }
void enterRoomWithPassword(const std::string& password) { room().enterRoomWithPassword(password); }

void openPlayer() {}
void closePlayer() {}
void mediaApplicationDidEnterBackground() {}
void mediaApplicationWillEnterForeground() {}
void openVideoMicOfIndex(int index) { tellSink("openVideo", index); }
void closeVideoMicOfIndex(int index) { tellSink("closeVideo", index); }
void openAudioMicOfIndex(int index) { tellSink("openAudio", index); }
LMMediaWebclientMangerDelegate* mediaDelegate() { return mediaDelegate_.load(); }

namespace {
// Frame calls in progress per delegate generation: a new delegate waits until no call
// that started under an earlier one is still running, so a screen that leaves never
// hears a frame afterwards. A steady stream of new calls cannot hold it back.
std::mutex frameCallsLock;
std::condition_variable frameCallsDone;
uint64_t delegateGeneration = 0;
std::map<uint64_t, int> frameCallsRunning;
thread_local int frameCallDepth = 0;
}  // namespace

void setMediaDelegate(LMMediaWebclientMangerDelegate* delegate) {
    std::unique_lock<std::mutex> hold(frameCallsLock);
    mediaDelegate_.store(delegate);
    const uint64_t generation = ++delegateGeneration;
    // From inside a frame call the call itself would be waited for.
    if (frameCallDepth > 0) return;
    frameCallsDone.wait(hold, [generation] {
        return frameCallsRunning.empty() || frameCallsRunning.begin()->first >= generation;
    });
}

void playMicVideo(const char* pixels, int width, int height, int micIndex) {
    LMMediaWebclientMangerDelegate* delegate = nullptr;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(frameCallsLock);
        delegate = mediaDelegate_.load();
        if (!delegate) return;
        generation = delegateGeneration;
        ++frameCallsRunning[generation];
    }
    ++frameCallDepth;
    try {
        delegate->playMicVideo(pixels, width, height, micIndex);
    } catch (...) {
        LUMORA_LOG("a frame call failed");
    }
    --frameCallDepth;
    std::lock_guard<std::mutex> hold(frameCallsLock);
    if (--frameCallsRunning[generation] == 0) frameCallsRunning.erase(generation);
    frameCallsDone.notify_all();
}
MediaCallSink setMediaCallSink(MediaCallSink sink) {
    std::lock_guard<std::mutex> hold(sinkLock);
    std::swap(sink, mediaCallSink);
    return sink;
}
void setGain(float gain) {
    if (gainControl_) gainControl_(gain);
}
void setGainControl(std::function<void(float)> control) { gainControl_ = std::move(control); }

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
