// The IPv4 addresses of the device's interfaces that are up: at most 32, first address of
// each interface, in the system's order. Process-wide tables behind a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DeviceAddressEntry {
    std::string name;         // interface name without an alias suffix (":1")
    std::string addressText;  // dotted decimal
    uint32_t address = 0;     // network byte order
    bool loopback = false;
};

inline constexpr std::size_t kMaxDeviceAddresses = 32;

// Empties the tables.
void ClearDeviceAddresses();
// Fills the tables afresh; 0 (a failure leaves them empty, with a console line).
int CollectDeviceAddresses();
// The current tables.
std::vector<DeviceAddressEntry> DeviceAddresses();
