// Room events into the model and the screens: users, microphones, speakers, the mic queue,
// room state, manager operations, broadcasts, media servers. The kernel callbacks run on the
// room kernel's network thread; the main-thread halves tell the delegate.
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Valid microphone indexes are 0 to 3. OnMicItem and OnDstUserID return on any other index before
// they touch the room.
constexpr int kMicCount = 4;

// A missing name is looked up as empty text, so callers always get a string and never have to
// handle nullopt again.
std::string localizedNick(const std::optional<std::string>& nickName) {
    return LMStringCategory::currentAppLocatiString(nickName.value_or(""));
}

// What a manager operation tells the own user: the text sent to the delegate, and whether
// the notice is filed too.
struct OperationRule {
    // Compared with the opType of OnUserBeOperatedNotify. Each type stands once in the table, and
    // the search stops at the first match.
    int type;
    // The text is formatted with the manager's name first and the description second, so a
    // translation under this key has to keep its %@ marks in that order.
    const char* key;
    const char* fallback;
    // False for the removal texts: there the delegate's text is all that the own user gets, and no
    // notice is added to the room.
    bool notice;  // the own user also gets the notice
};

// Shared by the six removal types. Each still has its own key, so their translations can differ
// while the fallback stays the same.
constexpr const char* kKickedText = "您已经被管理员:%@请出,原因:%@";

// Types 40, 41 and 100 are missing because OnUserBeOperatedNotify handles them before it searches
// here. An own operation of a type not listed ends as a plain notice.
constexpr OperationRule kOwnOperationTexts[] = {
    {10, "ROOM_WEBCLICT_TEXT9", "管理员[%@]任命您为临时管理员！", true},
    {11, "ROOM_WEBCLICT_TEXT10", "管理员[%@]取消了您的临时管理员权利！", true},
    {12, "ROOM_WEBCLICT_TEXT11", "管理员[%@]暂时禁止了您的发言权！", true},
    {13, "ROOM_WEBCLICT_TEXT12", "您的发言权已经恢复！", true},
    {14, "ROOM_WEBCLICT_TEXT13", kKickedText, false},
    {15, "ROOM_WEBCLICT_TEXT14", kKickedText, false},
    {16, "ROOM_WEBCLICT_TEXT15", kKickedText, false},
    {29, "ROOM_WEBCLICT_TEXT16", kKickedText, false},
    {30, "ROOM_WEBCLICT_TEXT17", kKickedText, false},
    {31, "ROOM_WEBCLICT_TEXT18", kKickedText, false},
    {32, "ROOM_WEBCLICT_TEXT8", "室主[%@]任命您为管理员！", true},
};

}  // namespace

// --- Helpers ----------------------------------------------------------------------------------

void LMRoomWebClientManager::fileNotice(int64_t managerId, int64_t userId, int noticeType,
                                        const std::optional<std::string>& text) {
    // Without a room the notice is not stored, but it is still handed on for the delegate. The
    // room and the delegate share one object, and the room has it before the hand-over.
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    auto notice = std::make_shared<LMPublicNoticeMessageItem>(managerId, userId, noticeType, text);
    if (room) room->addMessageItem(notice);
    onMainForRoom([this, notice] { OnPublicChatNotify(notice); });
}

// --- Users ------------------------------------------------------------------------------------

void LMRoomWebClientManager::OnUserEnter(int64_t userId, const std::optional<std::string>& nickName, int photoNum,
                                         int power, int userState, int, int flag, bool isLast) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
    if (!room) return;
    // The own user is represented in the room by the current-user object itself, so what is set on
    // one is seen through the other.
    const bool isOwn = own && own->ID() == userId;
    // Every kind of report looks the user up, so an entry for a present user updates it and
    // other users' name, photo, state and power changes apply.
    std::shared_ptr<LMUserItem> item;
    if (isOwn) {
        own->setUserID(userId, nickName, photoNum, power, userState, 0, 0);
        // The own user can be reported more than once; the check keeps a second report from adding
        // a second entry.
        if (!room->isExistUser(userId)) room->addUserItem(own);
        item = own;
    } else {
        item = room->userItemWithId(userId);
    }
    // Flags 0 and 1 carry a whole user and add one that is unknown. Flags 3, 4, 5 and 7 change one
    // field of a user already in the room and never add anybody.
    switch (flag) {
    case 0:
    case 1:
        if (item) {
            // The own name is passed as reported, since setUserID above has just stored it that
            // way; other users' names go through localizedNick first.
            item->setUserID(userId, isOwn ? nickName : std::optional<std::string>(localizedNick(nickName)), photoNum,
                            power, userState, 0, 0);
        } else {
            // The item is filled before the room gets it, so nobody reading the room finds a user
            // without an id.
            auto user = std::make_shared<LMUserItem>();
            user->setUserID(userId, localizedNick(nickName), photoNum, power, userState, 0, 0);
            room->addUserItem(user);
        }
        onMainForRoom([this, userId] { OnUserEnter(userId); });
        break;
    case 3:
        if (item) item->setName(localizedNick(nickName));
        break;
    case 4:
        if (item) item->setPhoneNum(photoNum);
        break;
    case 5:
        if (item) item->setState(userState);
        break;
    case 7:
        if (item) item->setPower(power);
        break;
    default: break;
    }
    // Another user's flag 0 or 1 is already told through OnUserEnter, so it needs no refresh. For
    // example, flag 7 for another user gives only the refresh, flag 1 for another user only the
    // entry, and flag 1 for the own user both.
    if (flag >= 2 || isOwn) onMainForRoom([this, userId] { OnUserInfoRefresh(userId); });
    onMainForRoom([this] { postUserNumChange(1); });
    // Entries come in a series, and only the last one redraws the list: 200 users entering give
    // one list refresh, not 200.
    if (isLast) onMainForRoom([this] { OnUserListRefresh(); });
}

void LMRoomWebClientManager::OnUserEnter(int64_t userId) {
    // The delegate is asked for when this half runs, not when the kernel reported, and nothing
    // happens if there is none by then. The other forwarding halves work the same way.
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserEnter(userId);
}

void LMRoomWebClientManager::OnUserDataEx(int64_t userId, int peerLevel, int vipLevel, int seller, int applaudCount,
                                          int babyCount, int masterCount, int wealthGodCount, int flag,
                                          int professionType, int professionTypeLevel, int professionGrowValue,
                                          bool isLast) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMUserItem> user = room ? room->userItemWithId(userId) : nullptr;
    if (!user) return;
    // The three profession values belong together. A whole report and flag 13 both set them
    // through this lambda, so neither can leave a type with another type's level.
    const auto setProfession = [&] {
        user->setProType(professionType);
        user->setProLebel(professionTypeLevel);
        user->setProGrowValue(professionGrowValue);
    };
    // These flags are numbered differently from those of OnUserEnter: 3 is the peer level here but
    // the name there, and 4 the VIP level here but the photo there. Flags 0 and 1 mean a whole
    // report in both.
    switch (flag) {
    case 0:
    case 1:
        user->setVipLevel(vipLevel);
        user->setPeerLevel(peerLevel);
        user->setIsSeller(seller != 0);
        user->setApplaudCount(applaudCount);
        user->setBabyCount(babyCount);
        user->setMasterCount(masterCount);
        user->setWealthGodCount(wealthGodCount);
        setProfession();
        if (peerLevel > 0 && !lmroom::isOwn(userId)) addPeerMessageItem(userId, flag == 1);
        break;
    case 3: user->setPeerLevel(peerLevel); break;
    case 4: user->setVipLevel(vipLevel); break;
    case 5: user->setIsSeller(seller != 0); break;
    case 8: user->setApplaudCount(applaudCount); break;
    case 9: user->setBabyCount(babyCount); break;
    case 10: user->setMasterCount(masterCount); break;
    case 11: user->setWealthGodCount(wealthGodCount); break;
    case 13: setProfession(); break;
    default: break;
    }
    if (isLast) onMainForRoom([this] { OnUserListRefresh(); });
    // Sent for every flag, even one that changed nothing above, while the list refresh waits for
    // the last report of a series.
    onMainForRoom([this, userId] { OnUserInfoRefresh(userId); });
}

void LMRoomWebClientManager::OnUserLeave(int64_t userId, int type, const std::optional<std::string>& reason) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    // Type 14 is also one of the removal types in kOwnOperationTexts. The event names no manager,
    // hence the 0. The notice is filed while the user is still in the room's list.
    if (type == 1) fileNotice(0, userId, 14, reason);
    if (room) {
        // An unknown id removes nothing, yet the count, list and leave events below still go out.
        if (const std::shared_ptr<LMUserItem> user = room->userItemWithId(userId)) room->removeUserItem(user);
    }
    onMainForRoom([this] { postUserNumChange(1); });
    onMainForRoom([this] { OnUserListRefresh(); });
    // The user is out of the room's list by now, so the delegate gets the id alone and cannot
    // count on finding the item in the room.
    onMainForRoom([this, userId] { OnUserLeave(userId); });
}

void LMRoomWebClientManager::OnUserLeave(int64_t userId) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserLeave(userId);
}

void LMRoomWebClientManager::OnUserInfoChanged(int64_t userId, int type, const std::optional<std::string>& value) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMUserItem> user = room ? room->userItemWithId(userId) : nullptr;
    if (user) {
        // The value's meaning depends on the type: for 1 it is the name itself, for 0 a number
        // written as text. Any other type changes nothing but is still announced.
        if (type == 1) user->setName(value);
        else if (type == 0) user->setPhoneNum(foundation::intValue(value.value_or("")));
    }
    onMainForRoom([this] { OnUserListRefresh(); });
    // The item is captured, not the id, so it stays alive until the main-thread half has run. It
    // is null when the user is not in the room.
    onMainForRoom([this, user] { OnUserInfoChanged(user); });
}

void LMRoomWebClientManager::OnUserInfoChanged(const std::shared_ptr<LMUserItem>& user) {
    // The user can be null here, because the kernel half passes on whatever its lookup gave.
    // Observers and the delegate have to allow for that.
    foundation::NotificationCenter::defaultCenter().post(kUserInfoChangedNotification, user.get(), user);
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserInfoChanged(user);
}

void LMRoomWebClientManager::OnUserHermitStateChanged(int64_t userId, bool hermitState) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (const std::shared_ptr<LMUserItem> user = room ? room->userItemWithId(userId) : nullptr)
        user->setIsHermitState(hermitState);
    onMainForRoom([this] { OnUserListRefresh(); });
}

void LMRoomWebClientManager::OnUserHermitStateChanged(int64_t userId) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserHermitStateChanged(userId);
}

void LMRoomWebClientManager::OnPeerNotify(int64_t userId, int peerLevel, bool) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    // Only the level and the list are brought up to date here; unlike flag 3 of OnUserDataEx, this
    // road sends no OnUserInfoRefresh.
    if (const std::shared_ptr<LMUserItem> user = room ? room->userItemWithId(userId) : nullptr)
        user->setPeerLevel(peerLevel);
    onMainForRoom([this] { OnUserListRefresh(); });
}

void LMRoomWebClientManager::OnSellerNotify(int64_t, bool) {}
void LMRoomWebClientManager::addPeerMessageItem(int64_t, bool) {}

void LMRoomWebClientManager::OnUserInfoRefresh(int64_t userId) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserInfoRefresh(userId);
}

void LMRoomWebClientManager::OnUserListRefresh() {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnUserListRefresh();
}

void LMRoomWebClientManager::postUserNumChange(int) {
    // The argument is not passed on. The notification says only that the number may have changed,
    // so an observer has to get the count elsewhere.
    foundation::NotificationCenter::defaultCenter().post(kUserNumChangeNotification);
}

// --- Microphones and speakers -------------------------------------------------------------

void LMRoomWebClientManager::OnMicItem(int micIndex, bool supportVideo, int micState, int timeLen,
                                       int64_t managerUserID, int speakTime, int musKBitsPerSec) {
    // Checked before anything else, so a microphone outside the room's range neither opens a
    // report nor clears the one being collected.
    if (micIndex < 0 || micIndex >= kMicCount) return;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (!room) return;
    auto mic = std::make_shared<LMMicInfoItem>(micIndex, supportVideo, micState, timeLen, managerUserID, speakTime);
    mic->setBitsPerSec(musKBitsPerSec);
    // A report's first microphone starts a new list: each report replaces the list whole
    // (appended, a second report would double it, and positions would name stale items).
    std::lock_guard<std::mutex> lock(micReportMutex_);
    if (!micReportOpen_) micReport_.clear();
    // The report stays open until OnMicCount. Four calls of OnMicItem thus give one list of four,
    // and the next call after OnMicCount starts at one again.
    micReportOpen_ = true;
    micReport_.push_back(std::move(mic));
}

void LMRoomWebClientManager::OnMicCount() {
    // The report's end: the room takes its list in one step, so a screen reading it meanwhile
    // never sees part of a report (one microphone of four would move the watched page to 0).
    // A report without a microphone of the room replaces the list with none.
    std::vector<std::shared_ptr<LMMicInfoItem>> report;
    {
        std::lock_guard<std::mutex> lock(micReportMutex_);
        // The swap leaves micReport_ empty and keeps the lock short: the room is changed after it
        // is released, so no room code runs under micReportMutex_.
        report.swap(micReport_);
        micReportOpen_ = false;
    }
    // Without a room the collected report is dropped, but it is already closed, so the next one
    // starts afresh.
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->replaceMicInfoItems(std::move(report));
    onMainForRoom([this] { OnMicList(nullptr); });
}

void LMRoomWebClientManager::OnMicList(const void*) {
    // The delegate is given no list. It has to read the microphones from the room, which took the
    // new ones before this call was handed over.
    if (LMRoomWebClientDelegate* d = delegate()) d->OnMicList(nullptr);
}

void LMRoomWebClientManager::OnDstUserID(int64_t, int64_t speakerId, int micIndex, const RKN_STRU_VIDEO_INFO& videoInfo,
                                         const RKN_STRU_AUDIO_INFO& audioInfo) {
    if (micIndex < 0 || micIndex >= kMicCount) return;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (!room) return;
    const std::shared_ptr<LMUserItem> speaker = room->userItemWithId(speakerId);
    const std::shared_ptr<LMUserItem> current = room->speakerItemWithMicIndex(micIndex);
    // The same speaker reported again leaves a running microphone alone instead of opening its
    // media anew. The test for a null speaker matters: with no speaker and no current item both
    // are null and equal, and the microphone would never get its placeholder.
    if (speaker && speaker == current) return;
    if (speaker) {
        // addSpeakerItem is given no index, so the item has to carry it beforehand.
        speaker->setMicIndex(micIndex);
        room->addSpeakerItem(speaker);
        // Both infos are on the speaker before the media link is told to open the microphone, so
        // they are there when it does.
        speaker->setVideoInfoItem(std::make_shared<LMAvsVideoInfoItem>(videoInfo));
        speaker->setAudioInfoItem(std::make_shared<LMAvsAudioInfoItem>(audioInfo));
        onMainForRoom([this, micIndex] { withMedia([micIndex](LMRoomMediaLink& media) { media.openAvsMicWithIndexNum(micIndex); }); });
    } else {
        // A speaker id that is not in the room's user list counts as an empty microphone. A
        // nameless seat would leave the screen without text, so the placeholder gets emptyMicName,
        // takes the index over from the former speaker, and the media for it is closed.
        auto placeholder = std::make_shared<LMUserItem>();
        placeholder->setMicIndex(micIndex);
        placeholder->setName(emptyMicName());
        room->addSpeakerItem(placeholder);
        onMainForRoom([this, micIndex] { withMedia([micIndex](LMRoomMediaLink& media) { media.closeAvsMicWithIndexNum(micIndex); }); });
    }
}

void LMRoomWebClientManager::OnSpeakerList() {
    onMainForRoom([this] { OnSpeakerListPart(); });
}

void LMRoomWebClientManager::OnSpeakerListPart() {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnSpeakerList();
}

void LMRoomWebClientManager::OnMicOrderList(const int64_t* userIds, int count) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    if (room) {
        std::vector<std::shared_ptr<LMUserItem>> queue;
        // A null array is treated as an empty queue whatever the count says, and still replaces
        // the old queue.
        for (int i = 0; userIds != nullptr && i < count; ++i) {
            // Ids of users not in the room are left out, so the queue can be shorter than count:
            // for 5, 6, 7 with 6 absent it holds 5 and 7, in the reported order.
            if (std::shared_ptr<LMUserItem> user = room->userItemWithId(userIds[i])) queue.push_back(std::move(user));
        }
        room->setMicOrderList(std::move(queue));
    }
    onMainForRoom([this] { OnMicOrderList(); });
}

void LMRoomWebClientManager::OnMicOrderList() {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnMicOrderList();
}

void LMRoomWebClientManager::OnMicTimeChanged(int64_t operatorId, int micIndex, int minute) {
    // Only a notice is filed; no microphone item is changed. The index is printed as it is,
    // counted from 0: index 1 and 10 minutes give "将1麦的麦时修改为：10分钟。".
    fileNotice(operatorId, 0, 1002,
               LMFormat::format(LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT1", "将%d麦的麦时修改为：%d分钟。"), {micIndex, minute}));
}

void LMRoomWebClientManager::OnManageMicStateNotify(int64_t operatorId, int micIndex, int type, bool state) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    // Type 2 switches video and type 1 the microphone itself. Any other type is ignored, without a
    // notice.
    if (type == 2) {
        if (room) room->setVideoOpenState(state, micIndex);
        // Microphone 0 also stands for the room's video as a whole, so only it sets the room-wide
        // flag and files a notice. For the others the state is stored silently.
        if (micIndex == 0) {
            if (room) room->setOpenVideo(state);
            fileNotice(operatorId, 0, 1003,
                       state ? LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT4", "开启了视频功能！")
                             : LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT5", "关闭了视频功能！"));
        }
    } else if (type == 1) {
        if (room) room->setMicOpenState(state, micIndex);
        // A closed microphone must not keep showing its last speaker, so a placeholder takes the
        // index. Opening leaves the speakers alone: who speaks then comes through OnDstUserID.
        if (!state) {
            auto placeholder = std::make_shared<LMUserItem>();
            placeholder->setMicIndex(micIndex);
            placeholder->setName(emptyMicName());
            if (room) room->addSpeakerItem(placeholder);
            fileNotice(operatorId, 0, 1000,
                       LMFormat::format(LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT3", "%d麦已经被关闭！"), {micIndex}));
        } else {
            fileNotice(operatorId, 0, 1000,
                       LMFormat::format(LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT2", "%d麦已经被打开！"), {micIndex}));
        }
    }
}

void LMRoomWebClientManager::OnGiveMic(int64_t, int64_t) {}

void LMRoomWebClientManager::OnNetworkLostRateWithMicIndex(int micIndex) {
    onMainForRoom([this, micIndex] {
        if (LMRoomWebClientDelegate* d = delegate()) d->OnNetworkLostRateWithMicIndex(micIndex);
    });
}

void LMRoomWebClientManager::OnAVSChangedType(int, int count, const RKN_STRU_AVS_INFO* avsList) {
    std::vector<std::shared_ptr<LMAVSInfoItem>> servers;
    // A null list gives no servers whatever the count says, and that empty list then replaces the
    // earlier one.
    for (int i = 0; avsList != nullptr && i < count; ++i) {
        const RKN_STRU_AVS_INFO& info = avsList[i];
        const std::optional<std::string> name =
            info.serverName ? std::optional<std::string>(LMUitily::defaultUitily().exchangeString(info.serverName))
                            : std::nullopt;
        // The cast to a signed number keeps the 32 bits but changes how the log prints them: an
        // address with the top bit set appears as a negative number under %d.
        auto server = std::make_shared<LMAVSInfoItem>(name, static_cast<int32_t>(info.address), info.port);
        LUMORA_LOG("AVS通知 mpszAvsName-%s,mulAvsIp-%s,aList->mulAvsIp-%d,mulAvsPort-%d", name.value_or("").c_str(),
                   server->avsInet_aton().c_str(), static_cast<int32_t>(info.address), int(info.port));
        servers.push_back(std::move(server));
    }
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->setAvsInfoList(servers);
    // The media manager's list is replaced whole, on the main thread, by the last report. As a
    // login answer, it counts only for the attempt whose connection the kernel has now: a list
    // handled while a retry or a round's end closes that connection opens no media after it.
    onMainForAttempt(loginAttempt_.load(), [this, servers] {
        // The servers are captured by value, because the kernel's array is only read during the
        // callback and must not be needed later.
        withMedia([&servers](LMRoomMediaLink& media) {
            // The list has to be set first: createAvsMeaia takes no argument and can only work
            // from what the media link already holds.
            media.setAvsInfoList(servers);
            media.createAvsMeaia();
        });
    });
}

// --- Room state and operations ---------------------------------------------------------------

void LMRoomWebClientManager::OnRoomStateChangedNotify(int64_t operatorId, int propType, bool value) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    // Types 0 and 1 switch a right of the room, and the notice carries the same number as its
    // type. Other types change nothing in the room and file a notice without text.
    if (propType == 0) {
        if (room) room->setAllowFlowers(value);
        fileNotice(operatorId, 0, 0,
                   value ? LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT25", "开启了献花功能")
                         : LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT26", "关闭了献花功能"));
    } else if (propType == 1) {
        if (room) room->setAllowPublicChat(value);
        fileNotice(operatorId, 0, 1,
                   value ? LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT23", "开启了公聊功能")
                         : LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT24", "关闭了公聊功能"));
    } else {
        fileNotice(operatorId, 0, propType, std::nullopt);
    }
}

void LMRoomWebClientManager::OnRoomPropertyChangedNotify(int64_t operatorId, const std::optional<std::string>&,
                                                         const std::optional<std::string>&,
                                                         const std::optional<std::string>&, bool, bool) {
    // The new property values are not stored here; the notice says only who made a change.
    fileNotice(operatorId, 0, 1001, std::nullopt);
}

void LMRoomWebClientManager::sendOperatedText(int64_t managerId, int64_t userId, int opType, std::string text) {
    // The four values travel to the main thread as one copy, which the overload taking
    // OperatedInfo unpacks again for the delegate.
    OperatedInfo info{managerId, userId, opType, std::move(text)};
    onMainForRoom([this, info] { OnUserBeOperatedNotify(info); });
}

void LMRoomWebClientManager::OnUserBeOperatedNotify(int64_t managerId, int64_t userId, int opType,
                                                    const std::optional<std::string>& apszDescribe) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::shared_ptr<LMUserItem> manager = room ? room->userItemWithId(managerId) : nullptr;
    std::string managerName;
    // The text must name somebody even when the manager is not in the room or has no name, so the
    // decimal id takes the name's place: manager 12345 appears as "12345".
    if (manager && manager->name()) {
        managerName = *manager->name();
    } else {
        // The longest 64-bit number has 20 characters with its sign, 21 bytes with the end mark,
        // so 32 bytes cannot cut an id short.
        char id[32];
        std::snprintf(id, sizeof id, "%" PRId64, managerId);
        managerName = id;
    }
    const bool isOwn = lmroom::isOwn(userId);
    const std::shared_ptr<LMUserItem> user = room ? room->userItemWithId(userId) : nullptr;

    // The model changes (only for a user in the room).
    switch (opType) {
    case 10:
    case 11:
    case 32:
        if (user) {
            // Type 10 sets power 4, type 11 takes it back to 0, and type 32 sets 6. The list is
            // refreshed because a user's power has changed.
            user->setPower(opType == 10 ? 4 : opType == 11 ? 0 : 6);
            onMainForRoom([this] { OnUserListRefresh(); });
        }
        break;
    case 12:
    case 13:
        // Type 12 sets the limit and type 13 lifts it. This holds for every user in the room, the
        // own one included.
        if (user) user->setIsLimitSpeak(opType == 12);
        break;
    default: break;
    }

    // Other users' operations end here with a notice. Everything below speaks to the own user.
    if (!isOwn) {
        fileNotice(managerId, userId, opType, apszDescribe);
        return;
    }
    // The own user is told nothing of these two types, while for another user the branch above
    // files a notice.
    if (opType == 40 || opType == 41) return;
    // The text depends on the own VIP level: from level 1 on it advises raising the level, below
    // that, or without a current user, it advises becoming a VIP. No notice is filed.
    if (opType == 100) {
        const std::shared_ptr<LMCurrentUserItem> own = lmroom::currentUser();
        sendOperatedText(managerId, userId, opType,
                         own && own->vipLevel() >= 1
                             ? LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT6",
                                                "抱歉，您被一位高级别VIP挤出了房间。不想被挤？加速升级VIP吧！")
                             : LUMORA_LOCALIZED("ROOM_WEBCLICT_TEXT7",
                                                "抱歉，您被一位VIP挤出了房间。不想被挤？开通VIP吧！"));
        return;
    }
    for (const OperationRule& rule : kOwnOperationTexts) {
        if (rule.type != opType) continue;
        // For type 10 and a manager named abc the delegate gets "管理员[abc]任命您为临时管理员！".
        sendOperatedText(managerId, userId, opType,
                         LMFormat::format(LUMORA_LOCALIZED(rule.key, rule.fallback), {managerName, apszDescribe}));
        // The notice carries the raw description, not the formatted text, just like the notices
        // for other users.
        if (rule.notice) fileNotice(managerId, userId, opType, apszDescribe);
        return;
    }
    // Reached only by types the table does not know; they are filed exactly as for another user.
    fileNotice(managerId, userId, opType, apszDescribe);
}

void LMRoomWebClientManager::OnUserBeOperatedNotify(const OperatedInfo& info) {
    if (LMRoomWebClientDelegate* d = delegate())
        d->OnUserBeOperatedNotify(info.ai64ManagerID, info.ai64UserID, info.byOpType, info.theMineDes);
}

void LMRoomWebClientManager::OnBroadCast(int64_t senderId, const std::optional<std::string>& castContent) {
    // Checked before a message is made, so refused content reaches neither the room's list nor the
    // delegate.
    if (isHasWrongInfo(castContent)) return;
    auto message = std::make_shared<LMMessageItem>();
    message->setMessageWithChatType(7, senderId, 0, std::nullopt, std::nullopt, castContent);
    // Without a room the message is not stored but is still handed on, as in fileNotice.
    if (const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom()) room->addMessageItem(message);
    onMainForRoom([this, message] { OnPublicChatNotify(message); });
}

void LMRoomWebClientManager::OnPublicChatNotify(const std::shared_ptr<LMBaseMessageItem>& message) {
    // The common road to the public chat: notices, broadcasts and the gift marquee all arrive here
    // as the base message type, so the delegate has to tell them apart itself.
    if (LMRoomWebClientDelegate* d = delegate()) d->OnPublicChatNotify(message);
}

void LMRoomWebClientManager::OnPrivateChatNotify(const std::shared_ptr<LMBaseMessageItem>& message) {
    if (LMRoomWebClientDelegate* d = delegate()) d->OnPrivateChatNotify(message);
}
