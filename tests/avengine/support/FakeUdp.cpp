/*
 * Replaces the network with two lists in memory: Deliver() fills the inbox that RecvFrom()
 * empties, and SendTo() adds to the sent list. One mutex guards the state here, and one condition
 * variable serves both the blocked receiver and a test in WaitDrained().
 */
#include "tests/avengine/support/FakeUdp.h"

#include <algorithm>
#include <cstring>

namespace avstest {

void FakeUdp::Deliver(const std::vector<uint8_t>& bytes, const std::string& address, uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back({bytes, address, port});
    cond_.notify_all();
}

std::vector<Datagram> FakeUdp::Sent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void FakeUdp::ClearSent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
}

void FakeUdp::WaitDrained()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ stays set until the receiver calls RecvFrom() again, so this waits for the last
    // datagram to be processed, not just taken. Close() also ends the wait.
    cond_.wait(lock, [&] { return (inbox_.empty() && !busy_) || !open_; });
}

int FakeUdp::SendTo(const void* data, int len, const char* host, uint16_t port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    sent_.push_back({std::vector<uint8_t>(p, p + len), host ? host : "", port});
    return 1;
}

int FakeUdp::RecvFrom(void* buf, int* size, char* addr, uint16_t* port, uint8_t* direct)
{
    std::unique_lock<std::mutex> lock(mutex_);
    busy_ = false;
    cond_.notify_all();
    cond_.wait(lock, [&] { return !inbox_.empty() || !open_; });
    if (!open_) {
        *size = 0;
        return 0;
    }
    Datagram d = std::move(inbox_.front());
    inbox_.pop_front();
    busy_ = true;
    // *size is the capacity on entry and the length on return; 1500 bytes into 1024 are cut to
    // 1024 and the rest is lost.
    const int n = static_cast<int>(std::min<size_t>(d.bytes.size(), static_cast<size_t>(*size)));
    std::memcpy(buf, d.bytes.data(), static_cast<size_t>(n));
    *size = n;
    std::strncpy(addr, d.address.c_str(), 19);
    addr[19] = 0;
    *port = d.port;
    if (direct)
        *direct = 0;
    return 1;
}

int FakeUdp::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    cond_.notify_all();
    return 1;
}

}  // namespace avstest
