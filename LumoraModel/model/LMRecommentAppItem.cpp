/*
 * Takes an application's id and display order from its attributes, and compares and prints such
 * items.
 */
#include "LumoraModel/model/LMRecommentAppItem.h"

LMRecommentAppItem::LMRecommentAppItem(const foundation::Json& dic) {
    ID = foundation::json::longLongValue(dic, "id");
    ascIndex = foundation::json::longLongValue(dic, "asc");
}

// Compares instead of subtracting, because the difference of two 64-bit orders may not fit the int
// result. An order of 3 against 5 gives -1.
int LMRecommentAppItem::sorAppListSelector(const LMRecommentAppItem& other) const {
    if (ascIndex > other.ascIndex) return 1;
    if (ascIndex < other.ascIndex) return -1;
    return 0;
}

std::string LMRecommentAppItem::description() const {
    // "/n" is written as the two characters: the console format of this item.
    return "LMRecommentAppItem:/nID-" + std::to_string(ID) + "/nascIndex-" + std::to_string(ascIndex) + "\nname-" +
           name.value_or("(null)") + "/npicUrl-" + picUrl.value_or("(null)") + "/ndownUrl-" +
           downUrl.value_or("(null)") + "/nintro-" + introducion.value_or("(null)");
}
