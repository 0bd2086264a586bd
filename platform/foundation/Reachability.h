// Network status from the interface list: none, Wi-Fi (any up, running, non-loopback
// interface with an address that is not a mobile-data one) or mobile data (wwan*, ww*,
// rmnet*, ppp*). Wi-Fi wins when both are up.
//
// LUMORA_REACHABILITY=none|wifi|mobile overrides the interfaces (a loopback-only machine
// can thus say Wi-Fi); setOverride() overrides both.
//
// startNotifier() polls on the run loop and, when the status changes, posts
// kReachabilityChangedNotification on the loop's thread with this object as sender and
// the new NetworkStatus as userInfo.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

inline constexpr const char* kReachabilityChangedNotification = "ReachabilityChangedNotification";

struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false;  // an IPv4 address, or an IPv6 one that is not link-local
};

class Reachability {
public:
    using InterfaceSource = std::function<std::vector<NetworkInterface>()>;

    // Polls on RunLoop::main(), posts on NotificationCenter::defaultCenter().
    static Reachability& shared();

    Reachability(RunLoop& loop, NotificationCenter& center);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    NetworkStatus currentStatus() const;
    bool isReachable() const { return currentStatus() != NetworkStatus::NotReachable; }

    void setOverride(std::optional<NetworkStatus> status);
    // Replaces the system's interface list (tests); an empty function restores it.
    void setInterfaceSource(InterfaceSource source);

    bool startNotifier(Seconds pollInterval = 2.0);
    void stopNotifier();
    bool isNotifying() const;

    // "none", "wifi", "mobile"/"wwan" (case-insensitive); nullopt otherwise.
    static std::optional<NetworkStatus> parseStatus(std::string_view text);
    static NetworkStatus classify(const std::vector<NetworkInterface>& interfaces);
    static std::vector<NetworkInterface> systemInterfaces();

private:
    void poll();

    RunLoop& loop_;
    NotificationCenter& center_;
    mutable std::mutex mutex_;
    std::atomic<int> override_{-1};  // a NetworkStatus, or -1 for none: read without the lock
    InterfaceSource source_;
    bool notifying_ = false;
    NetworkStatus lastStatus_ = NetworkStatus::NotReachable;
    OwnerToken token_;  // last: cancels the poll timer first
};

}  // namespace foundation
