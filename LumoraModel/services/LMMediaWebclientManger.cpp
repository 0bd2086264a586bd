// The media manager's state, the media-server login, the microphone channels, closing, the
// background timer and the mobile-data accounting.
#include "LumoraModel/services/LMMediaWebclientManger.h"

#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// One key for scheduling and cancelling, so starting the timer again or returning to the
// foreground reaches the same entry on the main run loop.
constexpr const char* kLogOutTimerKey = "enterBackgroundStateLogOutTime";

LMWebClientManager& mediaWeb() { return LMWebClientManager::defaultWebClient(); }

// What the room manager asks of the media manager.
class MediaRoomLink final : public LMRoomMediaLink {
public:
    explicit MediaRoomLink(LMMediaWebclientManger* media) : media_(media) {}
    void openAvsMicWithIndexNum(int micIndex) override { media_->openAvsMicWithIndexNum(micIndex); }
    void closeAvsMicWithIndexNum(int micIndex) override { media_->closeAvsMicWithIndexNum(micIndex); }
    void closeAvsMedia() override { media_->closeAvsMedia(); }
    void closeMedia() override { media_->closeMedia(); }
    void setIsEnterRoom(bool entered) override { media_->setIsEnterRoom(entered); }
    void setAvsInfoList(std::vector<std::shared_ptr<LMAVSInfoItem>> servers) override {
        media_->setAvsInfoList(std::move(servers));
    }
    void createAvsMeaia() override { media_->createAvsMeaia(); }

private:
    LMMediaWebclientManger* const media_;
};

// The engine's records of a speaker's announced formats.
RKN_STRU_AUDIO_INFO audioInfoOf(const LMUserItem& speaker) {
    // The braces zero the record, so a speaker without an audio item yields all zeros.
    // updateAvsMicInfoWithIndex still hands that record to the engine but reads the zero sample
    // rate as "no format announced" for the player.
    RKN_STRU_AUDIO_INFO info{};
    if (const std::shared_ptr<LMAvsAudioInfoItem> audio = speaker.audioInfoItem()) {
        info.codec = audio->mbyCodecType();
        info.samplesPerSecond = audio->mlSamplesPerSec();
        info.kbps = audio->mwKBitsPerSec();
        info.channels = audio->mbyChannels();
        info.bitsPerSample = audio->mbyBitsPerSample();
        info.channelId = audio->mulChannelID();
    }
    return info;
}

RKN_STRU_VIDEO_INFO videoInfoOf(const LMUserItem& speaker) {
    RKN_STRU_VIDEO_INFO info{};
    if (const std::shared_ptr<LMAvsVideoInfoItem> video = speaker.videoInfoItem()) {
        info.codec = video->mbyCodecType();
        info.framesPerSecond = video->mbyFramePerSecond();
        // The cast keeps only the low 16 bits: a width of 1280 passes unchanged, while 65537 would
        // become 1.
        info.width = static_cast<uint16_t>(video->mwFrameWidth());
        info.height = static_cast<uint16_t>(video->mwFrameHeight());
        info.bitCount = static_cast<uint16_t>(video->mwBitCount());
        info.channelId = video->mulChannelID();
    }
    return info;
}

}  // namespace

// --- Creation ----------------------------------------------------------------------------------

LMMediaWebclientManger& LMMediaWebclientManger::defaultWebClient() {
    // The static initialiser runs once, even when threads race to the first call, so the reset is
    // registered once. The object is never deleted, so its destructor does not run at process exit
    // and the raw pointer in the reset stays valid.
    static LMMediaWebclientManger* const manager = [] {
        auto* made = new LMMediaWebclientManger;
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

void LMMediaWebclientManger::deleteWebClient() {}

// The links are installed last, because from then on the web and room managers can call in and
// need the engine, the queue and the placeholder microphones to exist.
LMMediaWebclientManger::LMMediaWebclientManger() {
    setEngine(nullptr);  // the real engine
    initState();
    installLinks();
}

// Tasks on the main loop capture the bare object pointer, so they are cancelled before the members
// go. The queue is tested for null, as initState does, and the stream player is closed last.
LMMediaWebclientManger::~LMMediaWebclientManger() {
    if (setMicStateQueue_) setMicStateQueue_->cancelAllOperations();
    foundation::RunLoop::main().cancelAll(token_);
    closeMediaPart();
}

// Shared by the constructor and resetForTesting. On a reset the object has already been used, so
// each value is written again here and the member defaults are not relied on.
void LMMediaWebclientManger::initState() {
    setIsOpenAvsSuc(false);
    setNeedQueryAvsSuc(false);
    setIsQueryAvsSuc(false);
    setIsEnterRoom(false);
    setIsStartTimingOfNoAudio(false);
    setAudioFlowNumWWANStart(0);
    setVideoFlowNumWWANStart(0);
    setFirstAudio(false);
    setFirstVideo(false);
    setIsNeedGetRoomMicInfo(false);
    setIsGetRoomMicInfo(false);
    setIsMicChangeNotify(false);
    setRoomMicNum(0);
    setGetRoomMicInfoNum(0);
    setGetAvsAdressNum(0);
    setIsBigVideo(false);
    setStartAudio(false);
    setIsStartTimingOfNoAudioRunLoop(false);
    auto queue = std::make_unique<foundation::OperationQueue>("setMicState");
    // One operation at a time, so two changes to the same microphone cannot overlap.
    queue->setMaxConcurrentOperationCount(1);
    // Null on the first call, from the constructor. On a reset the old queue's waiting operations
    // are cancelled before the queue is replaced.
    if (setMicStateQueue_) setMicStateQueue_->cancelAllOperations();
    setMicStateQueue_ = std::move(queue);
    setCurrentRoomID(0);
    setCurrentMicIndex(1);
    avsInfoList_.clear();
    avsMicInfoList_.clear();
    for (int i = 0; i < kMicItems; ++i) {
        // Item i sits at position i, which lets updateAvsMicInfoWithIndex use the microphone index
        // directly as the list index. Each speaker gets its own audio and video items, so no two
        // placeholders share formats.
        auto mic = std::make_shared<LMMicInfoItem>(i, true, 0xffff, 1000, 0, 1000);
        const std::shared_ptr<LMUserItem> speaker = mic->speakerUserItem();
        speaker->setAudioInfoItem(std::make_shared<LMAvsAudioInfoItem>());
        speaker->setVideoInfoItem(std::make_shared<LMAvsVideoInfoItem>());
        avsMicInfoList_.push_back(std::move(mic));
    }
}

void LMMediaWebclientManger::installLinks() {
    mediaWeb().setMediaLookupListener(this);
    LMRoomWebClientManager::defaultWebClient().setMediaLink(std::make_shared<MediaRoomLink>(this));
}

void LMMediaWebclientManger::resetForTesting() {
    foundation::RunLoop::main().cancelAll(token_);
    streamQueue_.waitUntilAllOperationsAreFinished();
    closeMediaPart();
    // Must come before setEngine and initState: the engine object that was opened has to receive
    // the close, and initState clears the flag that tells whether it was opened.
    if (isOpenAvsSuc()) engine()->AvsCloseMedia();
    player_.reset();
    setDelegate(nullptr);
    setEngine(nullptr);
    setPlayerMaker(nullptr);
    initState();
    installLinks();
}

// Returns a shared reference taken under the lock. The caller then uses the engine without holding
// the lock, and the object stays alive even if setEngine replaces it meanwhile.
std::shared_ptr<LMAvsEngine> LMMediaWebclientManger::engine() const {
    std::lock_guard<std::mutex> lock(engineMutex_);
    return engine_;
}

void LMMediaWebclientManger::setEngine(std::shared_ptr<LMAvsEngine> engine) {
    std::lock_guard<std::mutex> lock(engineMutex_);
    engine_ = engine ? std::move(engine) : std::make_shared<LMAvsEngine>();
}

// The task is tied to token_, so cancelAll in the destructor and in resetForTesting drops it if it
// has not run yet. That is why the lambdas here may capture the bare object pointer.
void LMMediaWebclientManger::onMain(std::function<void()> task) {
    foundation::RunLoop::main().post(token_, std::move(task));
}

// The count is written before the index is checked, so it is valid even when the result is null.
// With four microphones, index 3 gives the last item, index 4 gives null and a count of 4; without
// a room the count is 0.
std::shared_ptr<LMMicInfoItem> LMMediaWebclientManger::micItemOfCurrentRoom(int micIndex, size_t* count) const {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::vector<std::shared_ptr<LMMicInfoItem>> mics = room ? room->micList() : std::vector<std::shared_ptr<LMMicInfoItem>>();
    if (count) *count = mics.size();
    if (micIndex < 0 || static_cast<size_t>(micIndex) >= mics.size()) return nullptr;
    return mics[static_cast<size_t>(micIndex)];
}

// --- Opening the room's media and the login ---------------------------------------------------

void LMMediaWebclientManger::createAvsMeaia() {
    openAvsMedia();
    // The wish is recorded before either branch, because queryConnAvs answers kLoginNotWanted
    // without it. When the carrier is not yet known, the request below leads to the same
    // queryConnAvs through OnCheckNetWorkType.
    needQueryConnAvs(true);
    if (mediaWeb().isGetNerWorkType()) {
        onMain([this] { queryConnAvs(); });
    } else {
        mediaWeb().getNetWorkType();
    }
}

void LMMediaWebclientManger::openAvsMedia() {
    const std::shared_ptr<LMAvsEngine> avs = engine();
    if (avs->AvsOpenMedia() == 1) {
        const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
        avs->AvsSetToken(room ? room->token() : 0);
        // Set only after a successful open; closeAvsMedia and resetForTesting close the engine
        // only when this flag is set.
        setIsOpenAvsSuc(true);
    } else {
        LUMORA_LOG("打开avs音视频失败");
    }
}

void LMMediaWebclientManger::needQueryConnAvs(bool need) { setNeedQueryAvsSuc(need); }

// The answer's value is ignored, since queryConnAvs reads the carrier from the web manager itself.
void LMMediaWebclientManger::OnCheckNetWorkType(int) {
    onMain([this] { queryConnAvs(); });
}

void LMMediaWebclientManger::queryConnAvs() {
    if (isQueryAvsSuc()) LUMORA_LOG("已经连接avs音视频！");
    // closeAvsMedia withdraws the wish, so a query still waiting on the main loop when the room
    // closes ends here and does not log in again.
    if (!needQueryAvsSuc()) {
        LUMORA_LOG("不需要连接avs音视频！");
        OnOpenRoomAVSResult(kLoginNotWanted);
        return;
    }
    const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
    const std::shared_ptr<LMCurrentRoomItem> room = user ? user->currentRoomItem() : nullptr;
    if (!user) {
        OnOpenRoomAVSResult(kLoginImpossible);
        LUMORA_LOG("连接avs音视频失败 用户没登录不存在！");
        return;
    }
    // currentRoomID counts only when the user has no room item. A room item whose ID is 0 is
    // refused below and not replaced by it.
    const int64_t roomId = room ? room->ID() : currentRoomID();
    if (roomId <= 0) {
        OnOpenRoomAVSResult(kLoginImpossible);
        LUMORA_LOG("连接avs音视频失败 房间不存在！");
        return;
    }
    const std::vector<std::shared_ptr<LMAVSInfoItem>> servers = avsInfoList();
    if (servers.empty()) {
        OnOpenRoomAVSResult(kLoginImpossible);
        LUMORA_LOG("连接avs音视频失败 avs信息列表为空！");
        return;
    }
    // The first server of the user's carrier (a server without a name serves every
    // carrier), else the first one.
    const std::string carrier = mediaWeb().networkTypeString();
    std::shared_ptr<LMAVSInfoItem> chosen = servers.front();
    for (const std::shared_ptr<LMAVSInfoItem>& server : servers) {
        // A name needs only to contain the carrier. With servers named "A", "BC" and one unnamed,
        // carrier "B" takes the second and carrier "D" the third; without the unnamed one, "D"
        // keeps the first. Null entries are passed over.
        const std::optional<std::string> name = server ? server->avsName() : std::nullopt;
        if (server && (!name || name->empty() || name->find(carrier) != std::string::npos)) {
            chosen = server;
            break;
        }
    }
    const std::shared_ptr<LMAvsEngine> avs = engine();
    // Installed before the query, so the login answer, which arrives as an engine event, already
    // has a receiver.
    avs->AvsSetEventCallback(&avsMediaMsgBus, 0);
    // Held in a local string so that the pointer from c_str stays valid throughout the query call.
    const std::string address = chosen ? chosen->avsInet_aton() : std::string();
    const uint16_t port = chosen ? chosen->voicePort() : 0;
    // Only a refusal is reported here. Any other return value means the query was started, not
    // that the login succeeded; that result comes later through the event callback.
    if (avs->AvsQueryConn(user->ID(), address.c_str(), port, nullptr, 1, roomId) == 0) {
        OnOpenRoomAVSResult(kLoginImpossible);
        LUMORA_LOG("连接avs音视频失败！");
    }
}

void LMMediaWebclientManger::OnOpenRoomAVSResult(int result) {
    onMain([this, result] {
        // The delegate is looked up when the task runs, not when it is posted, so a screen that
        // cleared itself in between is not called.
        if (LMMediaWebclientMangerDelegate* screen = delegate()) screen->OnConnectionMediaResult(result);
    });
}

// --- Microphones ----------------------------------------------------------------------------------

void LMMediaWebclientManger::openAvsMicWithIndexNum(int micIndex) { openAvsMicWithIndex(micIndex); }

void LMMediaWebclientManger::closeAvsMicWithIndexNum(int micIndex) { closeAvsMicWithIndex(micIndex); }

void LMMediaWebclientManger::openAvsMicWithIndex(int micIndex) {
    if (!isQueryAvsSuc()) return;
    const char* const text = micText(micIndex);
    if (!text) return;  // not one of the engine's channels
    // Closing first makes this a restart when the channel is already open, for example when the
    // speaker has changed.
    closeAvsMicWithIndex(micIndex);
    LUMORA_LOG("openAvsMicWithIndex openAvsMic-%d", micIndex);
    const std::shared_ptr<LMAvsEngine> avs = engine();
    if (avs->AvsOpenMic(micIndex) != 1) {
        LUMORA_LOG("发言人列表还没返回");
        return;
    }
    // The formats go in between opening and starting, so the channel starts with this speaker's
    // codec and sizes.
    updateAvsMicInfoWithIndex(micIndex);
    // The engine keeps this text as the callbacks' user value, so it has to outlive the call;
    // micText's fixed texts do.
    if (avs->AvsStartMic(micIndex, &OnAvsVideoFrame, text, &OnAvsAudioFrame, text) == 1) {
        openVideoMicOfIndex(micIndex);
    } else {
        LUMORA_LOG("打开avs麦失败:%d", micIndex);
    }
}

// Undoes the opening in reverse order, stop before close. The results are ignored because
// openAvsMicWithIndex also calls this for channels that may not be open.
void LMMediaWebclientManger::closeAvsMicWithIndex(int micIndex) {
    if (!isQueryAvsSuc()) return;
    const std::shared_ptr<LMAvsEngine> avs = engine();
    avs->AvsStopMic(micIndex);
    avs->AvsCloseMic(micIndex);
}

void LMMediaWebclientManger::updateAvsMicInfoWithIndex(int micIndex) {
    if (!isQueryAvsSuc()) return;
    std::shared_ptr<LMUserItem> speaker;
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) {
        // While a room exists only its own list counts: a microphone without a speaker there is
        // not filled from the placeholders, which serve only when there is no room.
        speaker = room->speakerItemWithMicIndex(micIndex);
    } else if (micIndex >= 0 && static_cast<size_t>(micIndex) < avsMicInfoList_.size()) {
        speaker = avsMicInfoList_[static_cast<size_t>(micIndex)]->speakerUserItem();
    }
    if (!speaker) {
        LUMORA_LOG("updateAvsMicInfoWithIndex 失败，没有找到要的用户信息");
        return;
    }
    const RKN_STRU_AUDIO_INFO audio = audioInfoOf(*speaker);
    const RKN_STRU_VIDEO_INFO video = videoInfoOf(*speaker);
    const std::shared_ptr<LMAvsEngine> avs = engine();
    avs->AvsSetMicAudioInfo(micIndex, &audio);
    avs->AvsSetMicVideoInfo(micIndex, &video);
    // A speaker without an announced rate leaves the source at its format (44.1 kHz stereo
    // 16-bit unless set before): a rate of 0 would make OpenAL refuse every block.
    if (micIndex >= 1 && micIndex <= kPlayerSources && audio.samplesPerSecond > 0) {
        // Sources count from 0 and microphones from 1, so microphone 1 sets source 0 and
        // microphone 3 sets source 2. Microphones 0 and 4 stop at the check above.
        player_.use([&](ALPlayer* player) {
            ALPlayerSetFormat(player, micIndex - 1, audio.samplesPerSecond, audio.channels, audio.bitsPerSample);
        });
    }
}

void LMMediaWebclientManger::openVideoMicOfIndex(int micIndex) {
    const std::shared_ptr<LMMicInfoItem> mic = micItemOfCurrentRoom(micIndex);
    if (!mic || !isQueryAvsSuc()) return;
    LMUitily& settings = LMUitily::defaultUitily();
    // All three must hold: the microphone's own switch, the user's video switch, and not being on
    // mobile data with video stopped there. With both switches on, mobile data and that setting
    // together still give off.
    const bool wanted = mic->localVideoOpenState() && settings.getUserSwitchViedoIndex() &&
                        !(settings.isWWANStatu() && settings.getStopReceiveVideoWhenWWAN());
    // Off is sent as well as on, so a channel that was receiving video stops when a setting no
    // longer allows it.
    engine()->AvsSwitchMicVideo(static_cast<uint32_t>(micIndex), wanted ? 1 : 0, 0);
    if (wanted) {
        LUMORA_LOG("打开麦视频avs：%d", micIndex);
    } else {
        LUMORA_LOG("关闭麦视频avs：%d", micIndex);
    }
}

void LMMediaWebclientManger::closeVideoMicOfIndex(int micIndex) {
    LUMORA_LOG("关闭麦视频：%d", micIndex);
    if (!micItemOfCurrentRoom(micIndex) || !isQueryAvsSuc()) return;
    engine()->AvsSwitchMicVideo(static_cast<uint32_t>(micIndex), 0, 0);
}

void LMMediaWebclientManger::openAudioMicOfIndex(int micIndex) {
    const std::shared_ptr<LMMicInfoItem> mic = micItemOfCurrentRoom(micIndex);
    if (!mic || !isQueryAvsSuc()) return;
    // Only the microphone's own switch decides here. The user's general audio switch is not read,
    // so a caller that must respect it tests it first, as updateAllAudioMic does.
    if (mic->localAudioOpenState()) {
        LUMORA_LOG("打开麦音频：%d", micIndex);
        engine()->AvsSwitchMicAudio(static_cast<uint32_t>(micIndex), 1, 0);
    } else {
        LUMORA_LOG("关闭麦音频：%d", micIndex);
        engine()->AvsSwitchMicAudio(static_cast<uint32_t>(micIndex), 0, 0);
    }
}

void LMMediaWebclientManger::closeAudioMicOfIndex(int micIndex) {
    LUMORA_LOG("关闭麦音频：%d", micIndex);
    // Needs no room item, so audio can be turned off after the room's list is gone. The sign is
    // checked because the cast below would turn -1 into 4294967295.
    if (micIndex < 0 || !isQueryAvsSuc()) return;
    engine()->AvsSwitchMicAudio(static_cast<uint32_t>(micIndex), 0, 0);
}

void LMMediaWebclientManger::updateAllAudioMic() {
    size_t count = 0;
    // Index -1 matches no microphone; the call is made only for the count.
    micItemOfCurrentRoom(-1, &count);
    const bool on = LMUitily::defaultUitily().getUserSwitchAudioIndex();
    // Starts at 1, leaving out microphone 0: a list of four switches 1, 2 and 3, and an empty list
    // switches none.
    for (int i = 1; static_cast<size_t>(i) < count; ++i) {
        if (on) {
            openAudioMicOfIndex(i);
        } else {
            closeAudioMicOfIndex(i);
        }
    }
}

void LMMediaWebclientManger::updateAllVideoMic() {
    size_t count = 0;
    micItemOfCurrentRoom(-1, &count);
    const bool on = LMUitily::defaultUitily().getUserSwitchViedoIndex();
    for (int i = 1; static_cast<size_t>(i) < count; ++i) {
        if (on) {
            // Not a forced on: openVideoMicOfIndex checks the microphone's own switch and the
            // mobile-data setting again and may still send off.
            openVideoMicOfIndex(i);
        } else {
            closeVideoMicOfIndex(i);
        }
    }
}

// --- Closing -----------------------------------------------------------------------------------

void LMMediaWebclientManger::closeAvsMedia() {
    // The engine goes first: a login result arriving while the flags were cleared would
    // otherwise mark a closed engine as logged in.
    if (isOpenAvsSuc()) {
        // Cleared with the close, so a second closeAvsMedia does not close the engine again. The
        // clearing below runs even if the engine never opened.
        setIsOpenAvsSuc(false);
        engine()->AvsCloseMedia();
    }
    setCurrentRoomID(0);
    setRoomMicNum(0);
    setCurrentMicIndex(1);
    setIsNeedGetRoomMicInfo(false);
    setIsGetRoomMicInfo(false);
    setIsMicChangeNotify(false);
    avsInfoList_.clear();
    setNeedQueryAvsSuc(false);
    // From here on the microphone methods return before any engine call, until a new login
    // succeeds.
    setIsQueryAvsSuc(false);
}

// Leaves the engine and its login alone; closeAvsMedia ends those.
void LMMediaWebclientManger::closeMedia() {
    LUMORA_LOG("closeMedia");
    setMicStateQueue_->cancelAllOperations();
    player_.use([](ALPlayer* player) { ALPlayerResetSources(player); });
    if (streamPlayerExists()) {
        // The mobile-data period is settled only when a stream player exists, and before that
        // player is closed.
        if (LMUitily::defaultUitily().isWWANStatu()) isWWANEnd();
        closeMediaPart();
    }
}

// --- Background logout timer ------------------------------------------------------------------

void LMMediaWebclientManger::applicationDidEnterBackground() {
    // Set first, because startNoAudioTimingTimter does nothing while the flag is false.
    setIsStartTimingOfNoAudio(true);
    startNoAudioTimingTimter();
}

void LMMediaWebclientManger::applicationWillEnterForeground() {
    // Cleared before the cancel, so a start still waiting on the main loop finds the flag false
    // and schedules no timer after the user has returned.
    setIsStartTimingOfNoAudio(false);
    cancelNoAudioTimingTimter();
}

void LMMediaWebclientManger::startNoAudioTimingTimter() {
    if (isStartTimingOfNoAudio()) onMain([this] { startNoAudioTimingTimterPart(); });
}

void LMMediaWebclientManger::startNoAudioTimingTimterPart() {
    if (!isStartTimingOfNoAudio()) return;
    // Removes an earlier timer, so entering the background again counts the full 1800 seconds from
    // now.
    cancelNoAudioTimingTimter();
    foundation::RunLoop::main().schedule(token_, kLogOutTimerKey, kBackgroundLogOutSeconds,
                                         [this] { enterBackgroundStateLogOutTime(); });
}

void LMMediaWebclientManger::cancelNoAudioTimingTimter() { foundation::RunLoop::main().cancel(token_, kLogOutTimerKey); }

void LMMediaWebclientManger::enterBackgroundStateLogOutTime() {
    onMain([this] { enterBackgroundStateLogOutTimePart(); });
}

void LMMediaWebclientManger::enterBackgroundStateLogOutTimePart() {
    // Cancelled before the notification goes out, so a timer that an observer starts in response
    // is not removed here. The logout itself is left to the observers.
    cancelNoAudioTimingTimter();
    foundation::NotificationCenter::defaultCenter().post(kBackgroundNoAudioLogOutTimeNotification);
}

// --- Mobile-data accounting -------------------------------------------------------------------

void LMMediaWebclientManger::isWWANStart() {
    setAudioFlowNumWWANStart(getFlowAudio());
    setVideoFlowNumWWANStart(getFlowVideo());
}

void LMMediaWebclientManger::isWWANEnd() {
    const std::shared_ptr<LMFlowNumItem> flow = mediaWeb().flowNumItem();
    // Without a flow item the period is dropped and not kept for later.
    if (!flow) return;
    // Adds only what the period used: a mark of 500 and a counter of 800 would add 300. The marks
    // are not moved, so each period needs its own isWWANStart.
    flow->addFlowNumVideo(getFlowVideo() - videoFlowNumWWANStart());
    flow->addFlowNumAudio(getFlowAudio() - audioFlowNumWWANStart());
}
