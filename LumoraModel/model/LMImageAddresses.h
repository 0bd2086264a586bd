// Addresses of the service's image servers used by the model's picture URLs. Each is read
// from the "webAddresses" object of the settings list `lumoraSetting` (the key named
// below) and falls back to the service's standard address when the list has none.
#pragma once

#include <string>

namespace LMImageAddresses {

// Scheme and host of the numbered avatars ("avatarImageHost").
std::string avatarImageHost();
// Scheme and host of uploaded user photos ("uploadImageHost").
std::string uploadImageHost();
// Folder of the gift pictures, ending in "/" ("giftImageFolder").
std::string giftImageFolder();
// Folder of the chat-face and cheer pictures, ending in "/" ("chatFaceImageFolder").
std::string chatFaceImageFolder();

}  // namespace LMImageAddresses
