// An anchor of the hot-anchor lists, also kept among the current user's stored and recent
// anchors. A plain value filled by the web managers; no lock.
#pragma once

#include "platform/foundation/KeyedArchiver.h"

#include <cstdint>
#include <optional>
#include <string>

class LMHotUserItem : public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMHotUserItem)

    int64_t ID = 0;
    std::optional<std::string> name;
    std::optional<std::string> picURL;
    int32_t curUserNum = 0;  // users in the anchor's room
    int32_t curmic = 0;      // microphone the anchor is on
    int64_t hallid = 0;      // the anchor's room
    bool is_recom = false;

    // Archived: every field.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;
};
