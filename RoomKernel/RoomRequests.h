// Request interfaces of the chat room that the application calls (from ISdkKernel::
// QueryInterface: 100 IBaseKernel, 200 IMediaKernel, 300 IValueAddedKernel). Requests run
// on the caller's thread and do not wait for an answer; answers arrive through the sinks.
//
// Every request that sends returns 1 when its message was queued for the chat room, and 0
// when it was refused: no room logged in on the current connection (nothing is kept for a
// later room), or a body that does not fit a frame. Texts longer than their field are cut
// to it.
#pragma once

#include "RoomKernel/SdkProcess.h"
#include "RoomKernel/base/KernelSendMark.h"

#include <cstdint>

class IBaseKernel {
public:
    // Stored for the hall login: client version text, client flag byte, product byte.
    virtual void SetClientInfo(const char* version, uint8_t flag, uint8_t product) = 0;
    // Enters a room: connects to its chat-room server; the hall login follows when the
    // connection completes. Returns the room id when it is already current, 0 on failure.
    virtual int LoginRoom(int roomId, const char* ip, int port, const char* roomPassword, const char* deviceText) = 0;
    virtual int LogoutRoom(int roomId) = 0;
    virtual int SendFlowers(int64_t targetId, int32_t flowerIndex) = 0;
    virtual int SendChatData(uint8_t chatKind, int64_t targetId, const char* mood, const char* control,
                             const char* content) = 0;
    // SendChatData that also tells where the line ends in its connection's stream.
    virtual int SendChatLine(uint8_t chatKind, int64_t targetId, const char* mood, const char* control,
                             const char* content, KernelSendMark* mark) = 0;
    // Whether the chat room server acknowledged a line: 1 it did; 0 its connection ended
    // first, so the line never reached the server; -1 not known yet (or any longer).
    virtual int ChatLineDelivered(const KernelSendMark& mark) = 0;
    virtual int ChangeUserState(uint8_t value) = 0;
    virtual int OperateOnUser(uint8_t operationType, int64_t userId, int32_t parameter, const char* reason) = 0;
    virtual int QueryBlackList() = 0;
    virtual int QueryBlackIPList() = 0;
    virtual int ChangeHallState(uint16_t propertyType, int32_t value) = 0;
    virtual int Broadcast(const char* text) = 0;
    virtual int ChangeRoomProperty(uint8_t locked, const char* extraPassword, const char* topic,
                                   const char* salutatory) = 0;
    virtual int SendGeneralPack(int64_t targetId, uint16_t generalType) = 0;
    virtual int ChangeUserInfo(const RKN_STRU_USER_INFO_CHG_ITEM* entries, int count) = 0;

protected:
    ~IBaseKernel() = default;
};

class IMediaKernel {
public:
    virtual int ApplyMicrophone() = 0;
    virtual int ManageMicrophone(uint16_t operation, int64_t userId, uint8_t value) = 0;
    virtual int InsertIntoMicrophone(int64_t userId, uint8_t micIndex) = 0;
    virtual int StopSpeak() = 0;
    virtual int ChangeMicTimeLimit(uint8_t first, uint8_t second) = 0;
    virtual int ControlMicState(uint8_t micIndex, uint16_t controlType, uint16_t state) = 0;
    virtual int ChangeRecvState(uint8_t first, uint8_t second, uint8_t third) = 0;
    virtual int QueryUserState(int64_t userId) = 0;
    virtual int ChangeUserState390(uint16_t first, uint8_t second) = 0;
    virtual int SendSpeakerInfoList(const RKN_STRU_SPEAKER_INFO* speaker) = 0;
    virtual int RequestVoiceChat(int64_t userId) = 0;
    virtual int AnswerVoiceChat(int64_t requesterId) = 0;
    virtual int StopVoiceChat(int64_t userId) = 0;
    virtual int ChangeUserAVS(int32_t first, uint16_t second) = 0;

protected:
    ~IMediaKernel() = default;
};

class IValueAddedKernel {
public:
    virtual int UseGiftProp(int64_t targetId, int32_t giftId, const char* giftName, int32_t count) = 0;
    virtual int UseGiftPropEx(int64_t targetId, int32_t giftId, const char* giftName, int32_t count, uint8_t option,
                              const char* note) = 0;
    virtual int SendLoudSpeaker(int32_t type, const char* content, const char* control) = 0;

protected:
    ~IValueAddedKernel() = default;
};
