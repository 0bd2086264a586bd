/*
 * Logs a user in over an end point, keeps the login alive and turns control packets into callback
 * events. Connect records the server and starts the heartbeat thread, which repeats the login
 * until OnPacket brings a reply or the countdown runs out. The first server becomes the primary
 * one, which also receives keep-alives, logouts and switch requests; later Connect calls log in at
 * a further server. lock_ guards the shared state, and methods decide under it but send and raise
 * events after releasing it.
 */
#include "avengine/session/AvsSession.h"

#include "avengine/base/ByteKit.h"
#include "avengine/device/MediaDevice.h"
#include "avengine/rtp/RtpPacket.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kSerializerLimit = 2048;
}

CAvsSession::CAvsSession() { Reset(); }

CAvsSession::~CAvsSession()
{
    // The heartbeat thread works on this object, so it must have ended before the members are
    // destroyed.
    StopHeartbeat();
}

// A null endPoint_ is what makes the next Connect count as the first one, and -1 in highestList_
// lets the next microphone list through whatever its length. The callback registration is kept.
void CAvsSession::Reset()
{
    CAvsAutoLock lock(lock_);
    primaryLoggedIn_ = 0;
    longForm_ = false;
    endPoint_ = nullptr;
    token_ = 0;
    highestList_ = -1;
    userId_ = 0;
    lastResult_ = 0;
    for (auto& c : switchCounters_)
        c = 0;
    AvsSetPrimaryServer("", 0);
    countdown_ = 0;
    tokenPushed_ = 0;
    starvedCount_ = 0;
    windowOpen_ = 0;
    windowRemaining_ = 0;
    ticks_ = 0;
}

// longForm_ selects both the login message that SendLogin writes and the reply layout that
// OnPacket expects, so the two always change together.
int CAvsSession::SetLoginInfo(uint32_t token, const char* deviceId, int32_t clientType)
{
    CAvsAutoLock lock(lock_);
    token_ = token;
    AvsCopyText(deviceId_, sizeof deviceId_, deviceId);
    clientType_ = clientType;
    longForm_ = true;
    return 1;
}

void CAvsSession::SetToken(uint32_t token)
{
    CAvsAutoLock lock(lock_);
    token_ = token;
    std::memset(deviceId_, 0, sizeof deviceId_);
    longForm_ = false;
}

void CAvsSession::SetCallback(EventCallback cb, void* user)
{
    CAvsAutoLock lock(lock_);
    callback_ = cb;
    callbackUser_ = user;
}

// The callback is copied under the lock and called without it, so it may call back into the
// session. Exceptions stop here. The data often points at a local variable of the caller and must
// not be kept after the call.
void CAvsSession::Raise(int code, const void* data)
{
    EventCallback cb;
    void* user;
    {
        CAvsAutoLock lock(lock_);
        cb = callback_;
        user = callbackUser_;
    }
    if (cb) {
        try {
            cb(user, code, data);
        } catch (...) {
        }
    }
}

bool CAvsSession::PrimaryLoggedIn()
{
    CAvsAutoLock lock(lock_);
    return primaryLoggedIn_ != 0;
}

int32_t CAvsSession::LoginCountdown()
{
    CAvsAutoLock lock(lock_);
    return countdown_;
}

uint16_t CAvsSession::LastLoginResult()
{
    CAvsAutoLock lock(lock_);
    return lastResult_;
}

int32_t CAvsSession::SwitchCounter(int index)
{
    CAvsAutoLock lock(lock_);
    return index >= 0 && index < 6 ? switchCounters_[index] : 0;
}

bool CAvsSession::IsSessionServer(const char* addr, uint16_t port)
{
    if (!addr)
        return false;
    const AvsPrimaryServerInfo primary = AvsPrimaryServer();
    if (port == primary.port && std::strcmp(addr, primary.address) == 0)
        return true;
    CAvsAutoLock lock(lock_);
    // A zero currentPort_ means that no further server is set, as after the first Connect.
    return currentPort_ != 0 && port == currentPort_ && std::strcmp(addr, currentAddress_) == 0;
}

// The message is built under the lock, so the form, token and device id belong together, and it is
// sent after the release. Returns 0 without an end point or when the message does not fit the
// writer.
int CAvsSession::SendLogin(const char* address, uint16_t port)
{
    AvsLeWriter w(kSerializerLimit);
    IEndPoint* ep;
    {
        CAvsAutoLock lock(lock_);
        ep = endPoint_;
        if (!ep)
            return 0;
        if (longForm_) {
            w.u16(103);
            w.i64(userId_);
            w.u16(kClientVersion);
            w.u32(token_);
            w.bytes(deviceId_, sizeof deviceId_);
            w.i32(clientType_);
        } else {
            w.u16(11);
            w.i64(userId_);
            w.u16(kClientVersion);
            w.u32(token_);
        }
    }
    if (!w.ok())
        return 0;
    return ep->SendControl(address, port, 0, w.data().data(), static_cast<int>(w.size()), 1, 3);
}

// Looks up the primary server at the time of sending, so these messages go there even while a
// login at a further server is under way. Returns 0 without an end point.
int CAvsSession::SendToPrimary(const uint8_t* data, size_t len, int copies, int lifetime)
{
    IEndPoint* ep;
    {
        CAvsAutoLock lock(lock_);
        ep = endPoint_;
    }
    if (!ep)
        return 0;
    const AvsPrimaryServerInfo primary = AvsPrimaryServer();
    return ep->SendControl(primary.address, primary.port, 0, data, static_cast<int>(len), copies, lifetime);
}

void CAvsSession::SendKeepAlive(uint16_t value)
{
    AvsLeWriter w(kSerializerLimit);
    {
        CAvsAutoLock lock(lock_);
        w.u16(1);
        w.i64(userId_);
        w.u16(value);
        w.u32(token_);
    }
    SendToPrimary(w.data().data(), w.size(), 1, 1);
}

void CAvsSession::SendLogout()
{
    AvsLeWriter w(kSerializerLimit);
    {
        CAvsAutoLock lock(lock_);
        w.u16(30);
        w.i64(userId_);
        w.u32(token_);
    }
    SendToPrimary(w.data().data(), w.size(), 1, 3);
}

// Only the first call with an end point uses endPoint, userId and roomId; later calls keep the
// stored ones and just log in at the new address. Returns 0 for a null or overlong address, or
// when no end point was ever given.
int CAvsSession::Connect(IEndPoint* endPoint, int64_t userId, const char* address, uint16_t port,
                         const AvsProxyInfo* proxy, int64_t roomId)
{
    // 19 characters and the terminator fill a 20-byte address buffer such as the one in
    // HeartbeatTick.
    if (!address || std::strlen(address) > 19)
        return 0;
    bool first = false;
    {
        CAvsAutoLock lock(lock_);
        AvsCopyText(currentAddress_, sizeof currentAddress_, address);
        currentPort_ = port;
        // A positive countdown_ together with a zero lastResult_ is how the heartbeat recognises a
        // login under way, so both are set in the same locked block.
        lastResult_ = 0;
        countdown_ = kLaterLoginMs;
        tokenPushed_ = 0;
        if (!endPoint_ && endPoint) {
            first = true;
            endPoint_ = endPoint;
            AvsSetPrimaryServer(address, port);
            countdown_ = kFirstLoginMs;
            // The first server is known as the primary one; clearing the current address keeps a
            // reply from it from being taken for one from a further server.
            std::memset(currentAddress_, 0, sizeof currentAddress_);
            currentPort_ = 0;
            userId_ = userId;
        }
        if (!endPoint_)
            return 0;
    }
    AvsEngineClock().Ring(alarm_);  // a login is under way: the heartbeat ticks again
    if (first) {
        const int64_t id = RoomEndPointId(roomId);
        endPoint->AddEndPoint(AvsIdLow(id), AvsIdHigh(id));
        endPoint->SetEndPointAddress(AvsIdLow(id), AvsIdHigh(id), address, port, 0);
        // Must be set before the thread starts, since its loop ends as soon as running_ is false.
        running_ = true;
        ticks_ = 0;
        heartbeat_.Start("AvsHeartbeat", true, [this] {
            // Ticks of 50 ms on the engine clock. While no login is under way and no
            // starvation window is open, a tick only counts towards the periodic keep-alive:
            // the thread sleeps straight to the tick that has work, and a login or a
            // starvation report (which ring the alarm) wakes it for the next tick.
            IAvsClock& clock = AvsEngineClock();
            while (running_) {
                // Taken before the idle count is computed, so that work arriving between the two
                // is not missed by the sleep.
                const uint32_t seen = alarm_.Seen();
                const uint32_t idle = IdleTicks();
                const uint32_t begin = clock.NowMs();
                clock.SleepMs(kTickMs * (idle + 1), running_, alarm_, seen);
                if (!running_)
                    break;
                // With idle at 9 the sleep is 500 ms. A wake-up after 120 ms gives passed = 2, so
                // two ticks are counted as skipped and the rest of the sleep runs to 150 ms, where
                // the third tick does the work.
                const uint32_t passed = (clock.NowMs() - begin) / kTickMs;
                if (passed < idle + 1) {
                    // Woken by work: the ticks gone by had none; the next comes on time.
                    SkipIdleTicks(passed);
                    // The clock may have reached the next tick meanwhile: no sleep then.
                    const uint32_t target = kTickMs * (passed + 1);
                    const uint32_t elapsed = clock.NowMs() - begin;
                    if (elapsed < target)
                        clock.SleepMs(target - elapsed, running_);
                    if (!running_)
                        break;
                } else {
                    SkipIdleTicks(idle);
                }
                try {
                    HeartbeatTick();
                } catch (...) {
                }
            }
        });
    }
    IEndPoint* ep;
    {
        CAvsAutoLock lock(lock_);
        ep = endPoint_;
    }
    // Filter and control callback are installed before the login goes out, so that its reply finds
    // them in place.
    ep->SetSenderFilter(&CAvsSession::FilterThunk, this);
    ep->SetControlCallback(&CAvsSession::OnPacketThunk, this);
    if (proxy)
        ep->SetProxy(proxy->mode, proxy->host, proxy->port, proxy->user, proxy->password);
    return SendLogin(address, port);
}

// Does the work of one 50 ms tick: everything is decided and copied into locals under the lock,
// then sent or raised without it, because Raise and the send methods take the lock themselves.
void CAvsSession::HeartbeatTick()
{
    bool loginTimedOut = false;
    bool resendLogin = false;
    char loginAddress[20] = {};
    uint16_t loginPort = 0;
    bool linkLost = false;
    bool windowKeepAlive = false;
    bool periodicKeepAlive = false;
    {
        CAvsAutoLock lock(lock_);
        // Each tick with time left repeats the login. From 100 ms, one tick leaves 50 and resends;
        // the next reaches 0 and raises the login event with result 0.
        if (countdown_ > 0 && lastResult_ == 0) {
            countdown_ -= static_cast<int32_t>(kTickMs);
            if (countdown_ <= 0) {
                countdown_ = 0;
                loginTimedOut = true;
            } else {
                resendLogin = true;
                // Once the primary login has succeeded, a login under way can only concern the
                // current server; before that the primary one is still being tried.
                if (primaryLoggedIn_) {
                    AvsCopyText(loginAddress, sizeof loginAddress, currentAddress_);
                    loginPort = currentPort_;
                } else {
                    const AvsPrimaryServerInfo primary = AvsPrimaryServer();
                    AvsCopyText(loginAddress, sizeof loginAddress, primary.address);
                    loginPort = primary.port;
                }
            }
        }
        if (windowRemaining_ > 0 && windowOpen_) {
            windowRemaining_ -= static_cast<int32_t>(kTickMs);
            if (windowRemaining_ <= 0) {
                windowRemaining_ = 0;
                windowOpen_ = 0;
                // The count returns to 0 when a type 70 answer arrives in time, so the link is
                // reported lost after three or more starvation reports without one, and only if a
                // token was pushed before.
                if (tokenPushed_ && starvedCount_ > 2) {
                    starvedCount_ = 0;
                    linkLost = true;
                }
            } else if (windowRemaining_ % 300 == 0) {
                windowKeepAlive = true;
            }
        }
        if (++ticks_ % kKeepAliveTicks == 0)
            periodicKeepAlive = true;
    }
    if (loginTimedOut) {
        const uint16_t result = 0;
        Raise(kAvsEventLogin, &result);
    } else if (resendLogin) {
        SendLogin(loginAddress, loginPort);
    }
    if (linkLost) {
        const uint16_t open = 0;
        Raise(kAvsEventLinkLost, &open);
    }
    if (windowKeepAlive)
        SendKeepAlive(100);
    if (periodicKeepAlive)
        SendKeepAlive(1);
}

// Every report restarts the full window, even if one is already open, and the ring ends a long
// idle sleep so that the window is counted down from the next tick.
void CAvsSession::OnStarvedReport()
{
    {
        CAvsAutoLock lock(lock_);
        windowOpen_ = 1;
        windowRemaining_ = kWindowMs;
        starvedCount_ += 1;
    }
    AvsEngineClock().Ring(alarm_);
}

uint32_t CAvsSession::IdleTicks()
{
    CAvsAutoLock lock(lock_);
    // Must stay the same condition that HeartbeatTick uses for its countdowns; otherwise the
    // thread would sleep through ticks that have work.
    if ((countdown_ > 0 && lastResult_ == 0) || (windowRemaining_ > 0 && windowOpen_))
        return 0;
    // The tick that makes the count a multiple of kKeepAliveTicks sends the keep-alive.
    return kKeepAliveTicks - 1 - ticks_ % kKeepAliveTicks;
}

// The caller must pass no more than IdleTicks allowed, or the count would jump over the multiple
// that triggers the keep-alive.
void CAvsSession::SkipIdleTicks(uint32_t ticks)
{
    CAvsAutoLock lock(lock_);
    ticks_ += ticks;
}

// Settles a login from a server's reply; replies for another user are ignored. State changes
// happen under the lock, and the logout and events follow after it.
void CAvsSession::ProcessLoginReply(int64_t userId, uint16_t result, uint32_t token, bool shortForm, const char* addr,
                                    uint16_t port)
{
    bool raiseToken = false;
    bool raiseLogin = false;
    bool logout = false;
    {
        CAvsAutoLock lock(lock_);
        if (userId != userId_)
            return;
        // A successful short reply with a different token raises the token event only and leaves
        // the login state as it was.
        if (shortForm && token != token_ && result == 1) {
            raiseToken = true;
        } else {
            // Only the first reply with a new result ends the countdown and raises the event.
            // Repeated replies find countdown_ at 0 and stay silent.
            if (result != lastResult_ && countdown_ >= 1) {
                countdown_ = 0;
                if (result == 1) {
                    const AvsPrimaryServerInfo primary = AvsPrimaryServer();
                    if (addr && port == primary.port && std::strcmp(addr, primary.address) == 0)
                        primaryLoggedIn_ = 1;
                    else if (addr && port == currentPort_ && std::strcmp(addr, currentAddress_) == 0)
                        logout = true;
                }
                raiseLogin = true;
            }
            lastResult_ = result;
        }
    }
    if (raiseToken) {
        const uint16_t r = result;
        Raise(kAvsEventToken, &r);
        return;
    }
    if (logout)
        SendLogout();
    if (raiseLogin) {
        const uint16_t r = result;
        Raise(kAvsEventLogin, &r);
    }
}

void CAvsSession::OnPacket(const uint8_t* payload, int length, const char* addr, uint16_t port, uint8_t, int payloadType)
{
    try {
        // The message type alone takes two bytes, so anything shorter is dropped.
        if (length <= 1 || !payload)
            return;
        if (payloadType == kRtpPayloadMicList) {
            bool report = false;
            int64_t user;
            {
                CAvsAutoLock lock(lock_);
                // Only a list longer than any seen since the last Reset is raised as an event.
                if (length > highestList_) {
                    highestList_ = length;
                    report = true;
                }
                user = userId_;
            }
            if (report)
                Raise(kAvsEventMicList, payload);
            // The received length is reported back for every list, including repeated or shorter
            // ones that raised no event.
            AvsLeWriter w(kSerializerLimit);
            w.u16(104);
            w.i64(user);
            w.u32(static_cast<uint32_t>(length));
            SendToPrimary(w.data().data(), w.size(), 1, 0);
            return;
        }
        AvsLeReader r(payload, static_cast<size_t>(length));
        uint16_t type = 0;
        if (!r.u16(type))
            return;
        bool hasEndPoint;
        bool longForm;
        {
            CAvsAutoLock lock(lock_);
            hasEndPoint = endPoint_ != nullptr;
            longForm = longForm_;
        }
        switch (type) {
        case 20: {
            int64_t user = 0;
            uint16_t result = 0;
            if (!hasEndPoint || !r.i64(user) || !r.u16(result))
                return;
            CAvsAutoLock lock(lock_);
            // A nonzero result stored here stops the login repeats, because the heartbeat counts
            // down only while lastResult_ is 0; no event is raised.
            if (user == userId_)
                lastResult_ = result;
            return;
        }
        case 21:
        case 102: {
            if (!hasEndPoint)
                return;
            int64_t user = 0;
            // The login form chosen earlier decides the layout, not the type number. The long
            // reply has 64 bytes that are skipped and a 32-bit result, of which the low 16 bits
            // are used.
            if (longForm) {
                uint16_t version = 0;
                uint32_t token = 0, result = 0;
                if (!r.i64(user) || !r.u16(version) || !r.u32(token) || !r.skip(64) || !r.u32(result))
                    return;
                ProcessLoginReply(user, static_cast<uint16_t>(result), token, false, addr, port);
            } else {
                uint16_t result = 0;
                uint32_t token = 0;
                if (!r.i64(user) || !r.u16(result) || !r.u32(token))
                    return;
                ProcessLoginReply(user, result, token, true, addr, port);
            }
            return;
        }
        case 70: {
            // Only the type is used: servers send the answer in more than one length.
            CAvsAutoLock lock(lock_);
            // An answer that comes after the window has run out changes nothing, so the starvation
            // count is kept.
            if (windowRemaining_ > 0) {
                windowOpen_ = 0;
                windowRemaining_ = 0;
                starvedCount_ = 0;
            }
            return;
        }
        case 71: {
            int64_t user = 0;
            uint16_t result = 0;
            uint32_t token = 0;
            if (!hasEndPoint || !r.i64(user) || !r.u16(result) || !r.u32(token))
                return;
            {
                CAvsAutoLock lock(lock_);
                // Stored before ProcessLoginReply, whose token comparison then finds equal tokens
                // and handles the packet as a plain login result. The lock is released in between
                // because that method takes it again.
                token_ = token;
            }
            ProcessLoginReply(user, result, token, true, addr, port);
            CAvsAutoLock lock(lock_);
            tokenPushed_ = 1;
            return;
        }
        case AvsSwitchRequest::kAnswerType: {
            AvsSwitchRequest answer;
            if (!answer.Read(r))
                return;
            // Maps microphone and kind to one of six counters: microphone 1 with kind 1 gives 0,
            // microphone 3 with kind 2 gives 5.
            const int64_t index = 2 * int64_t{answer.micIndex} + answer.kind - 3;  // no overflow for any received value
            {
                CAvsAutoLock lock(lock_);
                // Only the answer to the latest request counts: after requests 4 and 5 for one
                // counter, an answer numbered 4 is dropped.
                if (answer.userId != userId_ || index < 0 || index > 5 || answer.number != switchCounters_[index])
                    return;
            }
            const AvsSwitchConfirm confirm{answer.userId, answer.micIndex, answer.channelId, answer.kind, answer.on};
            Raise(kAvsEventSwitch, &confirm);
            return;
        }
        default:
            return;
        }
    } catch (...) {
    }
}

void AvsSwitchRequest::Write(AvsLeWriter& w) const
{
    w.u16(kType);
    w.i64(userId);
    w.i32(micIndex);
    w.i32(channelId);
    w.i32(kind);
    w.i32(on);
    w.i32(number);
}

// The type is not read here because OnPacket has already consumed it; the remaining fields must
// keep the order of Write.
bool AvsSwitchRequest::Read(AvsLeReader& r)
{
    return r.i64(userId) && r.i32(micIndex) && r.i32(channelId) && r.i32(kind) && r.i32(on) && r.i32(number);
}

// Numbers each request per microphone and kind so that OnPacket can tell the latest answer from
// older ones. Returns 0 for a combination outside the six counters or without an end point.
int CAvsSession::SendSwitch(int32_t mic, int32_t channelId, int32_t kind, int32_t on)
{
    const int64_t index = 2 * int64_t{mic} + kind - 3;
    if (index < 0 || index > 5)
        return 0;
    AvsLeWriter w(kSerializerLimit);
    {
        CAvsAutoLock lock(lock_);
        const int32_t number = ++switchCounters_[index];
        if (!endPoint_)
            return 0;
        AvsSwitchRequest request;
        request.userId = userId_;
        request.micIndex = mic;
        request.channelId = channelId;
        request.kind = kind;
        request.on = on;
        request.number = number;
        request.Write(w);
    }
    return SendToPrimary(w.data().data(), w.size(), 10, 3);
}

// Clears running_ first, then wakes both sleeps of the loop, the one tied to the alarm and the one
// without it, before joining. It must not be called with lock_ held, since a tick in progress
// needs that lock to finish.
void CAvsSession::StopHeartbeat()
{
    running_ = false;
    if (heartbeat_.Running()) {
        AvsEngineClock().WakeSleepers();
        AvsEngineClock().Ring(alarm_);
        heartbeat_.Join();
    }
}

// The order matters: the heartbeat ends first so that no repeated login follows the logout, and
// Reset comes last because the logout still needs the end point, user id and token. Closing a
// session that was never connected returns 1.
int CAvsSession::Close()
{
    IEndPoint* ep;
    {
        CAvsAutoLock lock(lock_);
        ep = endPoint_;
    }
    if (!ep)
        return 1;
    StopHeartbeat();
    if (ep->IsOpen())
        SendLogout();
    Reset();
    return 1;
}
