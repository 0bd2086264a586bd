// A user-visible text by key from the application's string table, the Chinese text given
// at the call site standing for a missing entry.
#pragma once

#include "platform/foundation/Localization.h"

#include <string>
#include <string_view>

inline std::string LMLocalizedString(std::string_view key, std::string_view fallback) {
    return foundation::Localization::shared().localizedString(key, fallback);
}
