/*
 * Sorts the non-null themes of an id-keyed map with their own comparison, then derives the id list
 * and the lookup by position from that same order, so an index means the same theme in both.
 */
#include "screenbase/LMHotUserThemeOrder.h"

#include <algorithm>

namespace LMHotUserThemeOrder {

std::vector<std::shared_ptr<LMHotUserThemeItem>> sortedThemes(const Themes& themes) {
    std::vector<std::shared_ptr<LMHotUserThemeItem>> sorted;
    for (const auto& [id, theme] : themes)
        if (theme) sorted.push_back(theme);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->sortWithDispOrder(*b) < 0; });
    return sorted;
}

std::vector<std::string> roomThemeIDList(const Themes& themes) {
    std::vector<std::string> ids;
    // A theme without an id adds an empty string, so positions still match sortedThemes.
    for (const auto& theme : sortedThemes(themes)) ids.push_back(theme->hotUserThemeId.value_or(""));
    return ids;
}

std::shared_ptr<LMHotUserThemeItem> roomThemeItemWithIndex(const Themes& themes, int index) {
    const auto sorted = sortedThemes(themes);
    if (index < 0 || static_cast<size_t>(index) >= sorted.size()) return nullptr;
    return sorted[static_cast<size_t>(index)];
}

}  // namespace LMHotUserThemeOrder
