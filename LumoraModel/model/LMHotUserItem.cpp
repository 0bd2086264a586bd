/*
 * Archives a hot-anchor entry and restores it field by field under string keys; both methods must
 * use the same key and value type for a field, or its value does not survive the round trip.
 */
#include "LumoraModel/model/LMHotUserItem.h"

FOUNDATION_REGISTER_CODABLE(LMHotUserItem);

void LMHotUserItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    coder.encodeInt64(ID, "ID");
    coder.encodeObject(picURL, "picURL");
    coder.encodeObject(name, "name");
    coder.encodeInt32(curmic, "curmic");
    coder.encodeInt32(curUserNum, "curUserNum");
    coder.encodeInt64(hallid, "hallid");
    coder.encodeBool(is_recom, "is_recom");
}

// Overwrites every field, so nothing set on the object beforehand survives decoding.
void LMHotUserItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    ID = coder.decodeInt64ForKey("ID");
    picURL = coder.decodeStringForKey("picURL");
    name = coder.decodeStringForKey("name");
    curmic = coder.decodeInt32ForKey("curmic");
    curUserNum = coder.decodeInt32ForKey("curUserNum");
    hallid = coder.decodeInt64ForKey("hallid");
    is_recom = coder.decodeBoolForKey("is_recom");
}
