/*
 * Answers identity and version questions from the foundation identifier store, the bundled
 * settings list and the device's version text. The hashed identifier builds on the plain one, and
 * the Foundation number on the parsed version.
 */
#include "widgets/DeviceIdentity.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/DeviceIdentity.h"

#include <cstdlib>

namespace DeviceIdentity {

std::string macaddress(const ui::Device&) { return foundation::deviceIdentifier(); }

std::string uniqueGlobalDeviceIdentifier(const ui::Device&) { return foundation::deviceIdentifier(); }

std::string uniqueDeviceIdentifier(const ui::Device& device) {
    // The two parts are joined without a separator, so changing either the store's value or the
    // bundle identifier changes the hash.
    return LMStringCategory::MD5(uniqueGlobalDeviceIdentifier(device) + bundleIdentifier());
}

float getSystemVersion(const ui::Device& device) {
    // Major and minor only, as a float reading of "7.0.3" gives.
    const std::string version = device.systemVersion();
    const char* text = version.c_str();
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    return end == text ? 0.0f : value;
}

std::string bundleIdentifier() {
    const foundation::Json settings = LMBundleFiles::lumoraSetting();
    return foundation::json::stringValue(settings, "bundleIdentifier");
}

double foundationVersionNumber(const ui::Device& device) {
    // An unreadable version reads as 0 and so gets 993.00, like any system before 7.0.
    return getSystemVersion(device) >= 7.0f ? 1047.20 : 993.00;
}

}  // namespace DeviceIdentity
