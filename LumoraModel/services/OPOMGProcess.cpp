/*
 * Forwards the account kernel's callbacks to the shared LMOMGWebClientManager through one
 * process-wide object. The kernel asks the root object for the callback interface through
 * QueryInterface and reports queued work through OnTaskPosted, which posts switchTheard to the
 * main run loop. The callbacks then convert GB18030 texts, clamp unsigned totals to int and call
 * the manager, keeping no state of their own.
 */
#include "LumoraModel/services/OPOMGProcess.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "platform/foundation/RunLoop.h"

#include <cstring>

namespace {

// constinit rejects a build in which this object would need a run-time constructor, so static
// initializers in other files can already hand it out.
constinit LMAccountProcessObject accountProcess;

LMOMGWebClientManager& accountManager() { return LMOMGWebClientManager::defaultWebClient(); }

// A kernel text; null reads as "".
std::string kernelText(const char* gb18030) {
    return gb18030 != nullptr ? LMUitily::defaultUitily().exchangeString(gb18030) : std::string();
}

// A text of a fixed field that may fill it without a terminator.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    // strnlen stops at N, so a name that fills the whole field is not read past its end.
    return LMUitily::defaultUitily().exchangeString(std::string_view(field, strnlen(field, N)));
}

}  // namespace

LMAccountProcessObject& accountProcessObject() { return accountProcess; }

bool OPOMGProcess::QueryInterface(int, void** out) {
    if (out == nullptr) return false;
    *out = static_cast<IOBaseProcess*>(&accountProcess.base);
    return true;
}

void OPOMGProcess::OnTaskPosted() {
    foundation::RunLoop::main().post([] { accountManager().switchTheard(); });
}

void PIOBaseProcess::OnLoginResult(int result, long long userId, const char* reason, int newUser) {
    // Just the value 1 marks a new user; 0 and 2 both give false.
    accountManager().OnLoginRetWithResult(result, userId, kernelText(reason), newUser == 1, true);
}

void PIOBaseProcess::OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                                unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth,
                                unsigned char birthDay, unsigned char country, const char* province, const char* city,
                                const char* introduction, const char* mood, const char* bloodType) {
    using LMStringCategory::currentAppLocatiStringEXT;
    // A plain cast could turn large values negative: 3000000000 is passed on as 2147483647
    // instead.
    const int onlineTime = totalOnlineTime > INT32_MAX ? INT32_MAX : static_cast<int>(totalOnlineTime);
    // The manager takes blood type, mood and introduction in the reverse of the callback's order;
    // as they are all strings, the compiler would not notice a swap.
    accountManager().OnUserInfoWithUserID(
        userId, currentAppLocatiStringEXT(kernelText(name)), photoNumber, sex != 0, onlineTime, birthYear, birthMonth,
        birthDay, country, kernelText(province), kernelText(city), currentAppLocatiStringEXT(kernelText(bloodType)),
        currentAppLocatiStringEXT(kernelText(mood)), currentAppLocatiStringEXT(kernelText(introduction)));
}

void PIOBaseProcess::OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long) {
    accountManager().OnChgUserInfoWithResult(result, option);
}

void PIOBaseProcess::OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) {
    LMOMGWebClientManager& manager = accountManager();
    if (entries != nullptr) {
        for (int i = 0; i < count; ++i) {
            const int64_t roomId = static_cast<int64_t>(entries[i].roomId);  // uint32_t: no sign to extend
            manager.OnRoomID(roomId, LMStringCategory::currentAppLocatiString(fieldText(entries[i].roomName)));
        }
    }
    // Sent after the rooms, and also for an empty or null list, so the manager still learns that
    // the list has ended.
    manager.OnStoreRoomList(count);
}

void PIOBaseProcess::OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items,
                                     int count) {
    LMOMGWebClientManager& manager = accountManager();
    // The total goes out before the per-service values, and the delegate is told last, once the
    // manager has been given both.
    manager.OnUserValueWithUserid(userId, valueSum > INT32_MAX ? INT32_MAX : static_cast<int>(valueSum));
    if (items != nullptr) {
        for (int i = 0; i < count; ++i) {
            const uint32_t grow = items[i].growValue;
            manager.OnUserValueWithUserid(userId, items[i].serviceType, items[i].userLevel,
                                          grow > INT32_MAX ? INT32_MAX : static_cast<int>(grow));
        }
    }
    LMOMGWebClientDelegate* delegate = manager.delegate();
    if (delegate != nullptr && delegate->implements(LMOMGWebClientDelegate::Selector::OnOMGUserValueOfUserLevel))
        delegate->OnOMGUserValueOfUserLevel(userId);
}

void PIOBaseProcess::OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) {
    accountManager().OnStoreRoom(userId, static_cast<int64_t>(roomId), kind, kernelText(roomName));
}

void PIOBaseProcess::OnStatusChange(long long userId, int type) { accountManager().OnStatusChg(userId, type); }
