// The account kernel's process object: the root callback object the kernel is given
// (OPOMGProcess) and the account callbacks it hands out (PIOBaseProcess), one static
// object for the process, built before main. PIOBaseProcess turns every callback into one
// message to LMOMGWebClientManager, converting the kernel's GB18030 texts on the way.
//
// Threads: the kernel calls OnTaskPosted on its network thread; that only asks the main
// thread to run the queued answers (switchTheard). Every IOBaseProcess operation
// therefore runs on the main thread, inside IOMGKernel::RunTasks.
#pragma once

#include "omgSDK/OMGInterface.h"

class PIOBaseProcess final : public IOBaseProcess {
public:
    constexpr PIOBaseProcess() = default;

    void OnLoginResult(int result, long long userId, const char* reason, int newUser) override;
    void OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                    unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth,
                    unsigned char birthDay, unsigned char country, const char* province, const char* city,
                    const char* introduction, const char* mood, const char* bloodType) override;
    // The extra user id is not used.
    void OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long userId) override;
    // Room ids are unsigned 32-bit on the wire and widen without sign.
    void OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) override;
    // A count of 0 (or no entries) sends no entry message.
    void OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items, int count) override;
    void OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) override;
    void OnStatusChange(long long userId, int type) override;
};

class OPOMGProcess final : public IOMGProcess {
public:
    constexpr OPOMGProcess() = default;

    // Hands out the PIOBaseProcess that follows this object, whatever the id.
    bool QueryInterface(int id, void** out) override;
    // Asks the main thread, without waiting, to run the kernel's queued answers.
    void OnTaskPosted() override;
};

// The process's account process object.
struct LMAccountProcessObject {
    OPOMGProcess root;
    PIOBaseProcess base;
};

LMAccountProcessObject& accountProcessObject();
