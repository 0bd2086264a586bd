// An anchor category with its anchors. The web manager fills categories from a JSON list
// ("id", "name", "members", "sort"), keeps them by id and archives that dictionary.
#pragma once

#include "platform/foundation/KeyedArchiver.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMHotUserItem;

class LMHotUserThemeItem : public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMHotUserThemeItem)

    // An empty anchor list.
    LMHotUserThemeItem();
    ~LMHotUserThemeItem() override;
    LMHotUserThemeItem(const LMHotUserThemeItem&) = delete;
    LMHotUserThemeItem& operator=(const LMHotUserThemeItem&) = delete;

    std::optional<std::string> hotUserThemeId;  // decimal text
    std::optional<std::string> hotUserThemeName;
    int32_t hotUserThemeNum = 0;  // members given with the category
    int32_t dispOrder = 0;

    // The anchors; nullopt for a decoded category until updateThemeList.
    std::optional<std::vector<std::shared_ptr<LMHotUserItem>>> hotUserList() const;
    // Under the item's lock: creates the list when missing and, only when it is empty,
    // appends the anchors; a list that holds anchors stays as it is.
    void updateThemeList(const std::vector<std::shared_ptr<LMHotUserItem>>& anchors);
    // Under the item's lock: the list becomes these anchors (a refreshed first page).
    void setHotUserList(std::vector<std::shared_ptr<LMHotUserItem>> anchors);

    // 1 when this display order is greater, -1 when smaller, 0 equal.
    int sortWithDispOrder(const LMHotUserThemeItem& other) const;

    // Archived: dispOrder, hotUserThemeId, hotUserThemeName, hotUserThemeNum (not the list).
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

private:
    mutable std::mutex mutex_;
    std::optional<std::vector<std::shared_ptr<LMHotUserItem>>> hotUserList_;
};
