// Decodes the gateway's replies and notices and calls the application's IOBaseProcess.
// Runs inside RunTasks.
#pragma once

#include <cstdint>
#include <map>

class COMGKernel;

class IDealPack {
public:
    virtual int DealPack(const char* payload, unsigned short length, unsigned short type, unsigned short sequence,
                         long long userId, const char* address, unsigned short port) = 0;
    virtual ~IDealPack() = default;
};

class CDealRecvPack final : public IDealPack {
public:
    explicit CDealRecvPack(COMGKernel* kernel);

    // 0 handled (or no handler for the type), -1 not decodable, 1 for a stored-room list
    // whose result is not 1.
    int DealPack(const char* payload, unsigned short length, unsigned short type, unsigned short sequence,
                 long long userId, const char* address, unsigned short port) override;

    bool Handles(unsigned short type) const { return m_handlers.count(type) != 0; }

private:
    using Handler = int (CDealRecvPack::*)(const char* payload, int length);

    int OnLoginResult(const char* payload, int length);
    int OnHeartbeatReply(const char* payload, int length);
    int OnUserInfo(const char* payload, int length);
    int OnRedirect(const char* payload, int length);
    int OnHallRoomList(const char* payload, int length);
    int OnUserValueInfo(const char* payload, int length);
    int OnChangeSelfInfoResult(const char* payload, int length);
    int OnStoreRoomResult(const char* payload, int length);
    int OnStatusChange(const char* payload, int length);

    std::map<int, Handler> m_handlers;
    COMGKernel* m_kernel;
};
