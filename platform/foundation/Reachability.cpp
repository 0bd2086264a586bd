/*
 * Derives the network status from the state of the network interfaces and, once the notifier is
 * started, posts a notification when it changes. currentStatus takes the first answer from the
 * forced status, the environment variable and the interface list; poll compares that answer with
 * the last one seen. mutex_ guards the source, the notifying flag and the last status, and is
 * released before calling currentStatus, the interface source or the observers.
 */
#include "platform/foundation/Reachability.h"

#include "platform/foundation/Log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>

namespace foundation {

namespace {

// substr shortens to the text available, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "wwan0" matches through "ww", while "wlan0" does not.
bool isMobileInterface(std::string_view name) {
    return startsWith(name, "ww") || startsWith(name, "rmnet") || startsWith(name, "ppp");
}

constexpr const char* kPollKey = "reachability.poll";

}  // namespace

Reachability& Reachability::shared() {
    static Reachability reachability(RunLoop::main(), NotificationCenter::defaultCenter());
    return reachability;
}

Reachability::Reachability(RunLoop& loop, NotificationCenter& center) : loop_(loop), center_(center) {}

// The scheduled poll captures this, so it has to be withdrawn before the object goes.
Reachability::~Reachability() { loop_.cancelAll(token_); }

std::optional<NetworkStatus> Reachability::parseStatus(std::string_view text) {
    std::string lower;
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "none") return NetworkStatus::NotReachable;
    if (lower == "wifi" || lower == "wi-fi") return NetworkStatus::ReachableViaWiFi;
    if (lower == "mobile" || lower == "wwan") return NetworkStatus::ReachableViaWWAN;
    return std::nullopt;
}

// A usable interface that is neither loopback nor mobile counts as WiFi, a wired eth0 included,
// and decides the result at once. Mobile is just remembered, so ppp0 followed by wlan0 gives WiFi,
// as does the opposite order.
NetworkStatus Reachability::classify(const std::vector<NetworkInterface>& interfaces) {
    bool mobile = false;
    for (const auto& interface : interfaces) {
        if (!interface.up || !interface.running || interface.loopback || !interface.hasAddress) continue;
        if (!isMobileInterface(interface.name)) return NetworkStatus::ReachableViaWiFi;
        mobile = true;
    }
    return mobile ? NetworkStatus::ReachableViaWWAN : NetworkStatus::NotReachable;
}

std::vector<NetworkInterface> Reachability::systemInterfaces() {
    std::vector<NetworkInterface> result;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        logLine("Reachability: getifaddrs failed");
        return result;
    }
    // getifaddrs lists an interface once per address, so entries are merged by name: wlan0 with an
    // IPv4 and an IPv6 address becomes one NetworkInterface. The map holds its position in result.
    std::map<std::string, size_t> index;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        auto [slot, added] = index.emplace(entry->ifa_name, result.size());
        if (added) result.push_back(NetworkInterface{entry->ifa_name});
        // Taken after the push_back, which may move the vector's elements and would leave an
        // earlier reference dangling.
        NetworkInterface& interface = result[slot->second];
        interface.up = interface.up || (entry->ifa_flags & IFF_UP);
        interface.running = interface.running || (entry->ifa_flags & IFF_RUNNING);
        interface.loopback = interface.loopback || (entry->ifa_flags & IFF_LOOPBACK);
        // An entry may come without an address; its flags have been merged by now.
        if (entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (address->sin_addr.s_addr != htonl(INADDR_ANY)) interface.hasAddress = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // A link-local IPv6 address can exist without any router or network behind it, so it
            // does not count as having an address.
            if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) && !IN6_IS_ADDR_UNSPECIFIED(&address->sin6_addr))
                interface.hasAddress = true;
        }
    }
    ::freeifaddrs(list);
    return result;
}

NetworkStatus Reachability::currentStatus() const {
    // A negative value means nothing is forced, which relies on the NetworkStatus values being 0
    // or more.
    if (const int forced = override_.load(std::memory_order_acquire); forced >= 0)
        return static_cast<NetworkStatus>(forced);
    InterfaceSource source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the source runs without the mutex and may itself call methods that lock
        // it.
        source = source_;
    }
    if (const char* value = std::getenv("LUMORA_REACHABILITY"); value != nullptr && *value != '\0') {
        if (auto status = parseStatus(value)) return *status;
        static std::atomic<bool> warned{false};
        // The notifier comes here on every poll, so a bad value is reported once per process and
        // not each time.
        if (!warned.exchange(true))
            logLine("Reachability: LUMORA_REACHABILITY=\"%s\" is not none, wifi or mobile; ignored", value);
    }
    return classify(source ? source() : systemInterfaces());
}

void Reachability::setOverride(std::optional<NetworkStatus> status) {
    override_.store(status ? static_cast<int>(*status) : -1, std::memory_order_release);
}

void Reachability::setInterfaceSource(InterfaceSource source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(source);
}

bool Reachability::startNotifier(Seconds pollInterval) {
    if (pollInterval <= 0) return false;
    // Read before the lock is taken, since currentStatus locks the same non-recursive mutex. It
    // becomes the baseline, so starting the notifier posts nothing by itself.
    NetworkStatus status = currentStatus();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second start succeeds but keeps the interval of the first; a new interval needs
        // stopNotifier before it.
        if (notifying_) return true;
        notifying_ = true;
        lastStatus_ = status;
    }
    loop_.schedule(token_, kPollKey, pollInterval, [this] { poll(); }, pollInterval);
    return true;
}

void Reachability::stopNotifier() {
    loop_.cancel(token_, kPollKey);
    std::lock_guard<std::mutex> lock(mutex_);
    notifying_ = false;
}

bool Reachability::isNotifying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifying_;
}

void Reachability::poll() {
    NetworkStatus status = currentStatus();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is tested again because stopNotifier may have run while the status was being
        // read. With WiFi as the last status, polls giving WiFi, WiFi and NotReachable post once,
        // on the third.
        if (!notifying_ || status == lastStatus_) return;
        lastStatus_ = status;
    }
    // Posted with the mutex released, as observers run inside this call and may use isNotifying or
    // stopNotifier. They read the new status with info<NetworkStatus>().
    center_.post(kReachabilityChangedNotification, this, status);
}

}  // namespace foundation
