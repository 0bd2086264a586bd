// LMOMGWebClientManager: user information, values, saved rooms and profile changes.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMAccountLinks.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace {

// Asks the account kernel for user information, values and rooms, sends it profile and saved-room
// changes, and writes its answers into the current user, the users of the room and the account
// links. Kernel requests go out only while isLogin_ is set; the answers arrive at the On methods,
// which update the model before they tell the screen in delegate_. A user information request also
// starts a timer under the user's id, and the answer cancels it. The type and values of a profile
// change wait in members until OnChgUserInfoWithResult, because the answer does not bring the new
// values.
constexpr size_t kSavedRoomLimit = 10;
// Applies to a user whose vip level or peer level is above 0; the others stop at 10 rooms.
constexpr size_t kSavedRoomLimitForLevels = 20;
// Largest room id that fits 32 bits. The kernel takes an unsigned, so a bigger id would be cut on
// the cast: 4294967296 would turn into room 0.
constexpr int64_t kLargestKernelRoomId = 0xFFFFFFFFll;

std::shared_ptr<LMCurrentUserItem> profileCurrentUser() {
    return LMWebClientManager::defaultWebClient().currentUserItem();
}

// Every U+2006 (six-per-em space) removed.
std::string withoutSixPerEmSpaces(const std::string& text) { return foundation::replaceAll(text, "\u2006", ""); }

// Each user has a separate timer name, so an answer for user 7 ends the wait for user 7 and leaves
// the others running.
std::string userInfoTimeoutKey(int64_t userId) { return "getUserInfoLogOutTime:" + std::to_string(userId); }

}  // namespace

// --- Requests ------------------------------------------------------------------------------------

void LMOMGWebClientManager::GetCurrentUserInfo() {
    if (!isLogin_) return;
    if (const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser()) GetUserInfo(current->ID());
}

void LMOMGWebClientManager::GetUserInfo(int64_t userId) {
    if (!isLogin_) return;
    // The work is done in a later turn of the main loop. getUserInfoPart therefore tests isLogin_
    // again, as a log-out can come in between.
    foundation::RunLoop::main().post(token_, [this, userId] { getUserInfoPart(userId); });
}

void LMOMGWebClientManager::getUserInfoPart(int64_t userId) {
    if (!isLogin_) return;
    if (omgBaseKernel() != nullptr) omgBaseKernel()->GetUserInfo(userId);
    // The timer is started even if there is no kernel to ask, so the screen hears OnUserInfoFail
    // instead of waiting for an answer that cannot come.
    foundation::RunLoop::main().schedule(token_, userInfoTimeoutKey(userId), kUserInfoTimeout,
                                         [this, userId] { getUserInfoLogOutTime(userId); });
}

void LMOMGWebClientManager::getUserInfoLogOutTime(int64_t userId) {
    // There may be no screen left when the timer fires. The pointer is read once, so the one
    // tested is the one called.
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnUserInfoFail(userId);
}

void LMOMGWebClientManager::cancelGetUserInfoLogOut(int64_t userId) {
    // The cancel runs on the main loop, where the timer was scheduled, and must use the same token
    // and key. With another key the screen would get OnUserInfoFail after a good answer.
    foundation::RunLoop::main().post(
        token_, [this, userId] { foundation::RunLoop::main().cancel(token_, userInfoTimeoutKey(userId)); });
}

void LMOMGWebClientManager::GetUserValue() {
    // Guests are left out here, while GetUserInfo serves them too.
    if (!isLogin_ || isGuest_ || omgBaseKernel() == nullptr) return;
    if (const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser())
        omgBaseKernel()->GetUserValueInfo(current->ID());
}

void LMOMGWebClientManager::GetRoomList() {
    if (isLogin_ && omgBaseKernel() != nullptr) omgBaseKernel()->DownloadHallRoom();
}

void LMOMGWebClientManager::GetAnchors() { LMAccountLinks::current()->getSaveAnchorsList(); }

// Returns 1 if the request went to the kernel, 2 if the list is full, 1001 when offline, and 4 if
// nobody is logged in, the id does not fit or the kernel refuses. The list itself is changed only
// in OnStoreRoom, when the kernel confirms.
int LMOMGWebClientManager::switchSaveRoom(bool store, int64_t roomID, const std::string& roomName) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    if (store && current) {
        // The limit is tested for storing only, so a room can still be removed from a full list.
        // With both levels at 0 and 10 rooms saved the next one gives 2; with a vip level of 1
        // there is room up to 20.
        const size_t limit =
            (current->vipLevel() > 0 || current->peerLevel() > 0) ? kSavedRoomLimitForLevels : kSavedRoomLimit;
        if (current->saveRoomList().size() >= limit) return 2;
    }
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return 1001;
    if (!isLogin_ || omgBaseKernel() == nullptr) return 4;
    if (roomID < 0 || roomID > kLargestKernelRoomId) {
        LUMORA_LOG("room id %lld does not fit the gateway's field", static_cast<long long>(roomID));
        return 4;
    }
    // The converted name is held in a local, because StoreRoomID gets a bare pointer to its
    // characters and the string has to live until the call returns.
    const std::string name = LMUitily::defaultUitily().exchangeC(LMStringCategory::currentAppLocatGBEXT(roomName));
    // The request uses 1 for storing and 2 for removing, whereas the answer in OnStoreRoom uses 11
    // and 12.
    if (omgBaseKernel()->StoreRoomID(store ? 1 : 2, static_cast<unsigned>(roomID), name.c_str()) == 0) return 4;
    return 1;
}

void LMOMGWebClientManager::refuseChange(int type) {
    // Posted, so the refusal reaches the screen in a later turn of the main loop and not inside
    // the call that asked for the change.
    foundation::RunLoop::main().post(token_, [this, type] {
        if (LMOMGWebClientDelegate* screen = delegate_)
            screen->OnChgUserInfo(
                false, LUMORA_LOCALIZED("ERROR_CHANGE_USERINTO_FAIL", "用户信息保存失败，请您重新尝试！"), type);
    });
}

void LMOMGWebClientManager::sendChangeList(const std::vector<std::pair<uint8_t, std::string>>& entries) {
    // The texts are completed before the first c_str() is taken, since the items point into these
    // strings; a vector that grew afterwards could move them and leave the pointers dangling. Both
    // vectors must live until ChangeSelfInfo returns.
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const auto& entry : entries) texts.push_back(LMUitily::defaultUitily().exchangeC(entry.second));
    std::vector<ChangeSelfInfoItem> items;
    items.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) items.push_back(ChangeSelfInfoItem{entries[i].first, texts[i].c_str()});
    // The count is a single byte. The longest list built here has seven entries, from
    // changeUserInfoWithNickName.
    const ChangeSelfInfoList list{static_cast<unsigned char>(items.size()), items.data()};
    // Not logged in (here or in the kernel): nothing is sent and the screen hears the
    // refusal instead of waiting for an answer that never comes.
    if (!isLogin_ || omgBaseKernel() == nullptr || omgBaseKernel()->ChangeSelfInfo(&list) == 0)
        refuseChange(changeUserInfoType_);
}

// 1001 means offline and 1002 a word the filter refuses. 1 only says that the outcome will come
// through OnChgUserInfo, and is returned for a queued refusal too.
int LMOMGWebClientManager::changeUserInfoWithType(int type, const std::string& value) {
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return 1001;
    if (LMCheckIllegalManager::checkIllegalManager()->checkIllegalWordWithString(value)) return 1002;
    const std::string cleaned = withoutSixPerEmSpaces(value);
    if (isLogin_) {
        // Both are kept before sending, because applyChange needs them when the kernel's answer
        // comes.
        changeUserInfoType_ = type;
        changeUserInfoValue_ = cleaned;
        sendChangeList({{static_cast<uint8_t>(type), cleaned}});
    } else {
        refuseChange(type);
    }
    return 1;
}

int LMOMGWebClientManager::changeUserInfoWithNickName(const std::string& nickName, const std::string& moodContent,
                                                      int photoNum, const std::string& sex, const std::string& areCity,
                                                      const std::string& areProince, const std::string& birthday) {
    // Type 0 marks a change of the whole profile, for which applyChange takes its values from the
    // members filled below and not from changeUserInfoValue_.
    changeUserInfoType_ = 0;
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return 1001;
    LMCheckIllegalManager* filter = LMCheckIllegalManager::checkIllegalManager();
    if (filter->checkIllegalWordWithString(nickName) || filter->checkIllegalWordWithString(moodContent)) return 1002;
    currentNickName_ = withoutSixPerEmSpaces(nickName);
    currentMood_ = withoutSixPerEmSpaces(moodContent);
    currentPhotoNum_ = photoNum;
    sexValue_ = sex;
    areCityValue_ = areCity;
    areProvinceValue_ = areProince;
    birthdayValue_ = birthday;

    // The entry numbers are the ones applyChange uses, such as 2 for the name and 12 for the mood.
    // Fields equal to the stored ones are left out. City and province are added each time, so the
    // list is not empty even if nothing changed; without a current user all seven go out.
    std::vector<std::pair<uint8_t, std::string>> entries;
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    // A value that was never stored counts as empty, so an unset mood and an empty entry do not
    // differ.
    const auto differs = [](const std::optional<std::string>& stored, const std::string& value) {
        return stored.value_or("") != value;
    };
    if (!current || differs(current->name(), *currentNickName_)) entries.emplace_back(2, *currentNickName_);
    if (!current || differs(current->moodContent(), *currentMood_)) entries.emplace_back(12, *currentMood_);
    if (!current || current->sexString() != sex) entries.emplace_back(3, sex);
    if (!current || differs(current->brithdayString(), birthday)) entries.emplace_back(5, birthday);
    entries.emplace_back(10, areCity);
    entries.emplace_back(9, areProince);
    if (!current || current->phoneNum() != photoNum) entries.emplace_back(1, std::to_string(photoNum));
    if (isLogin_) {
        sendChangeList(entries);
    } else {
        refuseChange(0);
    }
    return 1;
}

// --- Kernel answers ---------------------------------------------------------------------------------

void LMOMGWebClientManager::OnUserInfoWithUserID(int64_t userId, const std::string& name, int photoNumber, bool sex,
                                                 int totalOnlineTime, int birthdayYear, int birthdayMonth,
                                                 int birthdayDay, int country, const std::string& province,
                                                 const std::string& city, const std::string& userBloodType,
                                                 const std::string& userEmotion, const std::string& userIntro) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    if (current) current->saveCurrentUserLogIn();
    // The wait ends for any answer, even one that is dropped further down because the user is not
    // in the room.
    cancelGetUserInfoLogOut(userId);

    const std::shared_ptr<LMAccountLinks> links = LMAccountLinks::current();
    std::shared_ptr<LMUserItem> item;
    const bool isCurrentUser = current && current->ID() == userId;
    if (isCurrentUser) {
        item = current;
        // Compared before setName overwrites the old name, so that the links hear of real changes
        // only. The second test catches a name that was never set and arrives empty, which
        // value_or alone would take for unchanged.
        if (current->name().value_or("") != name || !current->name()) links->modifyUserInfoWithType(1, name);
        current->setName(name);
        if (current->phoneNum() != photoNumber) links->modifyUserInfoWithType(0, std::to_string(photoNumber));
    } else {
        // Information about somebody else is kept only if that user is in the current room;
        // otherwise the answer ends here and the screen is not told.
        const std::shared_ptr<LMCurrentRoomItem> room = current ? current->currentRoomItem() : nullptr;
        if (!room) return;
        item = room->userItemWithId(userId);
        if (!item) return;
    }

    item->setPhoneNum(photoNumber);
    // 1 stands for female, as in applyChange, which turns "女" into 1.
    item->setSexType(sex ? 1 : 0);
    item->setMoodContent(userEmotion);
    item->setUserIntro(userIntro);
    item->setTotalOnlineTime(totalOnlineTime);
    item->setBirthDay(birthdayDay);
    item->setBirthMonth(birthdayMonth);
    item->setBirthYear(birthdayYear);
    item->setCountry(country);
    // Month and day get no leading zero: 1990, 5 and 3 give "1990-5-3". changeUserInfoWithNickName
    // compares texts, so "1990-05-03" would count as a changed birthday and be sent.
    item->setBrithdayString(std::to_string(birthdayYear) + "-" + std::to_string(birthdayMonth) + "-" +
                            std::to_string(birthdayDay));
    item->setProvince(province);
    item->setCity(city);
    item->setBloodType(userBloodType);

    // Archived after all fields are set, so the file holds the new state. Guests and other users
    // are not written.
    if (isCurrentUser && !isGuest_)
        LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue(current), kUserInfoFile);

    links->setUserInfo();
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnUserInfo(userId);
}

void LMOMGWebClientManager::OnUserValueWithUserid(int64_t userId, int valuesum) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    // An answer for a user who is not the current one is dropped, or it would overwrite the wrong
    // balance.
    if (!current || current->ID() != userId) return;
    current->setValuesWithBalanceValue(valuesum);
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnOMGUserBalance();
}

void LMOMGWebClientManager::OnUserValueWithUserid(int64_t userId, int serviceType, int userLevel, int /*growValue*/) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    if (current && current->ID() == userId) current->setValuesWithServiceType(serviceType, userLevel);
}

void LMOMGWebClientManager::OnRoomID(int64_t roomId, const std::string& roomName) {
    if (const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser())
        current->addStoreRoom(roomId, roomName);
}

void LMOMGWebClientManager::OnStoreRoomList(int /*count*/) {
    LMWebClientManager::defaultWebClient().OnStoreRoomListRefresh();
}

void LMOMGWebClientManager::OnStoreRoom(int64_t userId, int64_t roomID, uint8_t type, const std::string& roomName) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    if (!current || current->ID() != userId) return;
    bool success = false;
    // 11 confirms a stored room and 12 a removed one. Any other type leaves the list as it is and
    // is passed on with success false.
    if (type == 11) {
        current->addStoreRoom(roomID, roomName);
        success = true;
    } else if (type == 12) {
        current->removeStoreRoom(roomID);
        success = true;
    }
    // The list is updated wherever the user is, but the screen is told only while the user is in
    // the room concerned.
    const std::shared_ptr<LMCurrentRoomItem> room = current->currentRoomItem();
    if (room && room->ID() == roomID) {
        if (LMOMGWebClientDelegate* screen = delegate_) screen->OnStoreRoom(roomID, type, success);
    }
}

void LMOMGWebClientManager::applyChange(int type, const std::optional<std::string>& value) {
    const std::shared_ptr<LMCurrentUserItem> current = profileCurrentUser();
    if (!current) return;
    const std::shared_ptr<LMAccountLinks> links = LMAccountLinks::current();
    const std::string text = value.value_or("");
    // The cases are the entry numbers of the change list. The account links count differently: 0
    // is the photo number and 1 the name.
    switch (type) {
        case 1:
            current->setPhoneNum(foundation::intValue(text));
            links->modifyUserInfoWithType(0, text);
            break;
        case 2:
            current->setName(text);
            links->modifyUserInfoWithType(1, text);
            break;
        case 3: current->setSexType(foundation::intValue(text) != 0 ? 1 : 0); break;
        case 5: current->setBrithdayString(text); break;
        case 8: current->setCountry(foundation::intValue(text)); break;
        case 9: current->setProvince(text); break;
        case 10: current->setCity(text); break;
        case 11: current->setUserIntro(text); break;
        case 12: current->setMoodContent(text); break;
        case 13: current->setBloodType(text); break;
        case 0:
        case 4:
        case 6:
        case 7:
            // Reached for the whole-profile change, type 0, whose fields were put aside by
            // changeUserInfoWithNickName before it was sent.
            current->setPhoneNum(currentPhotoNum_);
            current->setName(currentNickName_);
            current->setProvince(areProvinceValue_);
            current->setCity(areCityValue_);
            current->setBrithdayString(birthdayValue_);
            current->setMoodContent(currentMood_);
            // The sex may be given as a number or as a word: "1" and "女" both give 1, "0" gives 0.
            // The conditional operator binds last, so it chooses on both tests together.
            current->setSexType(foundation::intValue(sexValue_.value_or("")) != 0 || sexValue_ == "女" ? 1 : 0);
            break;
        default: break;
    }
}

void LMOMGWebClientManager::OnChgUserInfoWithResult(int result, int /*option*/) {
    // The kernel's answer is matched to the change remembered last.
    const int type = changeUserInfoType_;
    // Only 1 counts as saved. The model and the links are updated before the screen is told, so it
    // can read the new values at once; any other result leaves the model unchanged.
    if (result == 1) {
        applyChange(type, changeUserInfoValue_);
        LMAccountLinks::current()->setUserInfo();
        if (LMOMGWebClientDelegate* screen = delegate_)
            screen->OnChgUserInfo(true, LUMORA_LOCALIZED("ERROR_CHANGE_USERINTO_SUC", "用户信息保存成功！"), type);
        return;
    }
    if (LMOMGWebClientDelegate* screen = delegate_)
        screen->OnChgUserInfo(false, LUMORA_LOCALIZED("ERROR_CHANGE_USERINTO_FAIL", "用户信息保存失败，请您重新尝试！"),
                              type);
}
