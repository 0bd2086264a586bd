// The recommended-application list: one LMRecommentAppItem per "app" element, in document
// order, made from the element's attributes and filled from its "app_name", "pic_url",
// "down_url" and "intro" children.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"

#include <memory>
#include <optional>
#include <vector>

class LMRecommentAppItem;

class LMRecommentAppListParseItem : public LMBaseItem {
public:
    explicit LMRecommentAppListParseItem(std::optional<std::string> data);
    ~LMRecommentAppListParseItem() override;

    // Nil until the first application is complete.
    std::optional<std::vector<std::shared_ptr<LMRecommentAppItem>>> appList;
    // The application being read; null between applications.
    std::shared_ptr<LMRecommentAppItem> recommentAppItem;

protected:
    void parserDidStartElement(const std::string& name, const foundation::Json& attributes) override;
    void parserDidEndElement(const std::string& name) override;
    void parserFoundCharacters(const std::string& text) override;
};
