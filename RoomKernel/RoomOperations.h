// The chat room's request kernels (base, media, value-added): each request fills one
// message from its arguments and the kernel's user record and sends it on the caller's
// thread, only while the current connection's room is logged in.
#pragma once

#include "RoomKernel/RoomRequests.h"
#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/base/pack/DpSerializer.h"
#include "RoomKernel/messages/CrsMessage.h"

#include <mutex>
#include <string>

// Only declared here, because RoomKernel.h includes this header to hold the three kernels as
// members. Code that calls into the room service therefore belongs in the .cpp file.
class CRoomKernel;

// What the request kernels share: the room service and the two ways of sending a record.
class IRoomKernel {
public:
    // Only stores the pointer: CRoomKernel passes `this` while it is still being constructed, so
    // nothing may be called through it yet.
    explicit IRoomKernel(CRoomKernel* room) : m_room(room) {}

protected:
    // Field-serializer record: 1 sent, 0 refused.
    template <class Record>
    int AutoSendPack(Record& record, KernelSendMark* mark = nullptr) {
        // Each call packs into its own stack buffer, so requests from several threads share
        // nothing here and need no lock.
        char body[CRS_SEND_BUFFER];
        const int length = PackWithType(record, body, sizeof(body));
        // A record that does not fit is refused whole, never sent cut short.
        if (length <= 0) {
            KernelConsole("room request %u refused: it does not fit its fields", unsigned(Record::kType));
            return 0;
        }
        return Send(body, length, Record::kType, mark);
    }
    // Dp record: 1 sent, 0 refused.
    template <class Record>
    int AutoSendPackEx(const Record& record) {
        Dp::Writer writer;
        record.Write(writer);
        // Checked before the conversion to int, against the 16-bit length that the room connection
        // takes; an empty record is refused too. This path takes no mark, so delivery of such a
        // record cannot be followed.
        if (writer.size() == 0 || writer.size() > 0xFFFF)
            return 0;
        return Send(reinterpret_cast<const char*>(writer.data()), int(writer.size()), Record::kType);
    }
    int Send(const char* body, int length, uint16_t type, KernelSendMark* mark = nullptr);
    // Returns 0 without a room service; a user who has no id yet also gives 0.
    int64_t OwnId();
    uint32_t CurrentRoom();

    // Not owned. The three helpers above test it for null, so a kernel without a room service
    // refuses its requests.
    CRoomKernel* m_room;
};

// The only request kernel with state of its own, the login details, and so the only one with a
// mutex.
class CBaseKernel final : public IRoomKernel, public IBaseKernel {
public:
    using IRoomKernel::IRoomKernel;
    void SetClientInfo(const char* version, uint8_t flag, uint8_t product) override;
    // Returns the room id if that room is already current, 0 if refused, otherwise the result of
    // starting the connection. It does not tell that the login succeeded; that comes later through
    // OnLoginSucc or OnLoginFailed.
    int LoginRoom(int roomId, const char* ip, int port, const char* roomPassword, const char* deviceText) override;
    int LogoutRoom(int roomId) override;
    int SendFlowers(int64_t targetId, int32_t flowerIndex) override;
    int SendChatData(uint8_t chatKind, int64_t targetId, const char* mood, const char* control,
                     const char* content) override;
    int SendChatLine(uint8_t chatKind, int64_t targetId, const char* mood, const char* control, const char* content,
                     KernelSendMark* mark) override;
    int ChatLineDelivered(const KernelSendMark& mark) override;
    int ChangeUserState(uint8_t value) override;
    int OperateOnUser(uint8_t operationType, int64_t userId, int32_t parameter, const char* reason) override;
    int QueryBlackList() override;
    int QueryBlackIPList() override;
    int ChangeHallState(uint16_t propertyType, int32_t value) override;
    int Broadcast(const char* text) override;
    int ChangeRoomProperty(uint8_t locked, const char* extraPassword, const char* topic,
                           const char* salutatory) override;
    int SendGeneralPack(int64_t targetId, uint16_t generalType) override;
    int ChangeUserInfo(const RKN_STRU_USER_INFO_CHG_ITEM* entries, int count) override;

    // Filled by two calls: SetClientInfo gives version, flag and product, LoginRoom the password
    // and device text. What was not set stays empty or 0.
    struct LoginInfo {
        std::string version;
        uint8_t flag = 0;
        uint8_t product = 0;
        std::string roomPassword;
        std::string deviceText;
    };
    // Returns a copy, so the hall login can be filled on another thread without holding the mutex.
    LoginInfo GetLoginInfo();

private:
    // Guards m_info alone and must not be held during a call into the room service.
    std::mutex m_mutex;
    LoginInfo m_info;
};

// Keeps nothing between calls but the room pointer; whether a request is allowed is decided by the
// room service.
class CMediaKernel final : public IRoomKernel, public IMediaKernel {
public:
    using IRoomKernel::IRoomKernel;
    int ApplyMicrophone() override;
    int ManageMicrophone(uint16_t operation, int64_t userId, uint8_t value) override;
    int InsertIntoMicrophone(int64_t userId, uint8_t micIndex) override;
    int StopSpeak() override;
    int ChangeMicTimeLimit(uint8_t first, uint8_t second) override;
    int ControlMicState(uint8_t micIndex, uint16_t controlType, uint16_t state) override;
    int ChangeRecvState(uint8_t first, uint8_t second, uint8_t third) override;
    int QueryUserState(int64_t userId) override;
    int ChangeUserState390(uint16_t first, uint8_t second) override;
    int SendSpeakerInfoList(const RKN_STRU_SPEAKER_INFO* speaker) override;
    int RequestVoiceChat(int64_t userId) override;
    int AnswerVoiceChat(int64_t requesterId) override;
    int StopVoiceChat(int64_t userId) override;
    int ChangeUserAVS(int32_t first, uint16_t second) override;
};

// Uses both ways of packing: UseGiftPropEx sends a Dp record, the other two field-serializer
// records.
class CValueAddedKernel final : public IRoomKernel, public IValueAddedKernel {
public:
    using IRoomKernel::IRoomKernel;
    int UseGiftProp(int64_t targetId, int32_t giftId, const char* giftName, int32_t count) override;
    int UseGiftPropEx(int64_t targetId, int32_t giftId, const char* giftName, int32_t count, uint8_t option,
                      const char* note) override;
    int SendLoudSpeaker(int32_t type, const char* content, const char* control) override;
};
