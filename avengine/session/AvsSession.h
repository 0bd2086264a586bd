// The client's conversation with the room's media servers: login (short or long form)
// repeated every 50 ms until a reply or the time-out, keep-alives, the starved-traffic
// window, switch requests, and the server's commands turned into events.
//
// Control payloads (little-endian, no padding) travel as RTP payload type 104:
//   sent:     11 short login {u16 11, i64 user, u16 734, u32 token}
//             103 long login {u16 103, i64 user, u16 734, u32 token, 64 device, u32 type}
//             1 keep-alive {u16 1, i64 user, u16 value, u32 token}
//             30 logout {u16 30, i64 user, u32 token}
//             104 list acknowledgement {u16 104, i64 user, u32 sequence}
//             100 switch request {u16 100, i64 user, i32 mic, i32 channel, i32 kind, i32 on, i32 number}
//   received: 20 login state {u16, i64 user, u16 result}
//             21/102 login reply, short {u16, i64 user, u16 result, u32 token}
//                                 long {u16, i64 user, u16, u32, 64 bytes, u32 result}
//             70 keep-alive answer (only its type is read), 71 token push {u16, i64 user,
//             u16 result, u32 token, ...}, 101 switch answer (as 100)
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/base/ByteKit.h"
#include "avengine/endpoint/EndPoint.h"

#include <cstdint>

// Switch request (type 100); its answer (101) has the same layout.
struct AvsSwitchRequest {
    static constexpr uint16_t kType = 100;
    static constexpr uint16_t kAnswerType = 101;
    static constexpr size_t kSize = 30;  // with the type

    int64_t userId = 0;
    int32_t micIndex = 0;
    int32_t channelId = 0;
    int32_t kind = 0;  // 1 audio, 2 video
    int32_t on = 0;
    int32_t number = 0;

    void Write(AvsLeWriter& w) const;
    // Reads the fields after the type; false on a short body.
    bool Read(AvsLeReader& r);
};

class CAvsSession {
public:
    using EventCallback = void (*)(void* user, int code, const void* data);

    static constexpr uint32_t kTickMs = 50;
    static constexpr int32_t kFirstLoginMs = 3000;
    static constexpr int32_t kLaterLoginMs = 150000;
    static constexpr int32_t kWindowMs = 1000;
    static constexpr int kKeepAliveTicks = 200;
    static constexpr uint16_t kClientVersion = 734;
    // The room's end-point id lives apart from the microphones' ids (1-15, 1000).
    static constexpr int64_t kRoomEndPointTag = int64_t{1} << 62;

    CAvsSession();
    ~CAvsSession();

    int SetLoginInfo(uint32_t token, const char* deviceId, int32_t clientType);
    void SetToken(uint32_t token);
    void SetCallback(EventCallback cb, void* user);
    int Connect(IEndPoint* endPoint, int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy,
                int64_t roomId);
    int SendSwitch(int32_t mic, int32_t channelId, int32_t kind, int32_t on);
    void OnStarvedReport();
    void OnPacket(const uint8_t* payload, int length, const char* addr, uint16_t port, uint8_t flag, int payloadType);
    // Stops the heartbeat thread without resetting (first step of the client's close).
    void StopHeartbeat();
    int Close();

    // One heartbeat tick (the thread calls it every 50 ms).
    void HeartbeatTick();
    // True when the sender is the primary server or the server being logged in to.
    bool IsSessionServer(const char* addr, uint16_t port);

    int64_t RoomEndPointId(int64_t roomId) const { return kRoomEndPointTag | (roomId & (kRoomEndPointTag - 1)); }
    bool PrimaryLoggedIn();
    int32_t LoginCountdown();
    uint16_t LastLoginResult();
    int32_t SwitchCounter(int index);

private:
    static void OnPacketThunk(void* user, const uint8_t* payload, int length, const char* addr, uint16_t port,
                              uint8_t flag, int payloadType)
    {
        static_cast<CAvsSession*>(user)->OnPacket(payload, length, addr, port, flag, payloadType);
    }
    static bool FilterThunk(void* user, const char* addr, uint16_t port)
    {
        return static_cast<CAvsSession*>(user)->IsSessionServer(addr, port);
    }
    void Reset();
    void Raise(int code, const void* data);
    int SendLogin(const char* address, uint16_t port);
    int SendToPrimary(const uint8_t* data, size_t len, int copies, int lifetime);
    void SendKeepAlive(uint16_t value);
    void SendLogout();
    void ProcessLoginReply(int64_t userId, uint16_t result, uint32_t token, bool shortForm, const char* addr, uint16_t port);
    // Ticks after the next one that would do nothing (no login under way, no starvation
    // window, no keep-alive due), and counting such ticks as passed.
    uint32_t IdleTicks();
    void SkipIdleTicks(uint32_t ticks);

    CAvsMutex lock_;  // every field below
    int32_t primaryLoggedIn_ = 0;
    std::atomic<bool> running_{false};
    int32_t countdown_ = 0;
    uint16_t lastResult_ = 0;
    uint16_t windowOpen_ = 0;
    int32_t starvedCount_ = 0;
    int32_t windowRemaining_ = 0;
    int32_t tokenPushed_ = 0;
    int32_t highestList_ = -1;
    uint16_t currentPort_ = 0;
    char currentAddress_[20] = {};
    int32_t switchCounters_[6] = {};
    int64_t userId_ = 0;
    IEndPoint* endPoint_ = nullptr;
    CAvsThread heartbeat_;
    uint32_t token_ = 0;
    char deviceId_[64] = {};
    int32_t clientType_ = 0;
    bool longForm_ = false;
    EventCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    uint32_t ticks_ = 0;
    AvsAlarm alarm_;  // rung when a tick gets work: a login starts, a starvation window opens
};
