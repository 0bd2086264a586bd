/*
 * Turns the application's account calls into gateway messages. Apart from Login and Logout, which
 * pass straight to the kernel, each operation first asks Session for the ticket and sends nothing
 * without a valid user id. It then fills the message and hands it to AutoSendPack, which encodes
 * it for the kernel's send path. The return value tells of sending; the gateway's answers arrive
 * through the application's callbacks.
 */
#include "omgSDK/OBaseKernel.h"

#include "omgSDK/OMGKernel.h"

#include <cstring>

namespace {

// A null text becomes an empty one, since building a std::string from a null pointer is undefined.
std::string TextOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

COBaseKernel::COBaseKernel(COMGKernel* kernel) : IOKernel(kernel), m_kernel(kernel) {}

bool COBaseKernel::Session(int64_t* userId, uint32_t* ticket) { return m_kernel->Session(userId, ticket); }

int COBaseKernel::Login(const char* name, const char* password, const char* version, const char* device,
                        const char* channel, int value) {
    OMGLoginCredentials credentials;
    credentials.name = TextOf(name);
    credentials.password = TextOf(password);
    credentials.version = TextOf(version);
    credentials.device = TextOf(device);
    credentials.channel = TextOf(channel);
    credentials.value = value;
    return m_kernel->Login(credentials, false);
}

int COBaseKernel::GetUserInfo(long long userId) {
    STRU_KQ_CL_ACS_GETUSERINFO_RQ request;
    // The message carries the id of the user asked about, so the own id goes into a local that
    // serves just the session check.
    int64_t own = 0;
    if (!Session(&own, &request.ticket))
        return 0;
    request.userId = userId;
    return AutoSendPack(request, true, kResends);
}

int COBaseKernel::ChangeSelfInfo(const ChangeSelfInfoList* list) {
    STRU_KQ_CL_ACS_CHG_SELF_INFO_ID_390 request;
    if (!Session(&request.userId, &request.ticket))
        return 0;
    // A count of 0 is accepted with null items, because the loop below then reads nothing.
    if (!list || (list->count > 0 && !list->items)) {
        OMG_CONSOLE("no change list");
        return 0;
    }
    request.items.resize(list->count);
    for (unsigned i = 0; i < list->count; ++i) {
        auto& item = request.items[i];
        item.option = list->items[i].option;
        const char* value = list->items[i].value ? list->items[i].value : "";
        // Reads no further than the field can hold, so a longer value is cut and the last byte
        // stays free for the NUL.
        const size_t length = strnlen(value, sizeof(item.value) - 1);
        std::memcpy(item.value, value, length);
        item.value[length] = '\0';
    }
    return AutoSendPack(request, true, kResends);
}

int COBaseKernel::DownloadHallRoom() {
    STRU_KQ_CL_ACS_DOWN_HALLROOM_RQ request;
    if (!Session(&request.userId, &request.ticket))
        return 0;
    return AutoSendPack(request, true, kResends);
}

int COBaseKernel::GetUserValueInfo(long long userId) {
    STRU_KQ_CL_ACS_GETUSERVALUEINFO_RQ request;
    int64_t own = 0;
    if (!Session(&own, &request.ticket))
        return 0;
    request.userId = userId;
    return AutoSendPack(request, true, kResends);
}

int COBaseKernel::StoreRoomID(unsigned char kind, unsigned roomId, const char* roomName) {
    STRU_KQ_CL_ACS_STORE_ROOM_ID request;
    if (!Session(&request.userId, &request.ticket))
        return 0;
    const char* name = roomName ? roomName : "";
    const size_t length = strnlen(name, sizeof(request.roomName));
    // Unlike the values above, a name that is too long is refused: 40 bytes pass, 41 do not.
    if (length >= sizeof(request.roomName)) {
        OMG_CONSOLE("room name longer than %zu bytes; not sent", sizeof(request.roomName) - 1);
        return 0;
    }
    std::memcpy(request.roomName, name, length);
    request.kind = kind;
    request.roomId = roomId;
    return AutoSendPack(request, true, kResends);
}

int COBaseKernel::ChangeStatus(unsigned char status, unsigned char flag) {
    STRU_KQ_CL_ACS_CHG_STATUS_CM request;
    if (!Session(&request.userId, &request.ticket))
        return 0;
    request.status = status;
    request.flag = flag;
    const int sent = AutoSendPack(request, false, kStatusResends);
    // Follows the send and happens whatever its result, so flag 0 ends the login even if the
    // notice was refused.
    if (flag == 0)
        m_kernel->EndLogin();
    return sent;
}

int COBaseKernel::Logout() { return m_kernel->Logout(); }
