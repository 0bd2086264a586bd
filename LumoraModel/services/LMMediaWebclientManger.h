// The media manager: drives the audio/video engine (avengine/AvsApi.h) for the room the
// user is in. It logs the engine in to one of the room's media servers, opens and closes
// one engine channel per microphone, switches each microphone's audio and video reception
// as the screens and the user's settings ask, hands decoded frames to the visible room
// screen and decoded PCM to the OpenAL player (ALPlayer.h). It also runs the background
// logout timer and the traffic accounting of mobile-data periods.
//
//   auto& media = LMMediaWebclientManger::defaultWebClient();  // installs its room link
//   media.openPlayer();                                        // at launch
//   media.setDelegate(&roomScreen);                            // while the screen shows
//   // the room manager: setAvsInfoList(servers); createAvsMeaia();
//   // engine event 3 (login 1): every real speaker's microphone is opened
//   // roomScreen.playMicVideo(pixels, width, height, micIndex) on the playout thread
//   media.openAudioMicOfIndex(1);                              // the screen's audio switch
//
// Threads
//   - Main thread: every entry point, the login, the microphone channels, the player's
//     creation and destruction, the background timer.
//   - Engine threads: avsMediaMsgBus (events 2, 3, 6; mic operations hop to the main
//     thread), OnAvsVideoFrame (the delegate is called there) and OnAvsAudioFrame (PCM
//     into the player). The flags are atomic, the server list has its own lock, the player
//     lives in an ALPlayerSlot, and setDelegate waits for a frame call in progress (see
//     setDelegate).
//
// Other managers: the room manager reaches this one through LMRoomMediaLink, the web
// manager's carrier, media-address and room-information answers through
// LMMediaLookupListener; the manager installs both when it is made (and on reset).
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "LumoraModel/services/ALPlayer.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "avengine/AvsApi.h"
#include "avengine/rtmp/RtmpPlayer.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMAVSInfoItem;
class LMCurrentRoomItem;
class LMMicInfoItem;
class LMUserItem;

// Posted on the main thread (object nil) when the application stayed 1800 s in the
// background.
inline constexpr const char* kBackgroundNoAudioLogOutTimeNotification = "backgroundNoAudioLogOutTime";

// The visible room screen (all optional, empty by default).
class LMMediaWebclientMangerDelegate {
public:
    virtual ~LMMediaWebclientMangerDelegate() = default;
    // One RGB24 frame (rows bottom-up, width x height x 3 bytes) of a microphone, on the
    // engine's video playout thread. The pixels are valid only during the call: copy them.
    virtual void playMicVideo(const char* /*pixels*/, int /*width*/, int /*height*/, int /*micIndex*/) {}
    // Sent only by the stream player's road (main thread).
    virtual void OnMediaMessageStart(int /*micIndex*/) {}
    virtual void OnAudioMessageStart(int /*micIndex*/) {}
    // Every media-server login result (1 logged in; 11 not wanted; 12 no user, room or
    // server, or the engine refused), main thread.
    virtual void OnConnectionMediaResult(int /*result*/) {}
};

// The engine entry functions the manager calls. The default forwards to avengine/AvsApi.h;
// tests install one that records.
class LMAvsEngine {
public:
    virtual ~LMAvsEngine() = default;
    virtual int AvsOpenMedia() { return ::AvsOpenMedia(); }
    virtual int AvsSetToken(int32_t token) { return ::AvsSetToken(token); }
    virtual int AvsSetLoginInfo(int32_t token, const char* deviceId, int32_t clientType) {
        return ::AvsSetLoginInfo(token, deviceId, clientType);
    }
    virtual int AvsSetEventCallback(AvsEventCallback callback, int32_t user) {
        return ::AvsSetEventCallback(callback, user);
    }
    virtual int AvsQueryConn(int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy,
                             int32_t unused, int64_t roomId) {
        return ::AvsQueryConn(userId, address, port, proxy, unused, roomId);
    }
    virtual void AvsCloseMedia() { ::AvsCloseMedia(); }
    virtual int AvsOpenMic(int32_t index) { return ::AvsOpenMic(index); }
    virtual int AvsCloseMic(int32_t index) { return ::AvsCloseMic(index); }
    virtual int AvsStartMic(int32_t index, AvsVideoCallback video, const void* videoUser, AvsAudioCallback audio,
                            const void* audioUser) {
        return ::AvsStartMic(index, video, videoUser, audio, audioUser);
    }
    virtual int AvsStopMic(int32_t index) { return ::AvsStopMic(index); }
    virtual int AvsSetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info) {
        return ::AvsSetMicAudioInfo(index, info);
    }
    virtual int AvsSetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info) {
        return ::AvsSetMicVideoInfo(index, info);
    }
    virtual int AvsGetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out) {
        return ::AvsGetMicAudioConfig(index, out);
    }
    virtual int AvsGetMicVideoConfig(int32_t index, AvsVideoConfig* out) { return ::AvsGetMicVideoConfig(index, out); }
    virtual int AvsSwitchMicAudio(uint32_t index, int32_t on, int32_t quiet) {
        return ::AvsSwitchMicAudio(index, on, quiet);
    }
    virtual int AvsSwitchMicVideo(uint32_t index, int32_t on, int32_t quiet) {
        return ::AvsSwitchMicVideo(index, on, quiet);
    }
    virtual int AvsCalcRTT(int64_t serverId, const char* address, uint16_t port) {
        return ::AvsCalcRTT(serverId, address, port, 0, 0);
    }
    virtual int AvsSetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo) {
        return ::AvsSetRoomMicConfig(text, outCount, outBigVideo);
    }
};

class LMMediaWebclientManger : public LMMediaLookupListener {
public:
    // OnOpenRoomAVSResult codes of the manager itself.
    static constexpr int kLoginNotWanted = 11;
    static constexpr int kLoginImpossible = 12;
    // The engine's microphone channels and the placeholder microphones of the manager.
    static constexpr int kEngineMics = 16;
    static constexpr int kMicItems = 4;
    // The player: three sources (microphones 1 to 3), each with a ring of 18 buffers.
    static constexpr int kPlayerSources = 3;
    static constexpr int kPlayerBuffers = 18;
    static constexpr double kBackgroundLogOutSeconds = 1800.0;
    // Own-room road: web lookups tried this often; stream-player road: a failed
    // microphone is reconnected after this long.
    static constexpr int kLookupAttempts = 3;
    static constexpr double kStreamReconnectSeconds = 3.0;

    static LMMediaWebclientManger& defaultWebClient();
    // Does nothing (the manager lives for the whole process).
    static void deleteWebClient();

    LMMediaWebclientManger();
    ~LMMediaWebclientManger() override;
    LMMediaWebclientManger(const LMMediaWebclientManger&) = delete;
    LMMediaWebclientManger& operator=(const LMMediaWebclientManger&) = delete;

    // --- Fields ------------------------------------------------------------------------------

    LMMediaWebclientMangerDelegate* delegate() const;
    // Any thread. Returns once no frame call that started before is still running on the
    // delegate being replaced, so a screen may be destroyed right after clearing itself;
    // called from inside the frame callback it does not wait (no new call reaches the old
    // delegate either way).
    void setDelegate(LMMediaWebclientMangerDelegate* delegate);

    LM_ATOMIC_SCALAR(bool, isOpenAvsSuc, setIsOpenAvsSuc, false)
    LM_ATOMIC_SCALAR(bool, needQueryAvsSuc, setNeedQueryAvsSuc, false)
    LM_ATOMIC_SCALAR(bool, isQueryAvsSuc, setIsQueryAvsSuc, false)
    LM_ATOMIC_SCALAR(bool, isEnterRoom, setIsEnterRoom, false)
    LM_ATOMIC_SCALAR(int64_t, currentRoomID, setCurrentRoomID, 0)
    LM_ATOMIC_SCALAR(uint32_t, currentMicIndex, setCurrentMicIndex, 1)
    LM_ATOMIC_SCALAR(bool, isStartTimingOfNoAudio, setIsStartTimingOfNoAudio, false)
    LM_ATOMIC_SCALAR(int, audioFlowNumWWANStart, setAudioFlowNumWWANStart, 0)
    LM_ATOMIC_SCALAR(int, videoFlowNumWWANStart, setVideoFlowNumWWANStart, 0)
    // The own-room and stream-player roads'.
    LM_ATOMIC_SCALAR(bool, firstAudio, setFirstAudio, false)
    LM_ATOMIC_SCALAR(bool, firstVideo, setFirstVideo, false)
    LM_ATOMIC_SCALAR(bool, isNeedGetRoomMicInfo, setIsNeedGetRoomMicInfo, false)
    LM_ATOMIC_SCALAR(bool, isGetRoomMicInfo, setIsGetRoomMicInfo, false)
    LM_ATOMIC_SCALAR(bool, isMicChangeNotify, setIsMicChangeNotify, false)
    LM_ATOMIC_SCALAR(int, roomMicNum, setRoomMicNum, 0)
    LM_ATOMIC_SCALAR(int, getRoomMicInfoNum, setGetRoomMicInfoNum, 0)
    LM_ATOMIC_SCALAR(int, getAvsAdressNum, setGetAvsAdressNum, 0)
    LM_ATOMIC_SCALAR(bool, isBigVideo, setIsBigVideo, false)
    // Kept, never read.
    LM_ATOMIC_SCALAR(bool, startAudio, setStartAudio, false)
    LM_ATOMIC_SCALAR(bool, isStartTimingOfNoAudioRunLoop, setIsStartTimingOfNoAudioRunLoop, false)

public:
    // The media servers offered for the room, in the order received.
    std::vector<std::shared_ptr<LMAVSInfoItem>> avsInfoList() const { return avsInfoList_.snapshot(); }
    void setAvsInfoList(std::vector<std::shared_ptr<LMAVSInfoItem>> servers) { avsInfoList_.replace(std::move(servers)); }
    // Four placeholder microphones (0 to 3), made at init.
    const std::vector<std::shared_ptr<LMMicInfoItem>>& avsMicInfoList() const { return avsMicInfoList_; }
    // Cancelled by closeMedia; nothing gives it an operation but the stream road's
    // LMSetMicStateOperation.
    foundation::OperationQueue& setMicStateQueue() { return *setMicStateQueue_; }

    // --- Opening the room's media and the login (main thread) ----------------------------

    // Opens the engine client, wants a login and starts it once the carrier is known.
    void createAvsMeaia();
    void openAvsMedia();
    void needQueryConnAvs(bool need);
    // The web manager's carrier answer (or failure): queryConnAvs on the main thread.
    void OnCheckNetWorkType(int networkType) override;
    void queryConnAvs();
    // Tells the delegate (OnConnectionMediaResult) on the main thread.
    void OnOpenRoomAVSResult(int result);

    // --- Microphones (main thread) -------------------------------------------------------

    void openAvsMicWithIndexNum(int micIndex);
    void closeAvsMicWithIndexNum(int micIndex);
    void openAvsMicWithIndex(int micIndex);
    void closeAvsMicWithIndex(int micIndex);
    // The speaker's announced formats into the engine (and the player's source).
    void updateAvsMicInfoWithIndex(int micIndex);
    void openVideoMicOfIndex(int micIndex);
    void closeVideoMicOfIndex(int micIndex);
    void openAudioMicOfIndex(int micIndex);
    void closeAudioMicOfIndex(int micIndex);
    // Every microphone 1 to n - 1 by the user's audio / video switch (nothing calls these).
    void updateAllAudioMic();
    void updateAllVideoMic();

    // --- Closing (main thread) -----------------------------------------------------------

    void closeAvsMedia();
    // Cancels setMicStateQueue, drops the player's queued audio, ends a stream player.
    void closeMedia();

    // --- Background logout timer (main thread) --------------------------------------------

    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void startNoAudioTimingTimter();
    void startNoAudioTimingTimterPart();
    void cancelNoAudioTimingTimter();
    void enterBackgroundStateLogOutTime();
    void enterBackgroundStateLogOutTimePart();

    // --- Mobile-data accounting ----------------------------------------------------------

    void isWWANStart();
    void isWWANEnd();
    // Always 0: the engine keeps no traffic counters.
    int getFlowAudio() const { return 0; }
    int getFlowVideo() const { return 0; }

    // --- Audio output --------------------------------------------------------------------

    // Audio session to playback, then openPlayerPart on the main thread.
    void openPlayer();
    void openPlayerPart();
    void closePlayer();
    void closePlayerPart();
    // Any thread; nothing while no player exists.
    void setGain(float gain);
    bool playerExists() const { return player_.exists(); }

    // --- Engine callbacks' halves (engine threads) -----------------------------------------

    // To the delegate when the pixels are one whole width x height RGB24 picture.
    void playMicVideo(const char* pixels, int size, int micIndex, int width, int height);
    // PCM of microphone 1 to 3 into player source micIndex - 1.
    void playMicAudio(const char* pcm, int size, int micIndex);
    // Event 6: the server's measured round-trip time.
    void OnCalcTRR(int rttMs, const std::string& address, uint16_t port);

    // --- Roads nothing starts ----------------------------------------------------------------

    // A round-trip probe of one server (answer: event 6).
    int CalcRTTAvs(const std::string& address, uint16_t port, int64_t serverID);
    // Appends the bytes to the Documents file "audioData.pem"; false when it cannot.
    bool writeAudioData(const void* data, int length);

    // Own-room road: the engine for a room of the user's own choosing, with its servers and
    // microphone configuration from the web services.
    void openAvsMediaWithOurRoom(int64_t roomID, uint32_t micIndex);
    void getAvsAdressWithRoomID(int64_t roomID);
    void OnGetRoomAvsAdress(const std::optional<std::string>& text) override;
    void createAvsMeaiaWithOurRoom();
    void getRoomInfo(int64_t roomID);
    void OnGetRoomMicCifInfo(const std::optional<std::string>& text) override;
    void updateAllAvsMicConfig();
    // The engine's configured formats of microphone i into avsMicInfoList's speaker i.
    void updateAvsMicCifgWithIndex(int micIndex);
    // One microphone's user and channels as event 10 lists them.
    struct AvsMicUser {
        int micIndex = 0;
        int64_t userId = 0;
        uint32_t audioChannel = 0;
        uint32_t videoChannel = 0;
    };
    // Event 10 (main thread): the speakers of avsMicInfoList; their microphones opened,
    // the others closed.
    void handleAvsMicNotif(const std::vector<AvsMicUser>& users);
    // "key=value" lines (also "&"-joined) into an ordered list of pairs.
    static std::vector<std::pair<std::string, std::string>> valueListWithString(const std::string& text);

    // Stream-player road: the room's microphones 1 to 3 from the stream server.
    void createMedia();
    void createMediaWithRoomID(int64_t roomID, int64_t userID, int bitsPerSec);
    void createMediaPart();
    void createEnd();
    void closeMediaPart();
    // The stream player's microphone (0 to 2: the room's 1 to 3) stopped and started again.
    void reConnectionMicIndex(int streamIndex);
    // The stream player reported a failed microphone: reConnectionMicIndex in 3 s.
    void scheduleStreamReconnection(int streamIndex);
    // type 0 audio, 1 video; value 0 off, 1 on.
    void setMicState(int streamIndex, int type, int value);
    void mediaMessageStart(int micIndex);
    void audioMessageStart(int micIndex);
    // The room microphone's picture size as the stream reported it.
    void mediaMessageVideoSize(int micIndex, int width, int height, int format);
    // A stream-player frame: its size comes from the room's microphone item.
    void playMicVideo(const char* pixels, int size, int micIndex);
    bool streamPlayerExists() const;

    // The microphone's decimal text handed to the engine (and the stream player) as the
    // media callbacks' user value: one fixed text per engine channel; null for another index.
    static const char* micText(int micIndex);

    // --- Tests ----------------------------------------------------------------------------------

    // The engine the manager calls (null: the real one).
    void setEngine(std::shared_ptr<LMAvsEngine> engine);
    // How openPlayerPart makes the player (null: ALPlayerCreate on the default device).
    void setPlayerMaker(std::function<ALPlayer*(int sources)> maker);
    // The state of a new manager: engine closed, player destroyed, timers cancelled, the
    // room link and lookup listener installed again, the real engine and player maker.
    void resetForTesting();

private:
    friend int avsMediaMsgBus(int32_t user, int32_t code, const void* data);
    void onEngineEvent(int code, const void* data);
    void initState();
    void installLinks();
    std::shared_ptr<LMAvsEngine> engine() const;
    void onMain(std::function<void()> task);
    std::shared_ptr<LMMicInfoItem> micItemOfCurrentRoom(int micIndex, size_t* count = nullptr) const;

    LMGuardedList<std::shared_ptr<LMAVSInfoItem>> avsInfoList_;
    std::vector<std::shared_ptr<LMMicInfoItem>> avsMicInfoList_;
    std::unique_ptr<foundation::OperationQueue> setMicStateQueue_;

    mutable std::mutex engineMutex_;
    std::shared_ptr<LMAvsEngine> engine_;

    // The delegate and the frame calls running on it.
    mutable std::mutex delegateMutex_;
    std::condition_variable delegateIdle_;
    LMMediaWebclientMangerDelegate* delegate_ = nullptr;
    uint64_t delegateEpoch_ = 0;  // setDelegate calls so far
    int frameCalls_ = 0;          // calls running that started in this epoch
    int oldFrameCalls_ = 0;       // calls running that started in an earlier one

    ALPlayerSlot player_;
    mutable std::mutex makerMutex_;
    std::function<ALPlayer*(int sources)> playerMaker_;

    // Stream-player road (main thread, but for the player pointer read by callbacks).
    mutable std::mutex streamMutex_;
    RtmpPlayer* streamPlayer_ = nullptr;
    int64_t streamRoomID_ = 0;
    int64_t streamUserID_ = 0;
    int streamBitsPerSec_ = 0;
    foundation::OperationQueue streamQueue_{"streamPlayer"};

    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};

// One stream-player state change, made by LMMediaWebclientManger::setMicState on
// setMicStateQueue.
class LMSetMicStateOperation : public foundation::Operation {
public:
    LMSetMicStateOperation(int micIndex, int type, int value) : micIndex(micIndex), type(type), value(value) {}
    void main() override;

    int micIndex;
    int type;
    int value;
};

// Engine callbacks (plain functions, each returns 0). The user values of the two media
// callbacks are the microphone index as decimal text.
int avsMediaMsgBus(int32_t user, int32_t code, const void* data);
int OnAvsVideoFrame(const void* user, const AvsVideoFrame* frame);
int OnAvsAudioFrame(const void* user, const void* pcm, int32_t length);

// Stream-player callbacks: the status (micIndex: the stream player's 0 to 2), PCM for the
// player source `*user`, RGB24 pictures of the room microphone whose decimal text is `user`.
void OnRtmpPlayerEvent(int32_t code, void* user, const void* info, int32_t micIndex);
void OnRtmpPlayerAudio(int* user, const void* pcm, int32_t length);
void OnRtmpPlayerVideo(const char* user, const void* rgb, int32_t length);
// The stream player of the room with the user's id, one started microphone per room
// microphone 1 to 3 at that microphone's bit rate (bitsPerSec when the room has no item
// for it); null when the stream list gives none.
RtmpPlayer* CreateRtmpRoomPlayers(int64_t roomID, int64_t userID, int bitsPerSec);
