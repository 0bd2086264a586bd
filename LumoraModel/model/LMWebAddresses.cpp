/*
 * Reads one named address from the settings list at every call and caches nothing here; the four
 * accessors differ only in the key they pass.
 */
#include "LumoraModel/model/LMWebAddresses.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "platform/foundation/Json.h"

namespace {

std::string address(const char* key) {
    // The named local keeps the settings alive while the pointer looked up from them is in use.
    const foundation::Json settings = LMBundleFiles::lumoraSetting();
    const foundation::Json* addresses = foundation::json::member(settings, "webAddresses");
    return addresses != nullptr ? foundation::json::stringValue(*addresses, key) : std::string();
}

}  // namespace

namespace LMWebAddresses {

std::string activityPictureBase() { return address("activityPictureBase"); }
std::string roomPictureOldHost() { return address("roomPictureOldHost"); }
std::string roomPictureHost() { return address("roomPictureHost"); }
std::string themeIconBase() { return address("themeIconBase"); }

}  // namespace LMWebAddresses
