/*
 * Stands in for the media engine and the screen so the media manager can be tested without a
 * network or hardware. The recording engine turns each call into a line of text and returns an
 * answer fixed here or held in a field the test can set; the recording delegate keeps copies of
 * the frames it is given. The fixture seats a logged-in user in a room with speakers, then plugs
 * both into the manager. Work the manager posts to the main run loop is drained by the helpers, so
 * a test sees its results when they return.
 */
#include "tests/services-media/MediaFixture.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>

namespace media_test {

namespace {

// The comma goes in only once text is non-empty, so {2, 1, 0} gives "2,1,0". Taking long long lets
// signed, unsigned and one-byte fields share a list, and prints the one-byte ones as numbers
// instead of characters.
std::string join(std::initializer_list<long long> values) {
    std::string text;
    for (long long value : values) {
        if (!text.empty()) text.push_back(',');
        text.append(std::to_string(value));
    }
    return text;
}

}  // namespace

// --- RecordingEngine ---------------------------------------------------------------------------

void RecordingEngine::add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingEngine::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> RecordingEngine::callsOf(const std::string& prefix) const {
    std::vector<std::string> found;
    // Walks a copy taken under the lock. Holding mutex_ here as well would lock it twice on one
    // thread, which std::mutex does not allow.
    for (const std::string& call : calls()) {
        // A match counts only at position 0. "AvsSetMic" finds both the audio and the video info
        // calls; add the opening bracket to pin down one name. An empty prefix matches every call.
        if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
}

// Empties both logs under one lock, so they restart together. The answers a test has set, such as
// openMedia, stay as they are.
void RecordingEngine::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    startTexts_.clear();
}

std::vector<std::string> RecordingEngine::startTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTexts_;
}

int RecordingEngine::AvsOpenMedia() {
    add("AvsOpenMedia");
    return openMedia;
}

int RecordingEngine::AvsSetToken(int32_t token) {
    add("AvsSetToken(" + std::to_string(token) + ")");
    return 1;
}

int RecordingEngine::AvsSetLoginInfo(int32_t token, const char* deviceId, int32_t clientType) {
    add("AvsSetLoginInfo(" + std::to_string(token) + "," + (deviceId ? deviceId : "null") + "," +
        std::to_string(clientType) + ")");
    return 1;
}

int RecordingEngine::AvsSetEventCallback(AvsEventCallback callback, int32_t user) {
    // Logs a word instead of the function's address, which could differ between runs and spoil a
    // text comparison.
    add(std::string("AvsSetEventCallback(") + (callback == &avsMediaMsgBus ? "bus" : "other") + "," +
        std::to_string(user) + ")");
    return 1;
}

int RecordingEngine::AvsQueryConn(int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy,
                                  int32_t, int64_t roomId) {
    // Logged ahead of the check below, so a refused attempt still shows up in calls().
    add("AvsQueryConn(" + std::to_string(userId) + "," + (address ? address : "null") + "," + std::to_string(port) +
        "," + std::to_string(roomId) + (proxy ? ",proxy" : "") + ")");
    // As the engine: no user, address or port is refused.
    if (userId == 0 || !address || !*address || port == 0) return 0;
    return queryConn;
}

void RecordingEngine::AvsCloseMedia() { add("AvsCloseMedia"); }

int RecordingEngine::AvsOpenMic(int32_t index) {
    add("AvsOpenMic(" + std::to_string(index) + ")");
    return openMic;
}

int RecordingEngine::AvsCloseMic(int32_t index) {
    add("AvsCloseMic(" + std::to_string(index) + ")");
    return 1;
}

int RecordingEngine::AvsStartMic(int32_t index, AvsVideoCallback video, const void* videoUser, AvsAudioCallback audio,
                                 const void* audioUser) {
    // The user pointer is read as text, so it must be null or point to a zero-terminated string.
    const char* text = static_cast<const char*>(videoUser);
    // The log line stays plain only if both known callbacks are passed with the same user pointer;
    // any other mix adds ",other", which makes an exact comparison fail.
    const bool callbacks = video == &OnAvsVideoFrame && audio == &OnAvsAudioFrame && videoUser == audioUser;
    add("AvsStartMic(" + std::to_string(index) + "," + (text ? text : "null") + (callbacks ? "" : ",other") + ")");
    {
        // Locked separately because add() takes the same mutex itself. The text is copied, so it
        // outlives the caller's buffer.
        std::lock_guard<std::mutex> lock(mutex_);
        startTexts_.push_back(text ? text : "null");
    }
    return startMic;
}

int RecordingEngine::AvsStopMic(int32_t index) {
    add("AvsStopMic(" + std::to_string(index) + ")");
    return 1;
}

int RecordingEngine::AvsSetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info) {
    add("AvsSetMicAudioInfo(" +
        join({index, info->codec, info->samplesPerSecond, info->kbps, info->channels, info->bitsPerSample,
              info->channelId}) +
        ")");
    return 1;
}

int RecordingEngine::AvsSetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info) {
    add("AvsSetMicVideoInfo(" +
        join({index, info->codec, info->framesPerSecond, info->width, info->height, info->bitCount, info->channelId}) +
        ")");
    return 1;
}

int RecordingEngine::AvsGetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out) {
    add("AvsGetMicAudioConfig(" + std::to_string(index) + ")");
    *out = RKN_STRU_AUDIO_INFO{4, 22050, 32, 1, 16, 0};
    return 1;
}

int RecordingEngine::AvsGetMicVideoConfig(int32_t index, AvsVideoConfig* out) {
    add("AvsGetMicVideoConfig(" + std::to_string(index) + ")");
    *out = AvsVideoConfig{7, 3, 256, 12};
    return 1;
}

int RecordingEngine::AvsSwitchMicAudio(uint32_t index, int32_t on, int32_t quiet) {
    add("AvsSwitchMicAudio(" + join({index, on, quiet}) + ")");
    return 1;
}

int RecordingEngine::AvsSwitchMicVideo(uint32_t index, int32_t on, int32_t quiet) {
    add("AvsSwitchMicVideo(" + join({index, on, quiet}) + ")");
    return 1;
}

int RecordingEngine::AvsCalcRTT(int64_t serverId, const char* address, uint16_t port) {
    add("AvsCalcRTT(" + std::to_string(serverId) + "," + (address ? address : "null") + "," + std::to_string(port) +
        ")");
    return 1;
}

int RecordingEngine::AvsSetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo) {
    // Both outputs are filled in whatever roomMicConfig says, so a test can pair a failing result
    // with any values. The big video output is one char, with no terminator after it.
    add(std::string("AvsSetRoomMicConfig(") + (text ? text : "null") + ")");
    *outCount = roomMicCount;
    *outBigVideo = bigVideo;
    return roomMicConfig;
}

// --- RecordingMediaDelegate -------------------------------------------------------------------

std::vector<RecordingMediaDelegate::Frame> RecordingMediaDelegate::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void RecordingMediaDelegate::playMicVideo(const char* pixels, int width, int height, int micIndex) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    // Copies three bytes per pixel, so a 352 x 288 frame takes 304128 bytes, and the caller may
    // reuse its buffer afterwards. The copy is made before locking; only the move happens under
    // the lock.
    Frame frame{micIndex, width, height, std::vector<uint8_t>(bytes, bytes + size_t(width) * size_t(height) * 3)};
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
}

// The handler captures this, so the counter must stay at the same address for as long as the
// observation lasts.
NotificationCounter::NotificationCounter()
    : observation_(foundation::NotificationCenter::defaultCenter().observe(
          kBackgroundNoAudioLogOutTimeNotification, nullptr, [this](const foundation::Notification&) { ++count_; })) {}

// --- MediaTest --------------------------------------------------------------------------------

void MediaTest::SetUp() {
    ServicesTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked for
    // here.
    if (HasFatalFailure()) return;
    manager();  // made (its reset registered) before the first reset runs
    own = std::make_shared<LMCurrentUserItem>();
    own->setID(kOwnId);
    own->setName(std::string("Own"));
    LMWebClientManager::defaultWebClient().setCurrentUserItem(own);
    own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
    // Read back from the user, so later changes go to the item the user holds and not to the
    // temporary passed in above.
    room = own->currentRoomItem();
    room->setToken(kToken);
    // Mics 0 to 3 exist but speakers are added to 0, 1 and 2 only, which leaves mic 3 empty.
    for (int i = 0; i < 4; ++i) room->addMicInfoItem(std::make_shared<LMMicInfoItem>(i, true, 0x6, 60, 0, 0));
    AddSpeaker(0, 1001);
    AddSpeaker(1, 1002);
    AddSpeaker(2, 1003);
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);  // the user wants video
    manager().setEngine(engine);
    manager().setDelegate(&screen);
}

void MediaTest::TearDown() {
    // Cleared before the drain, so tasks still waiting cannot reach the screen through the
    // manager.
    manager().setDelegate(nullptr);
    RunPosted();
    ServicesTest::TearDown();  // resets the manager: real engine, player destroyed
    device = nullptr;
}

// The mic index and both channel ids come from the same mic, which keeps the speaker's streams
// matched to its seat. The speaker is complete before it joins the room.
std::shared_ptr<LMUserItem> MediaTest::AddSpeaker(int mic, int64_t id, int rate, int channels) {
    auto speaker = std::make_shared<LMUserItem>();
    speaker->setID(id);
    speaker->setMicIndex(mic);
    speaker->setAudioInfoItem(std::make_shared<LMAvsAudioInfoItem>(
        RKN_STRU_AUDIO_INFO{4, rate, 96, uint8_t(channels), 16, audioChannel(mic)}));
    speaker->setVideoInfoItem(
        std::make_shared<LMAvsVideoInfoItem>(RKN_STRU_VIDEO_INFO{7, 15, 352, 288, 24, videoChannel(mic)}));
    room->addSpeakerItem(speaker);
    return speaker;
}

// Ports must fit 16 bits: 70000 would become 4464. RecordingEngine refuses a connection to port 0.
void MediaTest::SetServers(const std::vector<std::tuple<std::string, std::string, int>>& servers) {
    std::vector<std::shared_ptr<LMAVSInfoItem>> items;
    for (const auto& [name, address, port] : servers)
        items.push_back(std::make_shared<LMAVSInfoItem>(name, address, static_cast<uint16_t>(port)));
    manager().setAvsInfoList(std::move(items));
}

void MediaTest::KnowCarrier(int isp) {
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    web.setNetworkType(isp);
    web.setIsGetNerWorkType(true);
}

void MediaTest::LogIn(int result) {
    // Fills in a server only when the list is empty, so a test that wants its own calls SetServers
    // first.
    if (manager().avsInfoList().empty()) SetServers({{"电信一", "127.0.0.1", 9000}});
    KnowCarrier(1);
    manager().createAvsMeaia();
    // Lets the work started by createAvsMeaia finish before the answer arrives.
    RunPosted();
    const uint16_t answer = static_cast<uint16_t>(result);
    // RecordingEngine logs the callback but never calls it, so the answer is delivered by hand. It
    // is passed by pointer and stays alive through the drain that follows.
    avsMediaMsgBus(0, 3, &answer);
    RunPosted();
}

void MediaTest::RunPosted() { foundation::RunLoop::main().runUntilIdle(); }

void MediaTest::UseLoopbackPlayer() {
    // The maker has to be in place before openPlayer. It stores the device so a test can render
    // from it; if the loopback extension is absent, device is null and renderSamples returns
    // silence.
    manager().setPlayerMaker([this](int sources) {
        device = openLoopbackDevice();
        return ALPlayerCreateWithDevice(device, loopbackAttributes(), sources);
    });
    manager().openPlayer();
    RunPosted();
}

}  // namespace media_test
