// The account operations the application calls (IOBaseKernel), each one request to the
// gateway through the kernel's send path.
#pragma once

#include "omgSDK/OMGInterface.h"
#include "omgSDK/OMGKernelService.h"
#include "omgSDK/OMGMessages.h"

class COMGKernel;

// Encodes a message into a datagram-sized buffer and hands it to the send path.
class IOKernel {
public:
    static constexpr int kTimeoutSeconds = 5;

    explicit IOKernel(IOKernelService* service) : m_service(service) {}

    // 1 when queued; 0 when the message does not fit or the send path refused it.
    template <class T>
    int AutoSendPack(T& message, bool needReply, unsigned char resends) {
        char buffer[omg::kSendBufferSize];
        const int length = EncodeOMGMessage(message, buffer, int(sizeof(buffer)));
        if (length == 0) {
            OMG_CONSOLE("message %u does not fit its fields or a datagram; not sent", unsigned(T::kType));
            return 0;
        }
        if (!m_service)
            return 0;
        return m_service->SendPack(2, 0, buffer, length, needReply ? 1 : 0, resends, kTimeoutSeconds, 0);
    }

protected:
    ~IOKernel() = default;
    IOKernelService* m_service;
};

class COBaseKernel final : public IOKernel, public IOBaseKernel {
public:
    static constexpr unsigned char kResends = 2;
    static constexpr unsigned char kStatusResends = 10;

    explicit COBaseKernel(COMGKernel* kernel);

    int Login(const char* name, const char* password, const char* version, const char* device, const char* channel,
              int value) override;
    int GetUserInfo(long long userId) override;
    int ChangeSelfInfo(const ChangeSelfInfoList* list) override;
    int DownloadHallRoom() override;
    int GetUserValueInfo(long long userId) override;
    int StoreRoomID(unsigned char kind, unsigned roomId, const char* roomName) override;
    int ChangeStatus(unsigned char status, unsigned char flag) override;
    int Logout() override;

private:
    // The own user id and ticket; false (nothing is sent) while the user id is not above 0.
    bool Session(int64_t* userId, uint32_t* ticket);

    COMGKernel* m_kernel;
};
