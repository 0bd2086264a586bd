// The anchor themes in display order: ascending dispOrder (equal orders keep the order of
// their ids). The left menu lists them so and the hall screens start with the first.
#pragma once

#include "LumoraModel/model/LMHotUserThemeItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LMHotUserThemeOrder {

using Themes = std::map<std::string, std::shared_ptr<LMHotUserThemeItem>>;

std::vector<std::shared_ptr<LMHotUserThemeItem>> sortedThemes(const Themes& themes);
std::vector<std::string> roomThemeIDList(const Themes& themes);
// The theme at that position; null past the end.
std::shared_ptr<LMHotUserThemeItem> roomThemeItemWithIndex(const Themes& themes, int index);

}  // namespace LMHotUserThemeOrder
