#include "LumoraModel/model/LMGiftItem.h"

#include "LumoraModel/model/LMDownImageOperation.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMSharedArchive.h"

FOUNDATION_REGISTER_CODABLE(LMGiftItem);

namespace {

// A text value of the reply; nullopt when the key is missing or null.
std::optional<std::string> textMember(const foundation::Json& dic, std::string_view key) {
    const foundation::Json* value = foundation::json::member(dic, key);
    if (!value || value->is_null()) return std::nullopt;
    return foundation::json::stringValue(*value);
}

// A text value converted for the chosen script; nullopt when the key is missing.
std::optional<std::string> localisedMember(const foundation::Json& dic, std::string_view key) {
    const foundation::Json* value = foundation::json::member(dic, key);
    if (!value) return std::nullopt;
    return LMNSNULLCategory::currentAppLocatiString(*value);
}

}  // namespace

LMGiftItem::LMGiftItem(const foundation::Json& dic) {
    setID(foundation::json::longLongValue(dic, "gift_id"));
    setPrice(foundation::json::floatValue(dic, "gift_price"));
    userDiv_.store(foundation::json::floatValue(dic, "div"));
    const foundation::Json* checksum = foundation::json::member(dic, "at_pic_md5");
    setAt_pic_md5(checksum && checksum->is_string() ? checksum->get<std::string>() : std::string("0"));
    const int property = foundation::json::intValue(dic, "gift_property");
    setGiftType(property >= 2 && property <= 6 ? property : 1);
    setImageString(textMember(dic, "gift_image"));
    setUnit(localisedMember(dic, "gift_unit"));
    setDescription(textMember(dic, "gift_desc"));
    setName(localisedMember(dic, "gift_name"));
}

void LMGiftItem::setId(int64_t giftId, std::optional<std::string> name, int32_t price) {
    setID(giftId);
    setName(std::move(name));
    setPrice(static_cast<float>(price));
}

// Downloads are stored under a name derived from their whole address.
std::string LMGiftItem::giftImageDocPath() const { return LMDownImageOperation::localFileNameForUrl(giftImageURLPath()); }

std::string LMGiftItem::giftImageURLPath() const {
    return imageString().value_or("") + std::to_string(ID()) + "_a_t.png";
}

void LMGiftItem::modifyLocalGiftList(const std::function<bool(std::vector<std::shared_ptr<LMGiftItem>>&)>& change) {
    // The same serialised update the image downloads use to add a gift.
    LMSharedArchive::update("path_giftList", [&change](foundation::ArchiveValue& list) {
        std::vector<std::shared_ptr<LMGiftItem>> gifts = list.objectsAs<LMGiftItem>();
        if (!change(gifts)) return false;
        // Written as it is, also when emptied, so no stale entry survives.
        list = foundation::ArchiveValue(gifts);
        return true;
    });
}

void LMGiftItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    coder.encodeObject(name(), "NAME");
    coder.encodeObject(at_pic_md5(), "at_pic_md5");
    coder.encodeInt64(ID(), "ID");
}

void LMGiftItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    setName(coder.decodeStringForKey("NAME"));
    setAt_pic_md5(coder.decodeStringForKey("at_pic_md5"));
    setID(coder.decodeInt64ForKey("ID"));
}

LMSourceGiftCategoryItem::LMSourceGiftCategoryItem(const foundation::Json& dic) {
    setName(localisedMember(dic, "category_name"));
    setID(foundation::json::longLongValue(dic, "category_id"));
    setGiftCategoryType(foundation::json::intValue(dic, "category_type"));
}
