/*
 * Takes a snapshot of the device's IPv4 interfaces and keeps it until the next collection or
 * clearing. The system's list is walked without the lock and the finished result is moved in
 * whole, so a reader sees the old tables or the new ones, not a half-filled mix. Readers get a
 * copy, which later collections do not change.
 */
#include "LumoraModel/model/DeviceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

std::mutex tablesMutex;
std::vector<DeviceAddressEntry> tables;

}  // namespace

void ClearDeviceAddresses() {
    std::lock_guard<std::mutex> lock(tablesMutex);
    tables.clear();
}

int CollectDeviceAddresses() {
    std::vector<DeviceAddressEntry> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::perror("ioctl error");
    } else {
        std::string previousName;
        for (ifaddrs* entry = list; entry != nullptr && found.size() < kMaxDeviceAddresses; entry = entry->ifa_next) {
            // Entries of other families are skipped before the name is compared, so an IPv6 entry
            // does not use up its interface's one place.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_name == nullptr)
                continue;
            std::string name = entry->ifa_name;
            // "eth0:1" becomes "eth0" and counts as a repeat when it follows "eth0".
            if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
            if (name == previousName) continue;  // only the first address of an interface
            previousName = name;
            if ((entry->ifa_flags & IFF_UP) == 0) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
            found.push_back(DeviceAddressEntry{name, text, address->sin_addr.s_addr,
                                               (entry->ifa_flags & IFF_LOOPBACK) != 0});
        }
        freeifaddrs(list);
    }
    std::lock_guard<std::mutex> lock(tablesMutex);
    tables = std::move(found);
    return 0;
}

std::vector<DeviceAddressEntry> DeviceAddresses() {
    std::lock_guard<std::mutex> lock(tablesMutex);
    return tables;
}
