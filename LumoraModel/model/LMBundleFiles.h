// Bundle files of the model: the settings list `lumoraSetting`, the chat-face list
// `LMChatFaceList` (both JSON), read on demand and kept until the file changes.
#pragma once

#include "platform/foundation/Json.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace LMBundleFiles {

// The bundle JSON file "<name>.json"; null when it is missing or unreadable (with a
// console line for an unreadable one).
std::shared_ptr<const foundation::Json> jsonResource(std::string_view name);

// The settings list: {"setting": {"fatherChannelID", "sonChannelID", "isCrack"}, ...}.
// An empty object when missing.
foundation::Json lumoraSetting();

struct ChatFace {
    std::string imageName;  // the image's name, without extension
    std::string code;       // the text a user types for it
};

// The chat-face list in file order; empty when missing. Entries whose code is not a
// non-empty text are left out.
std::shared_ptr<const std::vector<ChatFace>> chatFaceList();
// The same, in the order the face helpers replace codes: longer codes first (so a code
// that is part of a longer one never splits it), file order among equal lengths.
std::shared_ptr<const std::vector<ChatFace>> chatFacesForReplacement();

}  // namespace LMBundleFiles
