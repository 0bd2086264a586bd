// XML replies from the network: the event reader and the XPath document. The first byte
// picks the encoding the caller would name for an undeclared document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/foundation/Xml.h"

using namespace foundation;

namespace {

// Reads one document twice, first as events sent to a checking handler and then as a tree queried
// by XPath, with the same fallback encoding. Both routes must deliver valid UTF-8. The handler
// tracks open elements to bound nesting, and it is created anew for each input so that its depth
// starts at zero. A refused document is a normal end, and the outcomes of the two routes are not
// compared.
class Checker : public XmlSaxHandler {
public:
    int depth = 0;
    void startElement(const std::string& name, const XmlAttributes& attributes) override {
        check(name);
        for (const auto& [key, value] : attributes) {
            check(key);
            check(value);
        }
        if (++depth > 300) std::abort();  // libxml2 limits nesting to 256
    }
    void characters(const std::string& text) override {
        if (text.empty()) std::abort();
        check(text);
    }
    void endElement(const std::string& name) override {
        check(name);
        --depth;
    }

private:
    static void check(const std::string& text) {
        if (!isValidUtf8(text)) std::abort();  // everything reaches us as UTF-8
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const TextEncoding encodings[] = {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Gbk, TextEncoding::Big5};
    TextEncoding undeclared = encodings[data[0] % 4];
    std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);

    Checker checker;
    XmlReadResult result = readXml(document, checker, undeclared);
    // A failed read must explain itself; the events delivered before the failure have already been
    // checked by then.
    if (result.status == XmlReadResult::Status::Failed && result.error.empty()) std::abort();

    auto parsed = XmlDocument::parse(document, undeclared);
    if (!parsed) return 0;
    for (const char* xpath : {"//*", "//@*", "//text()"}) {
        auto nodes = parsed->query(xpath);
        // These fixed expressions are valid XPath, so a failed query aborts, while one that
        // matches nothing just skips the loop.
        if (!nodes) std::abort();
        for (const XmlNode& node : *nodes) {
            (void)node.name();
            (void)node.attributes();
            if (!isValidUtf8(node.text())) std::abort();
        }
    }
    return 0;
}
