/*
 * Receives the account kernel's callbacks, prints the answers as console lines and keeps the
 * login, user and room results in public fields for the demo to read. Attach comes first, since it
 * stores the kernel that later task notices use. A notice runs nothing itself: OnTaskPosted queues
 * RunTasks on the loop given at construction. Names and other text arrive in GB18030 and pass
 * through Utf8 before they are printed.
 */
#include "demo/Account.h"

#include "demo/Console.h"

namespace demo {

void AccountEvents::Attach(IOMGKernel* kernel) {
    kernel_ = kernel;
    kernel->SetProcess(this);
}

void AccountEvents::Detach() {
    if (kernel_)
        kernel_->SetProcess(nullptr);
}

// The id is ignored, so every request gets the IOBaseProcess part. The cast is needed because that
// is the second base: storing this directly in a void pointer would not adjust the address to it.
bool AccountEvents::QueryInterface(int, void** out) {
    *out = static_cast<IOBaseProcess*>(this);
    return true;
}

void AccountEvents::OnTaskPosted() {
    // The lambda copies the kernel pointer and not this, so the kernel must still exist when the
    // queued task runs.
    IOMGKernel* kernel = kernel_;
    loop_.post([kernel] { kernel->RunTasks(); });
}

void AccountEvents::OnLoginResult(int result, long long id, const char* reason, int newUser) {
    loginResult = result;
    loginReason = Utf8(reason);
    if (result == 1) {
        userId = id;
        Say("account", Format("logged in: user %lld%s", id, newUser ? " (new user)" : ""));
    } else {
        Say("account", Format("login refused (result %d): %s", result, loginReason.c_str()));
    }
}

void AccountEvents::OnUserInfo(long long id, const char* name, unsigned short photo, unsigned char sex,
                               unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth,
                               unsigned char birthDay, unsigned char, const char* province, const char* city,
                               const char* introduction, const char* mood, const char*) {
    userInfoArrived = true;
    // Kept as the raw GB18030 bytes, while the printed name is converted; a null name becomes
    // empty.
    userName = name ? name : "";
    photoNumber = photo;
    Say("account", Format("user %lld is \"%s\" (%s, born %u-%02u-%02u, %s, %s), online %u s; \"%s\", mood \"%s\"", id,
                          Utf8(name).c_str(), sex == 1 ? "male" : sex == 2 ? "female" : "sex not given", birthYear,
                          birthMonth, birthDay, Utf8(city).c_str(), Utf8(province).c_str(), totalOnlineTime,
                          Utf8(introduction).c_str(), Utf8(mood).c_str()));
}

void AccountEvents::OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long) {
    Say("account", Format("profile change %u: result %u", option, result));
}

void AccountEvents::OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) {
    std::vector<Room> list;
    std::string text;
    for (int i = 0; i < count; ++i) {
        list.push_back({entries[i].roomId, Utf8(entries[i].roomName)});
        text += Format("%s%s (%u)", i ? ", " : "", list.back().name.c_str(), list.back().id);
    }
    // A count of zero still sets the optional, which keeps "no rooms" apart from "no answer yet".
    rooms = std::move(list);
    Say("account", "stored rooms: " + (count ? text : std::string("none")));
}

void AccountEvents::OnUserValueInfo(long long id, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM*, int count) {
    Say("account", Format("user %lld values: sum %u over %d services", id, valueSum, count));
}

void AccountEvents::OnStoreRoomResult(long long, unsigned roomId, unsigned char kind, const char* roomName) {
    Say("account", Format("room %s (%u) %s", Utf8(roomName).c_str(), roomId, kind == 1 ? "stored" : "removed"));
}

void AccountEvents::OnStatusChange(long long id, int type) {
    Say("account", type == 0 ? Format("user %lld was logged in elsewhere; the login ended", id)
                             : Format("status notice %d for user %lld", type, id));
}

}  // namespace demo
