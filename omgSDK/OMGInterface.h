// Interfaces of the account kernel: what the application calls (IOMGKernel, IOBaseKernel)
// and what it implements (IOMGProcess, IOBaseProcess).
//
// Texts are NUL-terminated GB18030 byte strings. Records and texts handed to a callback
// belong to the kernel and live only during the call. No interface has destructor slots;
// the kernel never deletes an application object.
#pragma once

#include "RoomKernel/base/pack/Blowfish.h"

#include <cstdint>
#include <string>

// Room of the user's stored-room list (message 802).
struct STRU_OMG_HALLROOM_INFO {
    uint32_t roomId;
    char roomName[41];
};

// One service entry of a user's values (message 604).
struct STRU_OMG_USERVALUE_ITEM {
    uint8_t serviceType;
    uint8_t userLevel;
    uint32_t growValue;
};

struct ChangeSelfInfoItem {
    unsigned char option;
    const char* value;
};

struct ChangeSelfInfoList {
    unsigned char count;
    const ChangeSelfInfoItem* items;
};

// Account operations. Every operation returns 1 when its request was queued for the
// gateway and 0 when it was refused (not logged in, a text that does not fit its field,
// a message too large for a datagram, no gateway configured).
class IOBaseKernel {
public:
    // version: the client's version text; device: the device identifier; channel: the
    // channel ids joined with ","; value: the product id.
    virtual int Login(const char* name, const char* password, const char* version, const char* device,
                      const char* channel, int value) = 0;
    virtual int GetUserInfo(long long userId) = 0;
    // Values longer than 200 bytes are cut to 200.
    virtual int ChangeSelfInfo(const ChangeSelfInfoList* list) = 0;
    virtual int DownloadHallRoom() = 0;
    virtual int GetUserValueInfo(long long userId) = 0;
    // kind 1 stores the room, 2 removes it; the room name holds at most 40 bytes.
    virtual int StoreRoomID(unsigned char kind, unsigned roomId, const char* roomName) = 0;
    // Not answered by the gateway; flag 0 ends the login.
    virtual int ChangeStatus(unsigned char status, unsigned char flag) = 0;
    // Sends what is already queued, then stops the gateway client.
    virtual int Logout() = 0;

protected:
    ~IOBaseKernel() = default;
};

// Callbacks of the account operations; all run inside IOMGKernel::RunTasks.
class IOBaseProcess {
public:
    virtual void OnLoginResult(int result, long long userId, const char* reason, int newUser) = 0;
    virtual void OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                            unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth,
                            unsigned char birthDay, unsigned char country, const char* province, const char* city,
                            const char* introduction, const char* mood, const char* bloodType) = 0;
    virtual void OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long userId) = 0;
    virtual void OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) = 0;
    virtual void OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items,
                                 int count) = 0;
    virtual void OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) = 0;
    // type 0: the login was taken over elsewhere; the kernel has stopped.
    virtual void OnStatusChange(long long userId, int type) = 0;

protected:
    ~IOBaseProcess() = default;
};

// The application's process object.
class IOMGProcess {
public:
    // Stores the IOBaseProcess for the id in *out; true when there is one.
    virtual bool QueryInterface(int id, void** out) = 0;
    // Called on the kernel's network thread after a received datagram was queued; the
    // application arranges for IOMGKernel::RunTasks to run on its main thread and returns.
    virtual void OnTaskPosted() = 0;

protected:
    ~IOMGProcess() = default;
};

class IOMGKernel {
public:
    static constexpr int kBaseKernelId = 100;

    // Id 100 gives the IOBaseKernel; true when *out is not null.
    virtual bool QueryInterface(int id, void** out) = 0;
    // Not owned; null detaches the application (no callback runs afterwards).
    virtual void SetProcess(IOMGProcess* process) = 0;
    // Runs the received datagrams' tasks on the calling thread.
    virtual void RunTasks() = 0;

protected:
    ~IOMGKernel() = default;
};

// Where the account gateway is and how its datagrams are keyed. The three hosts are
// tried in turn when the gateway does not answer a login (host names or dotted IPv4).
struct OMGKernelConfig {
    std::string gatewayHosts[3];
    uint16_t gatewayPort = 4001;
    std::string packetKey = CBlowfish::kDefaultPacketKey;
};

// The process-wide kernel (created on first use, lives until exit).
bool CreateOMGKernel(IOMGKernel** out);
// Sets the process-wide kernel's gateway and key; call before the first login.
void ConfigureOMGKernel(const OMGKernelConfig& config);
// Forgets which gateway hosts were tried and which one is current (kept across logins).
void ResetOMGFailoverState();
