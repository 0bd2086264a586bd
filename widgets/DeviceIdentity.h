// UIDevice(DeviceIdentity): the identifiers the services receive and the system version.
// Any thread may call them.
#pragma once

#include "platform/ui/Screen.h"

#include <string>

namespace DeviceIdentity {

// The shared device-identifier store's value (despite the name, no hardware address).
std::string macaddress(const ui::Device& device = ui::Device::currentDevice());
// The same value: what the managers send to the services.
std::string uniqueGlobalDeviceIdentifier(const ui::Device& device = ui::Device::currentDevice());
// Lower-case hexadecimal MD5 of that value followed by the bundle identifier.
std::string uniqueDeviceIdentifier(const ui::Device& device = ui::Device::currentDevice());
// The system version read as a number ("7.1" -> 7.1, "7.0.3" -> 7.0, unreadable -> 0).
float getSystemVersion(const ui::Device& device = ui::Device::currentDevice());

// The application's bundle identifier (the settings list's "bundleIdentifier").
std::string bundleIdentifier();

// The Foundation version number screens compare with 993 to tell the newer layouts
// apart; it follows the system version (7.0 and later: above 993).
double foundationVersionNumber(const ui::Device& device = ui::Device::currentDevice());

}  // namespace DeviceIdentity
