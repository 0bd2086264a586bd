/*
 * Looks up each image address in the settings list on every call and substitutes a built-in
 * address when the lookup gives no usable text.
 */
#include "LumoraModel/model/LMImageAddresses.h"

#include "LumoraModel/model/LMBundleFiles.h"

namespace LMImageAddresses {

namespace {

std::string setting(const char* key, const char* fallback) {
    // Kept in a local for the whole function, because the pointers below refer into it.
    const foundation::Json list = LMBundleFiles::lumoraSetting();
    const foundation::Json* addresses = foundation::json::member(list, "webAddresses");
    const foundation::Json* value = addresses ? foundation::json::member(*addresses, key) : nullptr;
    if (value && value->is_string()) {
        const std::string text = value->get<std::string>();
        if (!text.empty()) return text;
    }
    // Reached for a missing object, a missing key, a value that is no string and an empty string
    // alike.
    return fallback;
}

}  // namespace

std::string avatarImageHost() { return setting("avatarImageHost", "http://face.lumora.example"); }
std::string uploadImageHost() { return setting("uploadImageHost", "http://upload.lumora.example"); }
std::string giftImageFolder() { return setting("giftImageFolder", "http://img.lumora.example/gift/"); }
std::string chatFaceImageFolder() { return setting("chatFaceImageFolder", "http://img.lumora.example/face/"); }

}  // namespace LMImageAddresses
