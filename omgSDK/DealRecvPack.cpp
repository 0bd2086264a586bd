/*
 * Turns received packets into calls on the kernel and on its IOBaseProcess. DealPack looks up the
 * packet's type in a table filled by the constructor and runs the handler found there. A handler
 * with a payload to read decodes it into a local message first and returns -1 when that fails.
 * Where the kernel has a say it is asked before the process is told, and a missing process is
 * simply skipped.
 */
#include "omgSDK/DealRecvPack.h"

#include "omgSDK/OMGKernel.h"
#include "omgSDK/OMGMessages.h"

#include <cstdio>

// A new message type needs an entry here besides its handler, or DealPack drops it. The handlers
// use the kernel pointer unchecked, so it must be valid whenever packets are dealt.
CDealRecvPack::CDealRecvPack(COMGKernel* kernel) : m_kernel(kernel) {
    m_handlers[omg::kMsgLoginResult] = &CDealRecvPack::OnLoginResult;
    m_handlers[omg::kMsgHeartbeatReply] = &CDealRecvPack::OnHeartbeatReply;
    m_handlers[omg::kMsgUserInfo] = &CDealRecvPack::OnUserInfo;
    m_handlers[omg::kMsgRedirect] = &CDealRecvPack::OnRedirect;
    m_handlers[omg::kMsgHallRoomList] = &CDealRecvPack::OnHallRoomList;
    m_handlers[omg::kMsgUserValueInfo] = &CDealRecvPack::OnUserValueInfo;
    m_handlers[omg::kMsgChangeSelfInfoResult] = &CDealRecvPack::OnChangeSelfInfoResult;
    m_handlers[omg::kMsgStoreRoom] = &CDealRecvPack::OnStoreRoomResult;
    m_handlers[omg::kMsgChangeStatus] = &CDealRecvPack::OnStatusChange;
}

int CDealRecvPack::DealPack(const char* payload, unsigned short length, unsigned short type, unsigned short,
                            long long, const char*, unsigned short) {
    auto found = m_handlers.find(type);
    // An unknown type and a null payload return 0, the same value as a handled packet. The null
    // check applies to a heartbeat reply too, although its handler reads no payload.
    if (found == m_handlers.end() || !payload)
        return 0;
    return (this->*found->second)(payload, length);
}

int CDealRecvPack::OnLoginResult(const char* payload, int length) {
    STRU_KQ_ACS_CL_LGI_RS reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    // When the kernel refuses the result, the process is not told, yet the return is 0 because the
    // packet itself was readable.
    if (!m_kernel->AcceptLoginResult(reply.result, reply.userId, reply.ticket))
        return 0;
    // newUser is passed on just for result 1; with other results the process gets 0.
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnLoginResult(reply.result, reply.userId, reply.reason, reply.result == 1 ? reply.newUser : 0);
    return 0;
}

int CDealRecvPack::OnHeartbeatReply(const char*, int) {
    m_kernel->AcceptHeartbeatReply();
    return 0;
}

int CDealRecvPack::OnUserInfo(const char* payload, int length) {
    STRU_KQ_ACS_CL_GETUSERINFO_RS reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnUserInfo(reply.userId, reply.name, reply.photoNumber, reply.sex, reply.totalOnlineTime,
                            reply.birthYear, reply.birthMonth, reply.birthDay, reply.country, reply.province,
                            reply.city, reply.introduction, reply.mood, reply.bloodType);
    return 0;
}

int CDealRecvPack::OnRedirect(const char* payload, int length) {
    STRU_KQ_ACS_CL_REDIRECT redirect;
    if (!DecodeOMGMessage(redirect, payload, length))
        return -1;
    const uint8_t* a = redirect.address;
    if ((a[0] | a[1] | a[2] | a[3]) == 0 || redirect.port == 0) {
        OMG_CONSOLE("redirect without an address or port; ignored");
        return -1;
    }
    char host[16];
    std::snprintf(host, sizeof(host), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    m_kernel->AcceptRedirect(host, redirect.port);
    return 0;
}

int CDealRecvPack::OnHallRoomList(const char* payload, int length) {
    STRU_KQ_ACS_CL_DOWN_HALLROOM_RS reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    // A readable reply with another result returns 1, distinct from the -1 of a failed decode, and
    // the process hears nothing.
    if (reply.result != 1)
        return 1;
    // The pointer leads into a reply local to this handler, so a process that needs the rooms
    // later has to copy them during the call.
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnHallRoomList(reply.rooms.data(), int(reply.rooms.size()));
    return 0;
}

int CDealRecvPack::OnUserValueInfo(const char* payload, int length) {
    STRU_KQ_ACS_CL_GETUSERVALUEINFO_RS reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    // The decoded items are rebuilt as the item type the process takes. The vector ends with this
    // handler, so the pointer passed below is good for the call alone.
    std::vector<STRU_OMG_USERVALUE_ITEM> items;
    items.reserve(reply.items.size());
    for (const auto& item : reply.items)
        items.push_back(STRU_OMG_USERVALUE_ITEM{item.serviceType, item.userLevel, item.growValue});
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnUserValueInfo(reply.userId, reply.valueSum, items.data(), int(items.size()));
    return 0;
}

int CDealRecvPack::OnChangeSelfInfoResult(const char* payload, int length) {
    STRU_KQ_ACS_CL_CHG_SELF_INFO_RS reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    // The result is not examined here, so a failed change reaches the process as well.
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnChangeSelfInfoResult(reply.result, reply.option, reply.userId);
    return 0;
}

int CDealRecvPack::OnStoreRoomResult(const char* payload, int length) {
    STRU_KQ_CL_ACS_STORE_ROOM_ID reply;
    if (!DecodeOMGMessage(reply, payload, length))
        return -1;
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnStoreRoomResult(reply.userId, reply.roomId, reply.kind, reply.roomName);
    return 0;
}

int CDealRecvPack::OnStatusChange(const char* payload, int length) {
    STRU_KQ_CL_ACS_CHG_STATUS_CM notice;
    if (!DecodeOMGMessage(notice, payload, length))
        return -1;
    // Just flag 0 leads to a logout; a notice with another flag is dropped before the kernel is
    // asked.
    if (notice.flag != 0)
        return 0;
    if (!m_kernel->AcceptStatusNotice(notice.userId)) {
        OMG_CONSOLE("status notice for another user; ignored");
        return 0;
    }
    // The process is told before the kernel's Logout is called, so its callback runs ahead of
    // that. The logout happens even when there is no process to tell.
    if (IOBaseProcess* process = m_kernel->BaseProcess())
        process->OnStatusChange(notice.userId, 0);
    m_kernel->Logout();
    return 0;
}
