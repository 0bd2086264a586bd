// An IEndPoint that records the session's control sends and end-point calls.
#pragma once

#include "avengine/endpoint/EndPoint.h"

#include <mutex>
#include <string>
#include <vector>

namespace avstest {

// Stands in for the end-point layer: the code under test calls it, and it keeps what those calls
// carried so that a test can look at it afterwards. Control sends go into sends and raw datagrams
// into raw, both under m, because they may come from another thread than the test's. Callbacks are
// only stored, so a test fires them itself with the stored user pointer. Most other calls just
// return a fixed value.
class FakeEndPoint final : public IEndPoint {
public:
    struct Send {
        std::string address;
        uint16_t port;
        std::vector<uint8_t> data;
        int copies;
        int lifetime;
        uint32_t tick;
        // Reads the first two bytes as a little-endian number: 0B 00 gives 11. Data shorter than
        // two bytes gives 0xFFFF.
        uint16_t Type() const { return data.size() >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0xFFFF; }
    };

    std::vector<Send> Sends()
    {
        std::lock_guard<std::mutex> l(m);
        return sends;
    }
    // Filters a copy taken through Sends(), in send order. It must not hold m itself, since
    // Sends() locks it and the mutex is not recursive.
    std::vector<Send> SendsOf(uint16_t type)
    {
        std::vector<Send> out;
        for (const auto& s : Sends())
            if (s.Type() == type)
                out.push_back(s);
        return out;
    }
    // Empties the control sends only; raw and added keep their entries.
    void Clear()
    {
        std::lock_guard<std::mutex> l(m);
        sends.clear();
    }

    int Open(uint16_t) override { return 1; }
    int Close() override { return 0; }
    int IsOpen() override { return open ? 1 : 0; }
    int AddEndPoint(int32_t low, int32_t high) override
    {
        added.push_back(AvsId(low, high));
        return 1;
    }
    int SetEndPointMask(int32_t, int32_t, const uint32_t*) override { return 1; }
    int GetEndPointMask(int32_t, int32_t, uint32_t*) override { return 1; }
    int SetEndPointAddress(int32_t, int32_t, const char*, uint16_t, int32_t) override { return 1; }
    void RemoveEndPoint(int32_t, int32_t) override {}
    int SetProxy(uint8_t, const char*, uint16_t, const char*, const char*) override { return 1; }
    int GetLocalPort(uint16_t*) override { return 1; }
    void SetControlCallback(AvsControlCallback cb, void* user) override
    {
        control = cb;
        controlUser = user;
    }
    void SetSenderFilter(AvsSenderFilter f, void* user) override
    {
        filter = f;
        filterUser = user;
    }
    int SetEventCallback(AvsTransferEventCallback, void*) override { return 1; }
    int SetCnameUser(int64_t) override { return 1; }
    int SendControl(const char* address, uint16_t port, int32_t, const void* data, int length, int copies, int lifetime) override
    {
        std::lock_guard<std::mutex> l(m);
        const auto* p = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the record outlives the caller's buffer. A null address is
        // stored as an empty string, and the tick tells a test when the send happened.
        sends.push_back({address ? address : "", port, std::vector<uint8_t>(p, p + length), copies, lifetime, AvsTickMs()});
        return 1;
    }
    int OpenReceiveStream(int32_t, int32_t, uint32_t, uint8_t, const STRU_STREAM_DESC*, uint8_t) override { return 1; }
    void CloseReceiveStream(uint32_t, uint8_t) override {}
    int SendRaw(const void* data, int len, const char*, uint16_t) override
    {
        std::lock_guard<std::mutex> l(m);
        const auto* p = static_cast<const uint8_t*>(data);
        raw.emplace_back(p, p + len);
        return 1;
    }
    int SetVolume(float) override { return 1; }
    float GetVolume() override { return 1; }
    int MuteReceiveStream(uint32_t, int32_t) override { return 1; }
    // From here on IsOpen() gives 0, and no method sets the flag back. Sends are still recorded.
    void Stop() override { open = false; }

    std::mutex m;
    std::vector<Send> sends;
    std::vector<std::vector<uint8_t>> raw;  // SendRaw's datagrams
    std::vector<int64_t> added;
    AvsControlCallback control = nullptr;
    void* controlUser = nullptr;
    AvsSenderFilter filter = nullptr;
    void* filterUser = nullptr;
    bool open = true;
};

}  // namespace avstest
