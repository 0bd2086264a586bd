/*
 * Drives the parse of an item's XML document: the reader's events come into Reader, which joins
 * pieces of text and passes tags and texts on to the item's virtual hooks. The base hooks only
 * track the current element name, which subclasses use to tell what a text belongs to. A stop
 * request is a flag that Reader looks at around the tag hooks.
 */
#include "LumoraModel/model/LMBaseItem.h"

#include "platform/foundation/Log.h"

// Feeds the item's hooks; text is gathered until the next tag so a run of text reaches
// the item whole.
class LMBaseItem::Reader final : public foundation::XmlSaxHandler {
public:
    explicit Reader(LMBaseItem& item) : item_(item) {}

    void startElement(const std::string& name, const foundation::XmlAttributes& attributes) override {
        // Text gathered so far goes out first, while elementName() still names the element it
        // stood in.
        flush();
        if (stopIfAsked()) return;
        item_.parserDidStartElement(name, dictionaryFromAttributes(attributes));
        stopIfAsked();
    }
    void characters(const std::string& text) override { pending_ += text; }
    void endElement(const std::string& name) override {
        flush();
        if (stopIfAsked()) return;
        item_.parserDidEndElement(name);
        stopIfAsked();
    }

    void flush() {
        if (pending_.empty() || stopped_) return;
        std::string text;
        text.swap(pending_);
        item_.parserFoundCharacters(text);
    }

private:
    bool stopIfAsked() {
        if (!item_.stopRequested_.load(std::memory_order_relaxed)) return false;
        // stop() is the handler's own here and ends the reading; stopped_ also keeps gathered text
        // from being delivered later.
        stopped_ = true;
        stop();
        return true;
    }

    LMBaseItem& item_;
    std::string pending_;
    bool stopped_ = false;
};

LMBaseItem::LMBaseItem(std::optional<std::string> receivedData) : receivedData_(std::move(receivedData)) {}

LMBaseItem::~LMBaseItem() = default;

void LMBaseItem::parse() {
    foundation::debugLine("parse=========");
    // A stop() made before this point is forgotten, so a stopped item can parse again.
    stopRequested_.store(false, std::memory_order_relaxed);
    const std::optional<std::string> document = receivedData();
    if (!document) return;
    Reader reader(*this);
    const foundation::XmlReadResult result = foundation::readXml(*document, reader);
    if (result.status != foundation::XmlReadResult::Status::Stopped) reader.flush();  // text up to a fault counts
    if (result.status == foundation::XmlReadResult::Status::Failed)
        LUMORA_LOG("XML reply ends early: %s (line %d)", result.error.c_str(), result.line);
}

foundation::Json LMBaseItem::dictionaryFromAttributes(const foundation::XmlAttributes& attributes) {
    foundation::Json dictionary = foundation::Json::object();
    for (const auto& [name, value] : attributes) dictionary[name] = value;
    return dictionary;
}

void LMBaseItem::parserDidStartElement(const std::string& name, const foundation::Json&) {
    setElementName(name);
}

// The enclosing element's name is not restored: text after a nested child's end tag arrives with
// no name.
void LMBaseItem::parserDidEndElement(const std::string&) { setElementName(std::nullopt); }

void LMBaseItem::parserFoundCharacters(const std::string&) {}

namespace NSDictionaryActivitySort {

int sortActivityList(const foundation::Json& receiver, const foundation::Json& other) {
    const long long mine = foundation::json::longLongValue(receiver, "id");
    const long long theirs = foundation::json::longLongValue(other, "id");
    if (mine > theirs) return -1;
    if (mine < theirs) return 1;
    return 0;
}

}  // namespace NSDictionaryActivitySort
