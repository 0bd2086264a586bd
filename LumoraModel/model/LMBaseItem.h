// Root of the model items: reading an item from an XML document, and the conventions all
// items share.
//
// Parsing items (a web reply's parser):
//
//   class LMParseThingItem : public LMBaseItem {
//   public:
//       explicit LMParseThingItem(std::optional<std::string> data) : LMBaseItem(std::move(data)) {}
//       std::optional<std::string> userName;   // result fields start empty
//   protected:
//       void parserFoundCharacters(const std::string& text) override {
//           if (elementName() == "user_name") userName = text;
//       }
//   };
//   LMParseThingItem item(replyBody);
//   item.parse();          // on the caller's thread; read the result fields afterwards
//
// Text: parserFoundCharacters gets the whole text of one run between two tags, however
// the reader delivered it (entities, CDATA, comments in between), with elementName() the
// element it belongs to; after an end tag elementName() is nullopt, so text there matches
// no key. Repeated records: start a child item in parserDidStartElement from the
// attribute dictionary (an order-keeping JSON object of texts, so the same initWithDic
// serves JSON replies), fill it from parserFoundCharacters, append it in
// parserDidEndElement. Call the base hooks first in overrides of the two element hooks.
//
// Archiving items: derive also from foundation::Codable (FOUNDATION_CODABLE and
// FOUNDATION_REGISTER_CODABLE, KeyedArchiver.h). Keys are the field names ("ID", "name");
// int64 ids with encodeInt64, 32-bit numbers with encodeInt32, BOOLs with encodeBool,
// texts and objects with encodeObject. initWithCoder runs on a default-constructed item
// and assigns every archived field from the coder, so a missing key reads as nil, 0 or
// false, also where the constructor set another default; unknown keys are ignored.
//
// Defaults: keep them in member initialisers (or one initBase() the constructors call).
// Shared fields and lists: LMItemSupport.h.
#pragma once

#include "LumoraModel/model/LMItemSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Xml.h"

#include <atomic>
#include <optional>
#include <string>

class LMBaseItem {
public:
    LMBaseItem() = default;
    // initWithData: the document to parse (a reply body); nullopt parses nothing.
    explicit LMBaseItem(std::optional<std::string> receivedData);
    virtual ~LMBaseItem();
    LMBaseItem(const LMBaseItem&) = delete;
    LMBaseItem& operator=(const LMBaseItem&) = delete;

    std::optional<std::string> receivedData() const { return receivedData_.get(); }
    void setReceivedData(std::optional<std::string> data) { receivedData_.set(std::move(data)); }
    // The element whose start tag was read last; nullopt after an end tag and before the
    // first start tag.
    std::optional<std::string> elementName() const { return elementName_.get(); }
    void setElementName(std::optional<std::string> name) { elementName_.set(std::move(name)); }

    // Reads receivedData from start to end on the calling thread, calling the hooks. A
    // document that is not well-formed stops the hooks at the fault (with a console line);
    // what they set so far stays set. The item may parse another document afterwards.
    void parse();
    // Ends the running parse after the current hook (from a hook or another thread).
    void stop() { stopRequested_.store(true, std::memory_order_relaxed); }

    // XML attributes as an order-keeping JSON object of texts.
    static foundation::Json dictionaryFromAttributes(const foundation::XmlAttributes& attributes);
    // An element's attribute, "" when it has none.
    static std::string attributeText(const foundation::XmlNode& element, std::string_view name) {
        return element.attribute(name).value_or(std::string());
    }

protected:
    // Base: elementName becomes `name`.
    virtual void parserDidStartElement(const std::string& name, const foundation::Json& attributes);
    // Base: elementName becomes nullopt.
    virtual void parserDidEndElement(const std::string& name);
    // Base: ignored.
    virtual void parserFoundCharacters(const std::string& text);

private:
    class Reader;

    LMAtomicValue<std::optional<std::string>> receivedData_;
    LMAtomicValue<std::optional<std::string>> elementName_;
    std::atomic<bool> stopRequested_{false};
};

// The order of activity entries: larger "id" first.
namespace NSDictionaryActivitySort {
// -1 when the receiver's "id" is greater than the other's, 1 when smaller, 0 when equal
// (ids read leniently: numbers or numeric texts).
int sortActivityList(const foundation::Json& receiver, const foundation::Json& other);
}  // namespace NSDictionaryActivitySort
