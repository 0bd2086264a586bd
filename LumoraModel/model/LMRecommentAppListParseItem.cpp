/*
 * Collects applications while the XML is being parsed. An "app" start tag creates the current
 * item, the text callback fills it according to the element being read, and the "app" end tag
 * moves it into the list.
 */
#include "LumoraModel/model/LMRecommentAppListParseItem.h"

#include "LumoraModel/model/LMRecommentAppItem.h"

LMRecommentAppListParseItem::LMRecommentAppListParseItem(std::optional<std::string> data)
    : LMBaseItem(std::move(data)) {}

LMRecommentAppListParseItem::~LMRecommentAppListParseItem() = default;

void LMRecommentAppListParseItem::parserDidStartElement(const std::string& name, const foundation::Json& attributes) {
    LMBaseItem::parserDidStartElement(name, attributes);
    if (name == "app") recommentAppItem = std::make_shared<LMRecommentAppItem>(attributes);
}

void LMRecommentAppListParseItem::parserDidEndElement(const std::string& name) {
    LMBaseItem::parserDidEndElement(name);
    // End tags of child elements arrive here too and must not close the application.
    if (name != "app" || !recommentAppItem) return;
    // Created with the first finished application, so a reply without one leaves the list nil, not
    // empty.
    if (!appList) appList.emplace();
    appList->push_back(std::move(recommentAppItem));
    recommentAppItem.reset();
}

void LMRecommentAppListParseItem::parserFoundCharacters(const std::string& text) {
    const std::optional<std::string> element = elementName();
    // Text outside an "app" element has no item to go to and is dropped.
    if (!element || !recommentAppItem) return;
    if (*element == "app_name")
        recommentAppItem->name = text;
    else if (*element == "pic_url")
        recommentAppItem->picUrl = text;
    else if (*element == "down_url")
        recommentAppItem->downUrl = text;
    else if (*element == "intro")
        recommentAppItem->introducion = text;
}
