/*
 * Sorts the parsed reply's texts into the two login fields by the current element, ignoring other
 * elements.
 */
#include "LumoraModel/model/LMParseChirpletAmountItem.h"

void LMParseChirpletAmountItem::parserFoundCharacters(const std::string& text) {
    const std::optional<std::string> element = elementName();
    if (!element) return;
    if (*element == "user_id")
        userName = text;
    else if (*element == "password")
        password = text;
}
