// XML replies read by an item: any bytes parse without crashing, and every text run the
// item receives belongs to an element or to nothing.
#include "LumoraModel/model/LMBaseItem.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class FuzzItem : public LMBaseItem {
public:
    explicit FuzzItem(std::string data) : LMBaseItem(std::move(data)) {}
    std::vector<foundation::Json> records;
    int depth = 0;

protected:
    void parserDidStartElement(const std::string& name, const foundation::Json& attributes) override {
        LMBaseItem::parserDidStartElement(name, attributes);
        ++depth;
        if (name == "record" && records.size() < 64) records.push_back(attributes);
        if (depth > 300) __builtin_trap();  // the reader limits nesting
    }
    void parserDidEndElement(const std::string& name) override {
        LMBaseItem::parserDidEndElement(name);
        --depth;
    }
    void parserFoundCharacters(const std::string& text) override {
        if (text.empty()) __builtin_trap();
        if (elementName() && elementName()->empty()) __builtin_trap();
        if (records.size() > 32) stop();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    FuzzItem item(std::string(reinterpret_cast<const char*>(bytes), size));
    item.parse();
    // The same item parses again; a document cut short (or stopped) leaves elements open,
    // so the count starts afresh.
    item.depth = 0;
    item.parse();
    return 0;
}
