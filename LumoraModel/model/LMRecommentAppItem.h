// An application recommended on the about screen. The application-list parser
// (LMRecommentAppListParseItem) makes it from an "app" element's attributes and fills the
// texts from the element's children.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"
#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

class LMRecommentAppItem : public LMBaseItem {
public:
    LMRecommentAppItem() = default;
    // initWithDic: "id" and "asc" (display order); the texts stay nil.
    explicit LMRecommentAppItem(const foundation::Json& dic);

    int64_t ID = 0;
    int64_t ascIndex = 0;
    std::optional<std::string> name;
    std::optional<std::string> picUrl;
    std::optional<std::string> downUrl;
    std::optional<std::string> introducion;

    // Ascending by ascIndex: 1 when this one's is larger, -1 when smaller, 0 equal.
    int sorAppListSelector(const LMRecommentAppItem& other) const;
    std::string description() const;
};
