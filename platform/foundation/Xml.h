#pragma once

// XML reading over libxml2: an event reader (start element, text, end element) and a
// document with XPath queries.
//
// Encodings: a document that declares its encoding is read in that encoding; "gb2312" is
// read as GB18030 (its superset, which servers that say gb2312 really send). Without a
// declaration the bytes are taken to be in the encoding the caller names. GB18030, GBK and
// Big5 bytes go through the converters of Encoding.h, so XML text maps exactly like every
// other text of the application.
//
// Hostile input: no external entity, DTD or network resource is ever loaded (the process's
// libxml2 external-entity loader refuses everything); internal entities are expanded under
// libxml2's amplification limits; nesting is limited to libxml2's default depth (256).
//
// Names are qualified names as written ("p:item"); XPath queries see no namespace prefixes
// registered.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Encoding.h"
#include "platform/foundation/Outcome.h"

struct _xmlDoc;
struct _xmlNode;

namespace foundation {

// Attributes in document order.
using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Receives the events of readXml. Text between two tags comes in one characters() call,
// however the parser split it (entity references, CDATA sections and buffer boundaries are
// joined); runs of nothing are not reported.
class XmlSaxHandler {
public:
    virtual ~XmlSaxHandler() = default;
    virtual void startElement(const std::string& name, const XmlAttributes& attributes);
    virtual void characters(const std::string& text);
    virtual void endElement(const std::string& name);

    // From inside a callback: no further callbacks; readXml answers Stopped.
    void stop() { stopRequested_ = true; }

private:
    friend struct XmlSaxRun;
    bool stopRequested_ = false;
};

struct XmlReadResult {
    enum class Status { Completed, Stopped, Failed };
    Status status = Status::Completed;
    std::string error;  // Failed: what and where
    int line = 0;       // Failed: line of the fault when known

    bool ok() const { return status == Status::Completed; }
};

// Reads the document, calling `handler` on the calling thread. A fault ends the reading:
// the events before it have been delivered, including the text up to it.
XmlReadResult readXml(std::string_view document, XmlSaxHandler& handler,
                      TextEncoding undeclared = TextEncoding::Utf8);

// A node of an XmlDocument; keeps the document alive. Element, attribute or text nodes.
class XmlNode {
public:
    enum class Kind { Element, Attribute, Text, Other };

    Kind kind() const;
    // Qualified name for elements and attributes; "" for other nodes.
    std::string name() const;
    // The text content: all descendant text of an element, an attribute's value, a text
    // node's text.
    std::string text() const;
    XmlAttributes attributes() const;
    std::optional<std::string> attribute(std::string_view name) const;
    // Child elements in order.
    std::vector<XmlNode> children() const;
    // XPath relative to this node ("hall", "./item/@id", "//x" from the root).
    Outcome<std::vector<XmlNode>> query(std::string_view xpath) const;

private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node)
        : document_(std::move(document)), node_(node) {}
    std::shared_ptr<_xmlDoc> document_;
    _xmlNode* node_;
};

// A parsed document. Copies share the document; use one from one thread at a time.
class XmlDocument {
public:
    static Outcome<XmlDocument> parse(std::string_view document,
                                      TextEncoding undeclared = TextEncoding::Utf8);

    XmlNode root() const;
    // Nodes selected by an XPath 1.0 expression, in document order. An expression that is
    // malformed or selects no node set (count(), a string) gives the reason instead.
    Outcome<std::vector<XmlNode>> query(std::string_view xpath) const;

private:
    explicit XmlDocument(std::shared_ptr<_xmlDoc> document) : document_(std::move(document)) {}
    std::shared_ptr<_xmlDoc> document_;
};

}  // namespace foundation
