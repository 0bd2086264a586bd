// The room manager: the one chat room the client can be in. It holds the room kernel's
// interfaces, registers the room process object (LMRoomProcess.h), enters a room (address
// lookup, login with time-out and retries, password), reconnects after a lost connection,
// leaves; files the room's users, microphones, speakers, notices, chat lines, flowers,
// gifts, awards and fireworks into the current room item; sends chat, flowers and gifts;
// loads the room's gift catalogue; opens the push-message connection and reads its
// messages. The screen that is its delegate hears everything on the main thread.
//
// Threads
//   - Main thread: entering, the time-out and reconnection steps, leaving, sending chat,
//     flowers and gifts, the gift catalogue, and every delegate call. Delayed steps are
//     main-loop timers of the manager (roomLogOut cancels them all, except the flower
//     cool-down, which must always end).
//   - Room kernel's network thread: the kernel callbacks (the methods called by the room
//     process object). They change the model there, under its per-list locks, and reach the
//     screens only through calls handed to the main thread, in the order they were issued.
//   - The hand-off to the main thread (handOff()): every call for the main thread goes
//     through it and runs there in batches, so the lines of a burst share one turn of the
//     main loop (and a screen's refresh, foundation::MainHandOff::atBatchEnd). Once
//     kHandOffCapacity calls wait, chat lines still on dataProcessQueue counted among them,
//     the network thread waits for room there while the kernel's tasks run (switchTheard;
//     calls from other threads never wait, so a line's calls may pass the bound), so
//     a room that sends faster than the screens show holds back its socket instead of
//     growing memory, and nothing is dropped. The main thread opens the hand-off before it
//     waits for that thread (entering or leaving a room), and for good when the process ends.
//   - dataProcessQueue (one line at a time, so lines are sent and filed in order): the chat
//     operations, which pass the word filter.
//
// Other managers: the account manager reaches this one through LMAccountLinks (installed
// when the program starts), the web manager's room address lookup through
// LMRoomLookupListener (the manager registers itself), the media manager through
// LMRoomMediaLink (installed by the media manager).
//
// Reply codes of the send operations: SendChat 1-6 (5: queued; the outcome follows as
// OnSendChatResult: -1 sent, 0 refused by the kernel (the line is filed marked unsent),
// 3 target gone, 4 illegal word, 5 public chat not allowed),
// SendFlowerWithToID 1-4 with 1001/1003/1004, SendGift 1-5 with 1001/1003 (1: sent, the
// outcome follows as OnSendGiftResult).
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "RoomKernel/SdkKernel.h"
#include "RoomKernel/RoomRequests.h"
#include "RoomKernel/base/MediaInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/MainHandOff.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMAVSInfoItem;
class LMBaseMessageItem;
class LMCurrentRoomItem;
class LMCurrentUserItem;
class LMFireWorksMessageItem;
class LMHotUserItem;
class LMMessageItem;
class LMMicInfoItem;
class LMRoomItem;
class LMUserItem;

// Notifications posted on the main thread (object nil unless said).
inline constexpr const char* kRoomLostReConnectionNotification = "RoomLostReConnection";
inline constexpr const char* kUserNumChangeNotification = "userNumChange";
// Object: the LMUserItem's address (or nil); userInfo: std::shared_ptr<LMUserItem>.
inline constexpr const char* kUserInfoChangedNotification = "UserInfoChanged";
// userInfo: the push message's text (std::string).
inline constexpr const char* kFlowerNotifcationNotification = "FlowerNotifcation";

// The room screen (all optional, empty by default; every call on the main thread).
class LMRoomWebClientDelegate {
public:
    using MessagePtr = std::shared_ptr<LMBaseMessageItem>;

    virtual ~LMRoomWebClientDelegate() = default;

    virtual void OnLoginRoomSucc() {}
    // 1001 no network, 2 time-out or address lookup failed, the kernel's 1 to 4.
    virtual void OnLoginRoomFailed(int /*code*/, const std::optional<std::string>& /*reason*/) {}
    virtual void OnNeedInputRoomPassword() {}
    virtual void OnExceptionInfo(const std::string& /*text*/, int /*type*/) {}
    virtual void OnUserListRefresh() {}
    virtual void OnUserInfoRefresh(int64_t /*userId*/) {}
    virtual void OnUserEnter(int64_t /*userId*/) {}
    virtual void OnUserLeave(int64_t /*userId*/) {}
    // The argument is always nil.
    virtual void OnMicList(const void* /*nil*/) {}
    virtual void OnSpeakerList() {}
    virtual void OnMicOrderList() {}
    virtual void OnPublicChatNotify(const MessagePtr& /*message*/) {}
    virtual void OnPrivateChatNotify(const MessagePtr& /*message*/) {}
    // Lines filed as sent were marked unsent: the server never had them.
    virtual void OnChatLinesUnsent() {}
    virtual void OnSendChatResult(int /*result*/) {}
    // The same outcome with the text of its line as it was given to SendChat; by default
    // OnSendChatResult. The manager calls this one.
    virtual void OnSendChatLineResult(int result, const std::string& /*text*/) { OnSendChatResult(result); }
    virtual void OnSendGiftResult(int /*result*/) {}
    virtual void OnBalanceNotify() {}
    // A non-empty array of {"AwardPropTimes", "AwardPropMultiple"}.
    virtual void OnAwardPropInfo(const foundation::Json& /*entries*/) {}
    // {"AwardCount", "AwardTimes", "userID", "userName", "aiGiftID", "uPoint"}.
    virtual void OnAwardBIGsurpriseInfo(const foundation::Json& /*award*/) {}
    virtual void OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>& /*item*/) {}
    virtual void OnUserBeOperatedNotify(int64_t /*managerId*/, int64_t /*userId*/, int /*opType*/,
                                        const std::string& /*text*/) {}
    virtual void OnUserInfoChanged(const std::shared_ptr<LMUserItem>& /*user*/) {}
    virtual void OnUserGeneralInfo(const std::shared_ptr<LMMessageItem>& /*message*/, int /*type*/) {}
    // Declared; the manager never sends these.
    virtual void OnUserHermitStateChanged(int64_t /*userId*/) {}
    virtual void OnBroadCast() {}
    virtual void OnChatVerifyCode(const std::string& /*code*/) {}
    virtual void OnLoudSpeakerNotify() {}
    virtual void OnPeerNotify() {}
    virtual void OnSellerNotify(int64_t /*userId*/, bool /*isNewUser*/) {}
    virtual void OnLoudSpeakerResult(int /*result*/, const std::optional<std::string>& /*reason*/) {}
    // Sent by the settings utility when saving a picture to the album ended.
    virtual void savePhotosAlbumSuc(bool /*saved*/) {}
    // Outside the protocol proper.
    virtual void OnGetGiftListSuc() {}
    virtual void OnNetworkLostRateWithMicIndex(int /*micIndex*/) {}
};

// What the room manager asks of the media manager. Every call is made on the main thread.
// Until one is installed (LMRoomWebClientManager::setMediaLink) the calls go nowhere.
class LMRoomMediaLink {
public:
    virtual ~LMRoomMediaLink() = default;
    virtual void openAvsMicWithIndexNum(int micIndex) = 0;
    virtual void closeAvsMicWithIndexNum(int micIndex) = 0;
    virtual void closeAvsMedia() = 0;
    virtual void closeMedia() = 0;
    virtual void setIsEnterRoom(bool entered) = 0;
    // The room's media servers as last reported: replaces the media manager's list.
    virtual void setAvsInfoList(std::vector<std::shared_ptr<LMAVSInfoItem>> servers) = 0;
    virtual void createAvsMeaia() = 0;
};

// A chat line to send: runs on dataProcessQueue.
class LMRoomSendChatMessageOperation : public foundation::Operation {
public:
    LMRoomSendChatMessageOperation(int chatType, int64_t ID, std::optional<std::string> content, bool isPublic);
    void main() override;

    int chatType;
    int64_t ID;  // target, 0 everybody
    std::optional<std::string> content;
    bool isPublic;
    // The visit it was queued in, and that visit's room: the line is filed there and shown
    // only while that room is entered.
    uint64_t visit;
    std::shared_ptr<LMCurrentRoomItem> room;
};

// A received chat line to file: runs on dataProcessQueue.
class LMRoomChatMessageOperation : public foundation::Operation {
public:
    LMRoomChatMessageOperation(int chatType, int64_t fromID, int64_t toID, std::optional<std::string> mood,
                               std::optional<std::string> control, std::optional<std::string> content);
    void main() override;

    int chatType;
    int64_t IDFrom;
    int64_t IDTo;
    std::optional<std::string> mood;
    std::optional<std::string> control;
    std::optional<std::string> content;
    // The visit the line came in, and that visit's room (see the sending operation).
    uint64_t visit;
    std::shared_ptr<LMCurrentRoomItem> room;
    // The line's place in the manager's hand-off to the main thread, kept until it was filed.
    foundation::MainHandOff::Reservation place;
};

class LMRoomWebClientManager : public LMWebClientHTTPDelegate, public LMRoomLookupListener {
public:
    // Results of SendChat.
    static constexpr int kChatMayNotSpeak = 1;
    static constexpr int kChatHiddenPublic = 2;
    static constexpr int kChatTargetAbsent = 3;
    static constexpr int kChatEmpty = 4;
    static constexpr int kChatQueued = 5;
    static constexpr int kChatTargetHiddenPublic = 6;
    // Outcomes of a queued line (OnSendChatResult).
    static constexpr int kChatSent = -1;
    static constexpr int kChatNotSent = 0;
    static constexpr int kChatIllegalWord = 4;
    static constexpr int kChatPublicForbidden = 5;
    // Shared result codes.
    static constexpr int kDone = 1;
    static constexpr int kNoNetwork = 1001;
    static constexpr int kGuestNotAllowed = 1003;
    static constexpr int kUserHidden = 1004;
    // OnLoginRoomFailed codes of the manager itself.
    static constexpr int kLoginTimeOut = 2;

    static constexpr const char* kClientVersion = "2.41.390";
    static constexpr uint8_t kProductId = 12;
    static constexpr uint16_t kPushAppType = 26;
    // A round of logins: up to four attempts, each given 3 s for its answer, the next 1 s
    // after one timed out (or was lost, when reconnecting; at once when entering). A
    // reconnection step waits 5 s, then runs a round, and a failed round starts the next
    // step: a step begins every 8 s against a server that refuses or resets connects, every
    // 20 s against one that never answers.
    static constexpr double kLoginTimeOutSeconds = 3.0;
    static constexpr double kLoginRetrySeconds = 1.0;
    static constexpr double kReconnectSeconds = 5.0;
    static constexpr double kFlowerCoolDownSeconds = 5.0;
    static constexpr double kGiftListDelaySeconds = 2.0;
    static constexpr double kGiftListRetrySeconds = 30.0;
    static constexpr int kGiftListEntry = 12;
    static constexpr int kBigSurpriseTimes = 500;
    static constexpr const char* kMoodTemplate = "%1对%2说：";
    // Calls (and chat lines on their way) that may wait for the main thread at once.
    static constexpr size_t kHandOffCapacity = 512;

    // The user-notice texts of the manager's own failures.
    static std::string networkSetText();     // ERROR_NETWORK_SET_NETWORK
    static std::string overTimeText();       // ERROR_NETWORK_OVER_TIME
    static std::string memberFullText();     // ERROR_CBY_MEMBER_FULL
    static std::string reconnectionText();   // EXCEPTION_RECONNECTIONROOM_INFO
    static std::string illegalNoticeText();  // TIP_RECEVIE_CHECK_ILLEGAL_WORD
    static std::string emptyMicName();       // FLOWER_MESSAGE14

    static LMRoomWebClientManager& defaultWebClient();
    // Forgets the manager's state as a new manager would have it (nothing calls this).
    static void delelteWebClient();

    LMRoomWebClientManager();
    ~LMRoomWebClientManager() override;
    LMRoomWebClientManager(const LMRoomWebClientManager&) = delete;
    LMRoomWebClientManager& operator=(const LMRoomWebClientManager&) = delete;

    // --- Fields ------------------------------------------------------------------------------

    // Set by screens on the main thread, cleared by clearData.
    LMRoomWebClientDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(LMRoomWebClientDelegate* delegate) { delegate_.store(delegate); }

    LM_ATOMIC_OBJECT(std::shared_ptr<LMRoomItem>, willEnterRoom, setWillEnterRoom)
    LM_ATOMIC_SCALAR(bool, isSuc, setIsSuc, false)
    LM_ATOMIC_SCALAR(bool, canSendFlower, setCanSendFlower, true)
    LM_ATOMIC_SCALAR(int, loginNumLimit, setLoginNumLimit, 0)
    LM_ATOMIC_SCALAR(int, getRoomIDLimit, setGetRoomIDLimit, 0)
    LM_ATOMIC_SCALAR(bool, isLoginRoom, setIsLoginRoom, true)
    LM_ATOMIC_OBJECT(std::shared_ptr<LMHotUserItem>, currentHotUserItem, setCurrentHotUserItem)
    LM_ATOMIC_OBJECT(std::shared_ptr<LMMessageItem>, messageItem, setMessageItem)

public:
    // The chat operations' queue; replaced by initBase.
    std::shared_ptr<foundation::OperationQueue> dataProcessQueue() const;
    // What waits for the main thread (see Threads above).
    const foundation::MainHandOff& handOff() const { return handOff_; }
    // Award messages waiting for their gift notice (a copy of the list).
    std::vector<std::shared_ptr<LMMessageItem>> awardMessageList() const;

    // --- The room kernel ----------------------------------------------------------------------

    // Process-wide; null until createRoomObject.
    static ISdkKernel* roomKernel();
    static IBaseKernel* baseKernel();
    static IMediaKernel* mediaKernel();
    static IValueAddedKernel* valueAddedKernel();
    static IMpsKernel* mpsKernel();
    // Tests: a stand-in for the kernel's requests until the next createRoomObject.
    static void setBaseKernel(IBaseKernel* base);

    // Main thread, after each account login: takes the kernel, registers the process object,
    // tells the kernel the client and the user.
    void createRoomObject();
    void setUserInfo();
    // Type 0 (photo) and 1 (name) are sent; false without a kernel.
    bool modifyUserInfoWithType(int type, const std::optional<std::string>& value);
    // Runs the kernel's posted tasks on the calling thread (the network thread).
    void switchTheard();

    // --- Links to other managers ----------------------------------------------------------------

    void setMediaLink(std::shared_ptr<LMRoomMediaLink> link);
    std::shared_ptr<LMRoomMediaLink> mediaLink() const;

    // --- Entering and leaving (main thread) ---------------------------------------------------

    // False when offline or the lookup could not start; true: the answer follows through the
    // delegate, which the caller sets after this call.
    bool loginRoom(const std::shared_ptr<LMRoomItem>& room);
    // The web manager's lookup failed.
    void onGetRoomLoginInfoFailed(const std::string& reason) override;
    // The lookup stored the room's address into the current room item.
    void enterRoom() override;
    void enterRoomWithPassword(const std::optional<std::string>& password);
    void enterRoomPart2();
    void enterRoomPart3();
    void loginRoomOutTime();
    void loginRoomOutTimePart();
    void cancelOutTime();
    // A login attempt is under way: sent, its time-out pending.
    bool loginUnderWay() const;
    // The room was lost while the user was in it and is being logged in again (isSuc is NO
    // meanwhile); the current room item is kept.
    bool isReconnecting() const { return reconnecting_; }
    void LogOutRoom();
    void roomLogOut();
    void clearData();
    void initBase();
    void changeHermitState(bool hidden);
    // A reconnection step after `delay` seconds (tells the screen, clears the users). Any
    // thread: the step is queued for the main loop and dropped there if the room was left
    // (LogOutRoom) in between.
    void reConnectionRoom(double delay);
    void reConnectionRoomPart(double delay);
    // The same without telling the screen (account switch in a room).
    void reConnectionRoom1(double delay);
    void reConnectionRoomPart1(double delay);
    void postRoomReconnection();
    // A login to the configured test room (nothing calls this).
    void enterRoomTest();
    // A reconnection step in a second (nothing calls this).
    void addNoNetworkView();

    // --- Kernel callbacks: entering (network thread) --------------------------------------

    void OnLoginSuccWithToken(int32_t token, int32_t roomState, int64_t roomProperty,
                              const std::optional<std::string>& topic, const std::optional<std::string>& salutatory,
                              const std::optional<std::string>& roomPsw);
    void OnLoginFailed(int code, const std::optional<std::string>& errorString);
    // Any thread: the room connection is gone (closed or reset by the server, refused, or
    // found dead). In the room the reconnection steps start; during a login the next attempt.
    void OnConnetAborted();
    void OnVisitorUserInfo(int64_t visitorId, const std::optional<std::string>& nickName, int photoNum);
    // Main thread.
    void OnLoginRoomSucc();
    void OnLoginFailedPart(int code, const std::optional<std::string>& reason);
    void OnConnetAbortedPart();

    // --- Kernel callbacks: users, microphones, room (network thread) ------------------------

    void OnUserEnter(int64_t userId, const std::optional<std::string>& nickName, int photoNum, int power,
                     int userState, int voiceState, int flag, bool isLast);
    void OnUserDataEx(int64_t userId, int peerLevel, int vipLevel, int seller, int applaudCount, int babyCount,
                      int masterCount, int wealthGodCount, int flag, int professionType, int professionTypeLevel,
                      int professionGrowValue, bool isLast);
    void OnUserLeave(int64_t userId, int type, const std::optional<std::string>& reason);
    void OnUserInfoChanged(int64_t userId, int type, const std::optional<std::string>& value);
    void OnUserHermitStateChanged(int64_t userId, bool hermitState);
    void OnPeerNotify(int64_t userId, int peerLevel, bool isNewUser);
    void OnSellerNotify(int64_t userId, bool isNewUser);
    void addPeerMessageItem(int64_t userId, bool isNew);
    void OnMicItem(int micIndex, bool supportVideo, int micState, int timeLen, int64_t managerUserID, int speakTime,
                   int musKBitsPerSec);
    void OnMicCount();
    void OnDstUserID(int64_t dstUserId, int64_t speakerId, int micIndex, const RKN_STRU_VIDEO_INFO& videoInfo,
                     const RKN_STRU_AUDIO_INFO& audioInfo);
    void OnSpeakerList();
    void OnMicOrderList(const int64_t* userIds, int count);
    void OnMicTimeChanged(int64_t operatorId, int micIndex, int minute);
    void OnManageMicStateNotify(int64_t operatorId, int micIndex, int type, bool state);
    void OnGiveMic(int64_t value, int64_t userId);
    // Any thread (the media engine's statistics): the delegate hears that the microphone's
    // speaker loses packets, on the main thread.
    void OnNetworkLostRateWithMicIndex(int micIndex);
    void OnAVSChangedType(int type, int count, const RKN_STRU_AVS_INFO* avsList);
    void OnRoomStateChangedNotify(int64_t operatorId, int propType, bool value);
    void OnRoomPropertyChangedNotify(int64_t operatorId, const std::optional<std::string>& topic,
                                     const std::optional<std::string>& salutatory,
                                     const std::optional<std::string>& extPassword, bool extLocked, bool extEnabled);
    void OnUserBeOperatedNotify(int64_t managerId, int64_t userId, int opType,
                                const std::optional<std::string>& apszDescribe);
    void OnBroadCast(int64_t senderId, const std::optional<std::string>& castContent);

    // Main-thread halves (each tells the delegate).
    struct OperatedInfo {
        int64_t ai64ManagerID = 0;
        int64_t ai64UserID = 0;
        int byOpType = 0;
        std::string theMineDes;
    };
    void OnUserEnter(int64_t userId);
    void OnUserLeave(int64_t userId);
    void OnUserInfoChanged(const std::shared_ptr<LMUserItem>& user);
    void OnUserHermitStateChanged(int64_t userId);
    void OnUserInfoRefresh(int64_t userId);
    void OnUserListRefresh();
    void postUserNumChange(int number);
    void OnMicList(const void* nil);
    void OnSpeakerListPart();
    void OnMicOrderList();
    void OnUserBeOperatedNotify(const OperatedInfo& info);
    void OnPublicChatNotify(const std::shared_ptr<LMBaseMessageItem>& message);
    void OnPrivateChatNotify(const std::shared_ptr<LMBaseMessageItem>& message);

    // --- Chat and flowers ---------------------------------------------------------------------

    // Main thread; see the result codes above.
    int SendChat(int chatType, int64_t ID, const std::optional<std::string>& content, bool isPublic);
    // Queue thread: texts are GB18030. The kernel's result: 1 taken, 0 refused (or no kernel).
    int sendChatPart(int chatType, int64_t ID, const std::string& mood, const std::string& content,
                      const std::string& control);
    // Queue thread: sendChatPart for a line filed as the items given (null ones skipped),
    // which it marks sent or unsent; a line taken is watched until the server acknowledged
    // it or its connection ended. True when taken.
    bool sendChatLine(int chatType, int64_t ID, const std::string& mood, const std::string& content,
                      const std::string& control, const std::shared_ptr<LMMessageItem>& publicItem,
                      const std::shared_ptr<LMMessageItem>& privateItem);
    // Kernel thread, when the room's connection ended (or roomLogOut, when it closed it): the
    // lines watched that the server never acknowledged are marked unsent and the screen is
    // told (OnChatLinesUnsent).
    void markUnacknowledgedLines();
    // The outcome of a queued line, with its text, to the delegate on the main thread.
    void sendChatResult(int result, std::string text);
    // Network thread.
    void OnChatMessage(int chatType, int64_t fromId, int64_t toId, const std::optional<std::string>& mood,
                       const std::optional<std::string>& control, const std::optional<std::string>& content);
    bool isHasWrongInfo(const std::optional<std::string>& text) const;
    // Sixteen digits in a row.
    bool isExistChar(const std::optional<std::string>& text) const;
    void OnUserGeneralInfo(int64_t userId, int type);
    struct GeneralInfo {
        std::shared_ptr<LMMessageItem> MessageItem;
        int type = 0;
    };
    void OnUserGeneralInfo(const GeneralInfo& info);  // main
    int SendFlowerWithToID(int64_t toId, int index);
    int SendFlowerWithToID(int64_t toId);
    void openSendFlower();
    void OnFlowerFrom(int64_t fromId, int64_t toId, int flowerIndex);
    void addFlowerMessageItemWithFromID(int64_t fromId, int64_t toId, int flowIndex);
    void OnChatVerifyCode(const std::optional<std::string>& code);
    void OnChatVerify();

    // --- Gifts, awards, fireworks, balance ----------------------------------------------------

    std::string giftListUrl() const;  // of the current room; "" outside a room
    void GiftList();
    void GiftListPart2();
    void receiveData(const foundation::Notification& reply) override;
    void receiveErro(const foundation::Notification& failure) override;
    void getGiftListResult(const std::optional<std::string>& body);
    int SendGift(int64_t userId, int64_t giftID, const std::optional<std::string>& giftName, int useCount);
    void OnSendGiftResult(int result, int64_t userId, int giftID, const std::optional<std::string>& giftName,
                          int count);
    void OnSendGiftResult(int result);  // main
    void OnGiftNotifyWithFromId(int64_t fromId, const std::optional<std::string>& fromName, int64_t toId,
                                const std::optional<std::string>& toName, int64_t giftId,
                                const std::optional<std::string>& giftName, int useCount, int packBeginNum,
                                int recvCount, int packMark);
    std::shared_ptr<LMMessageItem> messageItemWithGiftPackMark(int packMark) const;
    void OnAwardPropInfo(int packMark, int64_t userId, const std::optional<std::string>& userName, int giftID,
                         int maxTimes, int multiple, int times);
    void OnAwardPropList(const foundation::Json& entries, int packMark);
    void OnAwardPropInfo(const foundation::Json& entries);  // main
    void OnAwardBIGsurprise(const foundation::Json& award);
    void OnAwardBIGsurpriseInfo(const foundation::Json& award);  // main
    void OnFireWorksNotify(int64_t userId, const std::optional<std::string>& userName, int giftID, int useCount,
                           int64_t gainPoint);
    void OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>& item);  // main
    void OnBalanceNotify(int64_t balance);
    void OnBalanceNotify();     // main
    // Main: the account manager's delegate hears that the balance changed.
    void OnOMGUserBalance();
    // 1 hidden, 2 illegal word, else sent (1).
    int SendLoudSpeaker(int type, const std::optional<std::string>& control, const std::optional<std::string>& content);
    void OnLoudSpeakerResult(int result, const std::optional<std::string>& reason);
    void OnLoudSpeakerResult(int result);  // main

    // --- Push messages ------------------------------------------------------------------------

    void ConnectMps();
    void closeConnectMPS();
    void OnMpsNotifyWithData(const std::optional<std::string>& text);

    // Tests: the state of a new manager (the kernel and the media link stay; the manager
    // listens to the web manager's room lookups again).
    void resetForTesting();

private:
    friend class LMRoomSendChatMessageOperation;
    friend class LMRoomChatMessageOperation;

    // Runs on the main thread after what was handed before, through the hand-off (waiting
    // there for room on the kernel's thread while it runs the kernel's tasks).
    void onMain(std::function<void()> task);
    // How a call or a line handed from this thread waits for room in the hand-off.
    static foundation::MainHandOff::Wait handOffWait();
    // At the process's end: no thread waits in the hand-off any more.
    static void openHandOffForGood();
    // The kernel's leave and login wait for its network thread, which may be waiting for room
    // in the hand-off: a main-thread path opens the hand-off before it calls them. An assertion
    // (on in the sanitizer builds, which run the tests) stops a path that does not.
    void checkHandOffOpened() const;
    void performAfterDelay(const std::string& key, double seconds, std::function<void()> task);
    void cancelDelayedPerforms();
    void withMedia(const std::function<void(LMRoomMediaLink&)>& call);
    void fileNotice(int64_t managerId, int64_t userId, int noticeType, const std::optional<std::string>& text);
    void sendOperatedText(int64_t managerId, int64_t userId, int opType, std::string text);
    void removeAwardMessage(const std::shared_ptr<LMMessageItem>& message);
    // The login attempts ended without an answer: the next reconnection step, or the entry's
    // failure with `code` and `text`, the room left first (LogOutRoom) so that nothing its
    // last attempt still receives is taken.
    void loginAttemptsFailed(int code, const std::string& text);
    // Queues work for the main loop that runs only while the room of `generation` is still
    // the one entered (no LogOutRoom since).
    void onMainInRoom(uint64_t generation, std::function<void()> task);
    // The same for the room entered now: what a room sends (its users, chat, microphones,
    // gifts, awards, media servers) never reaches the next room's screen or the media link.
    // A kernel callback posts with this; a leave waits for the body being dispatched, so the
    // visit it reads is the one the body came in.
    void onMainForRoom(std::function<void()> task);
    // The same for a login answer: it runs only while the login attempt marked `attempt` (read
    // when the kernel dispatched the answer) is still the one whose connection the kernel has.
    void onMainForAttempt(uint64_t attempt, std::function<void()> task);
    uint64_t currentVisit() const { return roomGeneration_.load(); }
    static bool networkReachable();

    std::atomic<LMRoomWebClientDelegate*> delegate_{nullptr};
    mutable std::mutex queueMutex_;
    std::shared_ptr<foundation::OperationQueue> dataProcessQueue_;
    mutable std::mutex awardMutex_;
    std::vector<std::shared_ptr<LMMessageItem>> awardMessageList_;
    mutable std::mutex linkMutex_;
    std::shared_ptr<LMRoomMediaLink> mediaLink_;
    struct SentLine {
        KernelSendMark mark;
        std::shared_ptr<LMMessageItem> publicItem;
        std::shared_ptr<LMMessageItem> privateItem;
    };
    // Held across a line's send and its filing here, so an end of the connection sees it.
    mutable std::mutex sentLinesMutex_;
    std::deque<SentLine> sentLines_;  // in the order sent
    foundation::RunLoop::TimerId loginTimeOut_ = 0;  // main thread
    // Main thread: the logins are a reconnection of a room lost while the user was in it.
    // Each step then starts a round of attempts of its own, and a round that fails for any
    // reason but the server's refusal schedules the next step.
    bool reconnecting_ = false;
    // The mark of the login attempt whose connection the kernel has: a new login and every
    // close of the room's connection (roomLogOut, once the kernel has left it) move it on.
    std::atomic<uint64_t> loginAttempt_{0};
    // Rooms left so far (LogOutRoom): the mark of a visit. A reconnection keeps it; a room
    // left and entered again is a new visit.
    std::atomic<uint64_t> roomGeneration_{0};
    // A microphone report as it arrives, item by item, until its end hands it to the room.
    std::mutex micReportMutex_;
    bool micReportOpen_ = false;
    std::vector<std::shared_ptr<LMMicInfoItem>> micReport_;
    foundation::MainHandOff handOff_{kHandOffCapacity};

    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};
