// The room manager's state, the room kernel's set-up, entering, reconnecting and leaving.
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMAccountLinks.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMPromotionManager.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "LumoraModel/services/LMRoomProcess.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/ApplicationPresenter.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// The process-wide room kernel and its request interfaces (not per manager).
struct HeldRoomKernels {
    std::atomic<ISdkKernel*> sdk{nullptr};
    std::atomic<IBaseKernel*> base{nullptr};
    std::atomic<IMediaKernel*> media{nullptr};
    std::atomic<IValueAddedKernel*> valueAdded{nullptr};
    std::atomic<IMpsKernel*> mps{nullptr};
};

HeldRoomKernels& heldRoomKernels() {
    static HeldRoomKernels* const held = new HeldRoomKernels;  // the kernel outlives every caller
    return *held;
}

// Keys of the manager's delayed steps that roomLogOut cancels. The flower cool-down is not
// among them: cancelling it would refuse flowers for the rest of the visit.
constexpr const char* kLoginTimeOutKey = "loginRoomOutTime";
constexpr const char* kEnterRoomPart2Key = "enterRoomPart2";
constexpr const char* kReconnectionKey = "reConnectionRoom";
constexpr const char* kReconnection1Key = "reConnectionRoom1";
constexpr const char* kNoNetworkKey = "addNoNetworkView";
constexpr const char* kGiftListKey = "GiftList";
constexpr const char* kCancelledByLogOut[] = {kLoginTimeOutKey, kEnterRoomPart2Key, kReconnectionKey,
                                              kReconnection1Key, kNoNetworkKey, kGiftListKey};

// What a left room's screen and media free goes back to the system a little later, once
// the screen has been popped and the engine's threads have ended.
constexpr double kReleaseAfterLeavingSeconds = 2.0;

// Set on the thread running the room kernel's tasks (switchTheard): what it hands to the
// main thread waits for room in the hand-off.
thread_local bool tRunningKernelTasks = false;

void setIdleTimerDisabled(bool disabled) {
    kits::ApplicationPresenter::current()->setIdleTimerDisabled(disabled);
}

// What the account manager asks of the room manager (and of the web manager's anchor
// bookmarks), reaching the managers when called, so a login finds the room manager however
// late it is made.
class RoomAccountLinks final : public LMAccountLinks {
public:
    void createRoomObject() override { room().createRoomObject(); }
    void reConnectionRoom1(double delay) override { room().reConnectionRoom1(delay); }
    void ConnectMps() override { room().ConnectMps(); }
    void closeConnectMPS() override { room().closeConnectMPS(); }
    void LogOutRoom() override { room().LogOutRoom(); }
    void roomLogOut() override { room().roomLogOut(); }
    bool isSuc() override { return room().isSuc(); }
    void modifyUserInfoWithType(int type, const std::string& value) override {
        room().modifyUserInfoWithType(type, value);
    }
    void setUserInfo() override { room().setUserInfo(); }
    void getSaveAnchorsList() override { LMWebClientManager::defaultWebClient().getSaveAnchorsList(); }

private:
    static LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }
};

// Installed when the program starts; a test may install its own instead.
[[maybe_unused]] const bool g_roomAccountLinksInstalled = [] {
    LMAccountLinks::install(std::make_shared<RoomAccountLinks>());
    return true;
}();

}  // namespace

// --- Texts -------------------------------------------------------------------------------------

std::string LMRoomWebClientManager::networkSetText() {
    return LUMORA_LOCALIZED("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！");
}
std::string LMRoomWebClientManager::overTimeText() {
    return LUMORA_LOCALIZED("ERROR_NETWORK_OVER_TIME", "连接服务器超时，请您稍后重新尝试！");
}
std::string LMRoomWebClientManager::memberFullText() {
    return LUMORA_LOCALIZED("ERROR_CBY_MEMBER_FULL", "人数已满，无法进入该房间，开通秀星或贵族可以优先进入房间！");
}
std::string LMRoomWebClientManager::reconnectionText() {
    return LUMORA_LOCALIZED("EXCEPTION_RECONNECTIONROOM_INFO", "与房间失去连接，稍后重连！");
}
std::string LMRoomWebClientManager::illegalNoticeText() {
    return LUMORA_LOCALIZED("TIP_RECEVIE_CHECK_ILLEGAL_WORD", "[警告]：系统过滤，你发送的信息含有非法字符,不显示！");
}
std::string LMRoomWebClientManager::emptyMicName() { return LUMORA_LOCALIZED("FLOWER_MESSAGE14", "此麦当前无人"); }

// --- Creation ----------------------------------------------------------------------------------

LMRoomWebClientManager& LMRoomWebClientManager::defaultWebClient() {
    static LMRoomWebClientManager* const manager = [] {
        auto* made = new LMRoomWebClientManager;
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

void LMRoomWebClientManager::delelteWebClient() {
    LMRoomWebClientManager& manager = defaultWebClient();
    foundation::RunLoop::main().cancelAll(manager.token_);
    manager.initBase();
    manager.setIsLoginRoom(true);
    manager.setCurrentHotUserItem(nullptr);
}

LMRoomWebClientManager::LMRoomWebClientManager() {
    initBase();
    setIsLoginRoom(true);
    LMWebClientManager::defaultWebClient().setRoomLookupListener(this);
}

LMRoomWebClientManager::~LMRoomWebClientManager() = default;

void LMRoomWebClientManager::initBase() {
    setDelegate(nullptr);
    setMessageItem(nullptr);
    setWillEnterRoom(nullptr);
    isSuc_.store(false);
    auto queue = std::make_shared<foundation::OperationQueue>("dataProcess");
    // One line at a time: lines are sent and filed in the order they came.
    queue->setMaxConcurrentOperationCount(1);
    std::shared_ptr<foundation::OperationQueue> old;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        old = std::move(dataProcessQueue_);
        dataProcessQueue_ = std::move(queue);
    }
    if (old) old->cancelAllOperations();  // a line already running finishes as `old` goes
    setCanSendFlower(true);
    setLoginNumLimit(0);
    setGetRoomIDLimit(0);
    reconnecting_ = false;
    {
        std::lock_guard<std::mutex> lock(sentLinesMutex_);
        sentLines_.clear();
    }
    std::vector<std::shared_ptr<LMMessageItem>> awards;
    {
        std::lock_guard<std::mutex> lock(awardMutex_);
        awards.swap(awardMessageList_);
    }
}

void LMRoomWebClientManager::resetForTesting() {
    foundation::RunLoop::main().cancelAll(token_);
    handOff_.open();  // the leave below may wait for the kernel's thread
    handOff_.discardPending();  // what was handed before the reset goes with it, as posts do
    isSuc_.store(false);
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    IBaseKernel* base = baseKernel();
    if (room && base) {
        checkHandOffOpened();
        if (const std::optional<int> id = lmroom::kernelRoomId(room->ID())) base->LogoutRoom(*id);
    }
    loginAttempt_.fetch_add(1);
    initBase();
    setIsLoginRoom(true);
    setCurrentHotUserItem(nullptr);
    LMWebClientManager::defaultWebClient().setRoomLookupListener(this);
}

std::shared_ptr<foundation::OperationQueue> LMRoomWebClientManager::dataProcessQueue() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return dataProcessQueue_;
}

std::vector<std::shared_ptr<LMMessageItem>> LMRoomWebClientManager::awardMessageList() const {
    std::lock_guard<std::mutex> lock(awardMutex_);
    return awardMessageList_;
}

// --- Helpers ----------------------------------------------------------------------------------

void LMRoomWebClientManager::onMain(std::function<void()> task) {
    handOff_.hand(std::move(task), handOffWait());
}

foundation::MainHandOff::Wait LMRoomWebClientManager::handOffWait() {
    return tRunningKernelTasks ? foundation::MainHandOff::Wait::ForRoom : foundation::MainHandOff::Wait::Never;
}

void LMRoomWebClientManager::openHandOffForGood() { defaultWebClient().handOff_.openForGood(); }

void LMRoomWebClientManager::checkHandOffOpened() const {
    assert((!foundation::RunLoop::main().isMainThread() || handOff_.isOpen()) &&
           "the main thread waits for the room kernel's thread with the hand-off closed");
}

void LMRoomWebClientManager::onMainInRoom(uint64_t generation, std::function<void()> task) {
    onMain([this, generation, task = std::move(task)] {
        if (generation == roomGeneration_.load()) task();
    });
}

void LMRoomWebClientManager::onMainForRoom(std::function<void()> task) {
    onMainInRoom(roomGeneration_.load(), std::move(task));
}

void LMRoomWebClientManager::onMainForAttempt(uint64_t attempt, std::function<void()> task) {
    onMainForRoom([this, attempt, task = std::move(task)] {
        if (attempt == loginAttempt_.load()) task();
    });
}

void LMRoomWebClientManager::performAfterDelay(const std::string& key, double seconds, std::function<void()> task) {
    foundation::RunLoop::main().schedule(token_, key, seconds, std::move(task));
}

void LMRoomWebClientManager::cancelDelayedPerforms() {
    for (const char* key : kCancelledByLogOut) foundation::RunLoop::main().cancel(token_, key);
}

void LMRoomWebClientManager::withMedia(const std::function<void(LMRoomMediaLink&)>& call) {
    const std::shared_ptr<LMRoomMediaLink> link = mediaLink();
    if (link) call(*link);
}

bool LMRoomWebClientManager::networkReachable() { return LMUitily::defaultUitily().examineNetWorkStatus() != 0; }

void LMRoomWebClientManager::setMediaLink(std::shared_ptr<LMRoomMediaLink> link) {
    std::lock_guard<std::mutex> lock(linkMutex_);
    mediaLink_ = std::move(link);
}

std::shared_ptr<LMRoomMediaLink> LMRoomWebClientManager::mediaLink() const {
    std::lock_guard<std::mutex> lock(linkMutex_);
    return mediaLink_;
}

// --- The room kernel ------------------------------------------------------------------------

ISdkKernel* LMRoomWebClientManager::roomKernel() { return heldRoomKernels().sdk.load(); }
IBaseKernel* LMRoomWebClientManager::baseKernel() { return heldRoomKernels().base.load(); }
IMediaKernel* LMRoomWebClientManager::mediaKernel() { return heldRoomKernels().media.load(); }
IValueAddedKernel* LMRoomWebClientManager::valueAddedKernel() { return heldRoomKernels().valueAdded.load(); }
IMpsKernel* LMRoomWebClientManager::mpsKernel() { return heldRoomKernels().mps.load(); }
void LMRoomWebClientManager::setBaseKernel(IBaseKernel* base) { heldRoomKernels().base.store(base); }

void LMRoomWebClientManager::createRoomObject() {
    HeldRoomKernels& held = heldRoomKernels();
    if (held.sdk.load() == nullptr) {
        // The kernel reads its settings (packet key, verification link) once, when made.
        ConfigureSdkKernel(LMUitily::defaultUitily().roomKernelSettings());
        ISdkKernel* made = nullptr;
        CreateSdkKernel(&made);
        held.sdk.store(made);
        // Registered once the kernel was made, so it runs before the kernel's end joins its
        // network thread, which would otherwise wait for a main loop that runs no more.
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(&LMRoomWebClientManager::openHandOffForGood); });
    }
    ISdkKernel* sdk = held.sdk.load();
    if (sdk == nullptr) return;
    sdk->SetProcess(&roomProcessObject().root);
    void* found = nullptr;
    held.base.store(sdk->QueryInterface(100, &found) ? static_cast<IBaseKernel*>(found) : nullptr);
    found = nullptr;
    held.media.store(sdk->QueryInterface(200, &found) ? static_cast<IMediaKernel*>(found) : nullptr);
    found = nullptr;
    held.valueAdded.store(sdk->QueryInterface(300, &found) ? static_cast<IValueAddedKernel*>(found) : nullptr);
    found = nullptr;
    held.mps.store(sdk->QueryInterface(400, &found) ? static_cast<IMpsKernel*>(found) : nullptr);
    if (IBaseKernel* base = held.base.load()) base->SetClientInfo(kClientVersion, 0, kProductId);
    setUserInfo();
}

void LMRoomWebClientManager::setUserInfo() {
    ISdkKernel* sdk = roomKernel();
    const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
    if (sdk == nullptr || !user) return;
    sdk->SetUserInfo(user->ID(), lmroom::gb18030(user->name()).c_str(), lmroom::gb18030(user->password()).c_str(),
                     static_cast<uint16_t>(user->phoneNum()));
}

bool LMRoomWebClientManager::modifyUserInfoWithType(int type, const std::optional<std::string>& value) {
    IBaseKernel* base = baseKernel();
    if (roomKernel() == nullptr || base == nullptr) return false;
    const std::string text = lmroom::gb18030(value);
    RKN_STRU_USER_INFO_CHG_ITEM entry{static_cast<uint8_t>(type), text.c_str()};
    if (type == 0 || type == 1) base->ChangeUserInfo(&entry, 1);
    return true;
}

void LMRoomWebClientManager::switchTheard() {
    ISdkKernel* sdk = roomKernel();
    if (sdk == nullptr) return;
    const bool outer = std::exchange(tRunningKernelTasks, true);
    sdk->RunTasks();
    tRunningKernelTasks = outer;
}

// --- Entering ---------------------------------------------------------------------------------

bool LMRoomWebClientManager::loginRoom(const std::shared_ptr<LMRoomItem>& room) {
    if (!room) return false;
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return false;
    setGetRoomIDLimit(0);
    if (!LMWebClientManager::defaultWebClient().loginRoomWithID(room->ID())) return false;
    LogOutRoom();
    setWillEnterRoom(room);
    if (const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser())
        user->setUpCurrentRoomItemWithRoomItem(*room);
    return true;
}

void LMRoomWebClientManager::onGetRoomLoginInfoFailed(const std::string& reason) {
    if (getRoomIDLimit() > 2) {
        if (LMRoomWebClientDelegate* d = delegate()) d->OnLoginRoomFailed(kLoginTimeOut, reason);
        return;
    }
    const std::shared_ptr<LMRoomItem> room = willEnterRoom();
    if (room && LMWebClientManager::defaultWebClient().loginRoomWithID(room->ID())) {
        setGetRoomIDLimit(getRoomIDLimit() + 1);
    } else if (LMRoomWebClientDelegate* d = delegate()) {
        d->OnLoginRoomFailed(kNoNetwork, networkSetText());
    }
}

void LMRoomWebClientManager::enterRoom() {
    setLoginNumLimit(0);
    reconnecting_ = false;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (room && room->isLock()) {
        if (LMRoomWebClientDelegate* d = delegate()) d->OnNeedInputRoomPassword();
        return;
    }
    enterRoomPart2();
}

void LMRoomWebClientManager::enterRoomWithPassword(const std::optional<std::string>& password) {
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->setPassword(password);
    enterRoomPart2();
}

void LMRoomWebClientManager::enterRoomPart2() {
    if (isSuc()) return;
    if (networkReachable()) {
        enterRoomPart3();
    } else {
        loginAttemptsFailed(kNoNetwork, networkSetText());
    }
}

void LMRoomWebClientManager::enterRoomPart3() {
    roomLogOut();
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (!room) return;
    const std::optional<int> roomId = lmroom::kernelRoomId(room->ID());
    if (!roomId) {
        LUMORA_LOG("room %" PRId64 " has no 32-bit id: not entered", room->ID());
        if (LMRoomWebClientDelegate* d = delegate()) d->OnLoginRoomFailed(kLoginTimeOut, std::nullopt);
        return;
    }
    loginTimeOut_ = foundation::RunLoop::main().schedule(token_, kLoginTimeOutKey, kLoginTimeOutSeconds,
                                                         [this] { loginRoomOutTime(); });
    isSuc_.store(false);
    loginAttempt_.fetch_add(1);
    const std::string password = lmroom::gb18030(room->password());
    const uint16_t port = static_cast<uint16_t>(room->port());
    const std::string address = lmroom::gb18030(room->ipString());
    const std::string device = lmroom::gb18030(LMServices::current()->uniqueGlobalDeviceIdentifier());
    if (IBaseKernel* base = baseKernel()) {
        checkHandOffOpened();  // by roomLogOut above
        base->LoginRoom(*roomId, address.c_str(), port, password.c_str(), device.c_str());
    }
}

void LMRoomWebClientManager::loginRoomOutTime() { loginRoomOutTimePart(); }

void LMRoomWebClientManager::loginRoomOutTimePart() {
    cancelOutTime();
    if (isSuc()) return;
    if (loginNumLimit() <= 2) {
        if (networkReachable()) {
            setLoginNumLimit(loginNumLimit() + 1);
            performAfterDelay(kEnterRoomPart2Key, kLoginRetrySeconds, [this] { enterRoomPart2(); });
        } else {
            loginAttemptsFailed(kNoNetwork, networkSetText());
        }
    } else {
        loginAttemptsFailed(kLoginTimeOut, overTimeText());
    }
}

void LMRoomWebClientManager::loginAttemptsFailed(int code, const std::string& text) {
    if (reconnecting_) {
        reConnectionRoomPart(kReconnectSeconds);
        return;
    }
    // The person is told the entry failed: it ends here with its last attempt, whose
    // connection would otherwise still take a late login success and bring the room back
    // behind that tip. The screen that waited stays the delegate and hears why.
    LMRoomWebClientDelegate* const waiting = delegate();
    LogOutRoom();
    setDelegate(waiting);
    if (waiting) waiting->OnLoginRoomFailed(code, text);
}

void LMRoomWebClientManager::cancelOutTime() { foundation::RunLoop::main().cancel(token_, kLoginTimeOutKey); }

bool LMRoomWebClientManager::loginUnderWay() const {
    return loginTimeOut_ != 0 && foundation::RunLoop::main().isScheduled(loginTimeOut_);
}

// --- Leaving ----------------------------------------------------------------------------------

void LMRoomWebClientManager::LogOutRoom() {
    const bool left = lmroom::currentRoom() != nullptr;
    setIdleTimerDisabled(false);
    roomLogOut();
    // After the kernel has left the room: whatever its bodies handed to the main thread
    // carries the visit before this one and is dropped.
    roomGeneration_.fetch_add(1);
    clearData();
    // The left room's screen, pictures and engine buffers are freed over the next moments;
    // their pages then go back to the system. Never on a reconnection step, which keeps the room.
    if (left) foundation::FreedMemory::releaseAfter(kReleaseAfterLeavingSeconds);
}

void LMRoomWebClientManager::roomLogOut() {
    // The leave (and a login after it) waits for the kernel's thread, which may wait for room in
    // the hand-off.
    handOff_.open();
    isSuc_.store(false);
    cancelOutTime();
    cancelDelayedPerforms();
    withMedia([](LMRoomMediaLink& media) {
        media.closeAvsMedia();
        media.closeMedia();
    });
    LMPromotionManager::defaultManager().stop();
    withMedia([](LMRoomMediaLink& media) { media.setIsEnterRoom(false); });
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    IBaseKernel* base = baseKernel();
    if (room && base) {
        const std::optional<int> roomId = lmroom::kernelRoomId(room->ID());
        // Our own close ends the connection as a server's would: what it never acknowledged
        // is unsent (a later connection's end no longer knows these lines).
        checkHandOffOpened();
        if (roomId && base->LogoutRoom(*roomId)) markUnacknowledgedLines();
    }
    // The kernel has left the connection, and dispatches nothing of it from now on. An answer
    // it dispatched while this ran (a login success the network thread handled meanwhile)
    // belongs to an attempt that has ended: the flag it set goes, and what it handed on is
    // dropped by the attempt's mark.
    isSuc_.store(false);
    loginAttempt_.fetch_add(1);
}

void LMRoomWebClientManager::clearData() {
    initBase();
    if (const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser()) user->clearData();
}

void LMRoomWebClientManager::changeHermitState(bool hidden) {
    const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
    if (!user || user->power() <= 5) return;
    user->setIsHermitState(hidden);
    if (IBaseKernel* base = baseKernel()) base->ChangeUserState(hidden ? 1 : 0);
}

// --- Reconnecting -------------------------------------------------------------------------------

void LMRoomWebClientManager::reConnectionRoom(double delay) {
    onMainInRoom(roomGeneration_.load(), [this, delay] { reConnectionRoomPart(delay); });
}

void LMRoomWebClientManager::reConnectionRoomPart(double delay) {
    const uint64_t generation = roomGeneration_.load();
    roomLogOut();
    reconnecting_ = true;
    if (LMRoomWebClientDelegate* d = delegate()) d->OnExceptionInfo(reconnectionText(), 0);
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->clearUserData();
    onMainInRoom(generation, [this] { OnUserListRefresh(); });
    onMainInRoom(generation, [this] { postUserNumChange(1); });
    if (networkReachable()) {
        // Every step a fresh round of attempts.
        performAfterDelay(kEnterRoomPart2Key, delay, [this] {
            setLoginNumLimit(0);
            enterRoomPart2();
        });
    } else {
        performAfterDelay(kReconnectionKey, delay, [this, delay] { reConnectionRoom(delay); });
    }
    onMainInRoom(generation, [this] { postRoomReconnection(); });
}

void LMRoomWebClientManager::reConnectionRoom1(double delay) {
    onMainInRoom(roomGeneration_.load(), [this, delay] { reConnectionRoomPart1(delay); });
}

void LMRoomWebClientManager::reConnectionRoomPart1(double delay) {
    const uint64_t generation = roomGeneration_.load();
    roomLogOut();
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->clearUserData();
    onMainInRoom(generation, [this] { OnUserListRefresh(); });
    onMainInRoom(generation, [this] { postUserNumChange(1); });
    if (networkReachable()) {
        performAfterDelay(kEnterRoomPart2Key, delay, [this] { enterRoomPart2(); });
    } else {
        performAfterDelay(kReconnection1Key, delay, [this, delay] { reConnectionRoom1(delay); });
    }
}

void LMRoomWebClientManager::postRoomReconnection() {
    foundation::NotificationCenter::defaultCenter().post(kRoomLostReConnectionNotification);
}

void LMRoomWebClientManager::enterRoomTest() {
    createRoomObject();
    IBaseKernel* base = baseKernel();
    const std::optional<int> roomId = lmroom::kernelRoomId(LMServiceConfig::testRoomId());
    if (base == nullptr || !roomId) return;
    const std::string host = LMServiceConfig::testRoomHost();
    const std::string device = lmroom::gb18030(LMServices::current()->uniqueGlobalDeviceIdentifier());
    handOff_.open();
    checkHandOffOpened();
    base->LoginRoom(*roomId, host.c_str(), LMServiceConfig::testRoomPort(), "", device.c_str());
}

void LMRoomWebClientManager::addNoNetworkView() {
    performAfterDelay(kNoNetworkKey, 1.0, [this] { reConnectionRoom(kReconnectSeconds); });
}

// --- Kernel callbacks: entering (network thread) ------------------------------------------

void LMRoomWebClientManager::OnLoginSuccWithToken(int32_t token, int32_t roomState, int64_t roomProperty,
                                                  const std::optional<std::string>& topic,
                                                  const std::optional<std::string>& salutatory,
                                                  const std::optional<std::string>&) {
    // The answer counts for the attempt whose connection the kernel has now. Once that attempt
    // ended (a retry, a round's end, a leave: roomLogOut closed its connection) its steps are
    // dropped: the login time-out, the idle timer, the media and the screen are the next
    // attempt's or the next room's by then.
    const uint64_t attempt = loginAttempt_.load();
    onMainForAttempt(attempt, [] { setIdleTimerDisabled(true); });
    onMainForAttempt(attempt, [this] { cancelOutTime(); });
    if (isSuc_.exchange(true)) return;
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    onMainForAttempt(attempt, [this] { withMedia([](LMRoomMediaLink& media) { media.setIsEnterRoom(true); }); });
    onMainForAttempt(attempt, [] { LMPromotionManager::defaultManager().start(); });
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (room) room->setValusWithToken(token, roomState, roomProperty, topic, salutatory);
    // The recent lists belong to the main thread; a room entered stays among them even when
    // it was left before this ran.
    const bool enteredByRoom = isLoginRoom();
    const std::shared_ptr<LMHotUserItem> anchor = currentHotUserItem();
    onMain([room, enteredByRoom, anchor] {
        const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
        if (!user) return;
        if (enteredByRoom) {
            if (room) user->addRecentRoom(room->ID(), room->name());
        } else if (anchor) {
            user->addRecentAnchors(*anchor);
        }
    });
    onMainForAttempt(attempt, [this] { OnLoginRoomSucc(); });
}

void LMRoomWebClientManager::OnLoginRoomSucc() {
    reconnecting_ = false;
    performAfterDelay(kGiftListKey, kGiftListDelaySeconds, [this] { GiftList(); });
    if (LMRoomWebClientDelegate* d = delegate()) d->OnLoginRoomSucc();
}

void LMRoomWebClientManager::OnLoginFailed(int code, const std::optional<std::string>& errorString) {
    std::optional<std::string> reason;
    if (errorString && !errorString->empty()) reason = *errorString;
    if (code == 3 && reason) reason = memberFullText();
    // As a success: it counts only while its attempt's connection is the kernel's.
    const uint64_t attempt = loginAttempt_.load();
    onMainForAttempt(attempt, [this] { cancelOutTime(); });
    if (isSuc()) {
        onMainForAttempt(attempt, [this] { reConnectionRoomPart(kReconnectSeconds); });
        return;
    }
    onMainForAttempt(attempt, [this, code, reason] { OnLoginFailedPart(code, reason); });
}

void LMRoomWebClientManager::OnLoginFailedPart(int code, const std::optional<std::string>& reason) {
    reconnecting_ = false;  // the server refused: the room ends
    if (LMRoomWebClientDelegate* d = delegate()) d->OnLoginRoomFailed(code, reason);
}

void LMRoomWebClientManager::OnConnetAborted() {
    // The login attempt whose connection this was: a report that reaches the main thread
    // after a newer attempt began concerns a connection the kernel has left already.
    const uint64_t attempt = loginAttempt_.load();
    onMain([this, attempt] {
        if (attempt == loginAttempt_.load()) OnConnetAbortedPart();
    });
}

void LMRoomWebClientManager::OnConnetAbortedPart() {
    const bool loggingIn = loginUnderWay();
    cancelOutTime();
    if (isSuc()) {
        const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
        if (user && user->isGuest()) {
            char label[32];
            std::snprintf(label, sizeof label, "%" PRId64, user->ID());
            kits::Analytics::shared().event("ROOM_GUEST_USER_SQUEEZE_LOGOUT", label);
        }
        onMainInRoom(roomGeneration_.load(), [this] { postRoomReconnection(); });
        reConnectionRoom(kReconnectSeconds);
        return;
    }
    // Lost while logging in: the next of the round's attempts. Each loss counts as one of
    // them, so a server that refuses connections ends the round instead of being asked again
    // and again without pause. An entry tries again at once; a reconnection pauses as after a
    // time-out, so a refused port is asked at most once a second. A connection that closes
    // when no login waits (after a refusal was reported, say) starts nothing.
    if (!loggingIn || !lmroom::currentRoom()) return;
    if (loginNumLimit() > 2) {
        loginAttemptsFailed(kLoginTimeOut, overTimeText());
        return;
    }
    setLoginNumLimit(loginNumLimit() + 1);
    if (reconnecting_) {
        performAfterDelay(kEnterRoomPart2Key, kLoginRetrySeconds, [this] { enterRoomPart2(); });
    } else {
        enterRoomPart2();
    }
}

void LMRoomWebClientManager::OnVisitorUserInfo(int64_t visitorId, const std::optional<std::string>& nickName,
                                               int photoNum) {
    const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
    if (!user) return;
    user->setID(visitorId);
    user->setName(nickName);
    user->setPhoneNum(photoNum);
}
