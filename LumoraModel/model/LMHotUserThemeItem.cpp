/*
 * Keeps an anchor category: plain fields that are archived, and a list of shared anchors guarded
 * by the item's mutex. The list is left out of the archive, so it can be missing (after decoding),
 * empty (after construction) or filled. updateThemeList acts on the first two states, while
 * setHotUserList replaces whatever is there.
 */
#include "LumoraModel/model/LMHotUserThemeItem.h"

#include "LumoraModel/model/LMHotUserItem.h"

FOUNDATION_REGISTER_CODABLE(LMHotUserThemeItem);

LMHotUserThemeItem::LMHotUserThemeItem() : hotUserList_(std::in_place) { hotUserList_->reserve(10); }

LMHotUserThemeItem::~LMHotUserThemeItem() = default;

std::optional<std::vector<std::shared_ptr<LMHotUserItem>>> LMHotUserThemeItem::hotUserList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy of the vector, so a caller can iterate while another thread replaces the
    // list; the anchors themselves stay shared.
    return hotUserList_;
}

void LMHotUserThemeItem::setHotUserList(std::vector<std::shared_ptr<LMHotUserItem>> anchors) {
    std::lock_guard lock(mutex_);
    hotUserList_ = std::move(anchors);
}

void LMHotUserThemeItem::updateThemeList(const std::vector<std::shared_ptr<LMHotUserItem>>& anchors) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hotUserList_) hotUserList_.emplace();
    if (hotUserList_->empty()) hotUserList_->insert(hotUserList_->end(), anchors.begin(), anchors.end());
}

int LMHotUserThemeItem::sortWithDispOrder(const LMHotUserThemeItem& other) const {
    // Compares instead of subtracting, so extreme values cannot overflow.
    if (dispOrder > other.dispOrder) return 1;
    if (dispOrder < other.dispOrder) return -1;
    return 0;
}

void LMHotUserThemeItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    coder.encodeInt32(dispOrder, "dispOrder");
    coder.encodeObject(hotUserThemeId, "hotUserThemeId");
    coder.encodeObject(hotUserThemeName, "hotUserThemeName");
    coder.encodeInt32(hotUserThemeNum, "hotUserThemeNum");
}

void LMHotUserThemeItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    dispOrder = coder.decodeInt32ForKey("dispOrder");
    hotUserThemeId = coder.decodeStringForKey("hotUserThemeId");
    hotUserThemeName = coder.decodeStringForKey("hotUserThemeName");
    hotUserThemeNum = coder.decodeInt32ForKey("hotUserThemeNum");
    std::lock_guard<std::mutex> lock(mutex_);
    hotUserList_.reset();
}
