/*
 * Reads XML through libxml2 in two ways: readXml() streams a document to a handler as events, and
 * XmlDocument::parse() builds a tree that XmlNode walks and XPath queries search. Both first call
 * setUpLibxml() and then prepare(), which settles the encoding and may convert the bytes to UTF-8.
 * While libxml2 works, a CollectorScope points a thread-local at an ErrorCollector, from which
 * failure messages are taken. Tree nodes are raw libxml2 pointers owned by the document, so they
 * are handed out together with its shared pointer.
 */
#include "platform/foundation/Xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace foundation {

namespace {

// Options of every parse: expand internal entities (under libxml2's amplification checks)
// so no entity reference survives, never touch the network.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA;

// Called when a document names an external DTD or entity. Returning null means that nothing is
// loaded, local files included, which the no-network option alone would not cover. The loader is
// global in libxml2, so it applies to the whole process.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void silentGenericError(void*, const char*, ...) {}

// Must run before any libxml2 work on a thread. The first part happens once per process; the
// message function is set on each call, since a new thread starts with the default one.
void setUpLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
    // Per thread in libxml2: keep its fallback messages off the console.
    xmlSetGenericErrorFunc(nullptr, silentGenericError);
}

// The first error libxml2 reports while one parse or query runs on this thread.
struct ErrorCollector {
    std::string message;
    int line = 0;

    void take(const xmlError* error) {
        // Warnings are skipped and the first error is kept, because later errors are often just
        // consequences of it.
        if (!error || error->level < XML_ERR_ERROR || !message.empty()) return;
        message = error->message ? error->message : "XML error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        line = error->line;
    }
};

// collectError() finds its target here and not through its context argument, so one callback
// serves both parsing and XPath. Being per thread, parses on different threads do not mix their
// errors.
thread_local ErrorCollector* tlsCollector = nullptr;

// Outside a CollectorScope there is no collector and the error is dropped.
void collectError(void*, xmlErrorPtr error) {
    if (tlsCollector) tlsCollector->take(error);
}

// Restores the previous collector instead of clearing it, so a handler may itself parse another
// document during readXml(): the inner call collects its own errors and the outer one then goes on
// with its own.
class CollectorScope {
public:
    explicit CollectorScope(ErrorCollector& c) : previous_(tlsCollector) { tlsCollector = &c; }
    ~CollectorScope() { tlsCollector = previous_; }
    CollectorScope(const CollectorScope&) = delete;
    CollectorScope& operator=(const CollectorScope&) = delete;

private:
    ErrorCollector* previous_;
};

// The bytes libxml2 gets: either the document as it is (UTF-8, or an encoding libxml2
// reads itself from a BOM or declaration), or the document converted to UTF-8 by our own
// converters, with its declaration to be ignored.
struct PreparedInput {
    std::string converted;
    // May view the caller's document directly when no conversion was needed, so that document has
    // to stay alive during the parse.
    std::string_view bytes;
    bool ignoreDeclaration = false;
    std::string error;  // the converter's refusal; `bytes` then holds the text before it
};

// substr() cuts to the available length, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The encoding named in the XML declaration, or "" when there is none.
std::string declaredEncoding(std::string_view doc) {
    if (!startsWith(doc, "<?xml")) return {};
    std::size_t end = doc.find("?>");
    // A declaration is short; without this limit a missing "?>" could make some later one in the
    // document pass for its end.
    if (end == std::string_view::npos || end > 1024) return {};
    std::string_view decl = doc.substr(0, end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    // Skips the 8 letters of "encoding"; blanks are allowed on both sides of the equals sign.
    std::size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return {};
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    // The closing quote must be the same character as the opening one.
    char quote = decl[i++];
    std::size_t close = decl.find(quote, i);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(i, close - i));
}

// Picks the encoding in a fixed order: byte-order mark, then declaration, then the caller's choice
// for undeclared documents. Bytes are converted here only for an encoding that encodingFromName()
// knows and that is not UTF-8; otherwise they pass through unchanged.
PreparedInput prepare(std::string_view doc, TextEncoding undeclared) {
    PreparedInput in;
    in.bytes = doc;
    // A byte-order mark says what the bytes are; libxml2 handles those itself.
    if (startsWith(doc, "\xEF\xBB\xBF") || startsWith(doc, "\xFE\xFF") || startsWith(doc, "\xFF\xFE")) return in;
    std::string declared = declaredEncoding(doc);
    std::optional<TextEncoding> encoding;
    if (declared.empty()) {
        encoding = undeclared;
    } else {
        encoding = encodingFromName(declared);
        if (!encoding) return in;  // another declared encoding: libxml2 reads it
    }
    if (*encoding == TextEncoding::Utf8) return in;
    ConversionResult utf8 = decodeText(doc, *encoding);
    if (!utf8.ok()) {
        // The message is built before utf8 is overwritten on the next line. Decoding again up to
        // the bad byte keeps the valid beginning, so readXml() can still deliver its events before
        // it reports the error.
        in.error = std::string("document is not valid ") + encodingName(*encoding) + ": " + utf8.message();
        utf8 = decodeText(doc.substr(0, utf8.errorOffset), *encoding);
    }
    in.converted = std::move(utf8.text);
    in.bytes = in.converted;
    // The text is UTF-8 now but its declaration may still name the old encoding; if libxml2 obeyed
    // it, the text would be decoded a second time.
    in.ignoreDeclaration = true;
    return in;
}

std::string xmlText(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Gives the name as written in the document, such as "svg:rect", or "rect" without a prefix. The
// namespace URI plays no part, so two prefixes for one namespace give different names.
std::string qualifiedName(const xmlChar* prefix, const xmlChar* local) {
    if (prefix && *prefix) return xmlText(prefix) + ":" + xmlText(local);
    return xmlText(local);
}

std::string nodeName(const xmlNode* node) {
    return qualifiedName(node->ns ? node->ns->prefix : nullptr, node->name);
}

std::string nodeContent(const xmlNode* node) {
    // libxml2 returns a newly allocated string here, which must be released with xmlFree() once
    // copied.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = xmlText(content);
    xmlFree(content);
    return text;
}

}  // namespace

// --- Event reader -------------------------------------------------------------------------

void XmlSaxHandler::startElement(const std::string&, const XmlAttributes&) {}
void XmlSaxHandler::characters(const std::string&) {}
void XmlSaxHandler::endElement(const std::string&) {}

// State of one readXml call, reached from libxml2's callbacks through ctxt->_private (the
// callbacks' own context must stay the parser context for libxml2's entity handlers).
struct XmlSaxRun {
    XmlSaxHandler* handler = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    // libxml2 may report one stretch of text in several pieces, for instance around an entity.
    // They are gathered here until the next tag, so "a&amp;b" reaches the handler as one "a&b".
    // Comments raise no event, so the text on both sides of one is joined too.
    std::string pendingText;
    bool stopped = false;
    std::string handlerError;

    void begin(XmlSaxHandler& h, xmlParserCtxtPtr c) {
        handler = &h;
        // Clears a stop request left from an earlier run, so the same handler object can be used
        // again.
        handler->stopRequested_ = false;
        ctxt = c;
    }

    // Works because readXml() sets _private before parsing starts, and libxml2 passes the parser
    // context as the callback argument.
    static XmlSaxRun* of(void* ctx) {
        return static_cast<XmlSaxRun*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    // Runs one handler call; a stop request or an exception ends the parse.
    template <class F>
    void deliver(F&& call) {
        // Callbacks may still arrive after a stop; this keeps them from the handler.
        if (stopped) return;
        // An exception must not travel through libxml2's C code, so it is caught and kept as text.
        // The fixed beginning keeps handlerError non-empty even when what() is empty, and
        // readXml() relies on that to see the failure.
        try {
            call();
        } catch (const std::exception& e) {
            handlerError = std::string("handler failed: ") + e.what();
        } catch (...) {
            handlerError = "handler failed";
        }
        if (handler->stopRequested_ || !handlerError.empty()) {
            stopped = true;
            xmlStopParser(ctxt);
        }
    }

    void flushText() {
        if (pendingText.empty() || stopped) return;
        std::string text;
        // Swapping empties the buffer before the handler runs, so the same text cannot be
        // delivered twice.
        text.swap(pendingText);
        deliver([&] { handler->characters(text); });
    }

    static void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
                               const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        XmlSaxRun* run = of(ctx);
        // Text read so far comes before this tag, so it goes out first: for <p>Hi<b> the handler
        // gets "Hi" and then the start of b. That call may ask to stop, hence the check after it.
        run->flushText();
        if (run->stopped) return;
        XmlAttributes list;
        list.reserve(static_cast<std::size_t>(attributeCount));
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
            // The value is not null-terminated; it runs from a[3] up to a[4]. For id="42" the
            // difference is 2. Namespace declarations arrive in a separate argument, so xmlns
            // entries are not in the list.
            list.emplace_back(qualifiedName(a[1], a[0]),
                              std::string(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
        }
        std::string name = qualifiedName(prefix, localname);
        run->deliver([&] { run->handler->startElement(name, list); });
    }

    static void onEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
        XmlSaxRun* run = of(ctx);
        // Delivers the text that stands before the closing tag while its element is still open for
        // the handler.
        run->flushText();
        if (run->stopped) return;
        std::string name = qualifiedName(prefix, localname);
        run->deliver([&] { run->handler->endElement(name); });
    }

    // Just collects; the handler sees the text at the next tag or at the end of the parse.
    static void onCharacters(void* ctx, const xmlChar* text, int length) {
        XmlSaxRun* run = of(ctx);
        if (!run->stopped && length > 0) run->pendingText.append(reinterpret_cast<const char*>(text), length);
    }
};

// Events are delivered as parsing goes on, so a handler may have received part of a document that
// is reported as Failed in the end.
XmlReadResult readXml(std::string_view document, XmlSaxHandler& handler, TextEncoding undeclared) {
    setUpLibxml();
    XmlReadResult result;
    PreparedInput input = prepare(document, undeclared);
    // libxml2 takes the length as an int, so a larger size would be mangled by the casts below.
    // The converted size is checked, as it can exceed the original.
    if (input.bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        result.status = XmlReadResult::Status::Failed;
        result.error = "document too large";
        return result;
    }

    ErrorCollector errors;
    CollectorScope scope(errors);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(input.bytes.data(), static_cast<int>(input.bytes.size()));
    if (!ctxt) {
        result.status = XmlReadResult::Status::Failed;
        // libxml2 makes no context for zero bytes, so an empty document ends here and gets its own
        // message.
        result.error = input.bytes.empty() ? "empty document" : "cannot create XML parser";
        return result;
    }
    xmlCtxtUseOptions(ctxt, kParseOptions | (input.ignoreDeclaration ? XML_PARSE_IGNORE_ENC : 0));

    // libxml2's SAX2 defaults keep the DTD and entity bookkeeping; the content events are ours.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    // Fills in the version 2 defaults and marks the table as SAX2, without which libxml2 would not
    // use the namespace-aware callbacks or serror.
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = &XmlSaxRun::onStartElement;
    sax.endElementNs = &XmlSaxRun::onEndElement;
    sax.characters = &XmlSaxRun::onCharacters;
    // Whitespace and CDATA go the same way as other text, so the handler sees both as ordinary
    // characters.
    sax.ignorableWhitespace = &XmlSaxRun::onCharacters;
    sax.cdataBlock = &XmlSaxRun::onCharacters;
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.reference = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = collectError;
    *ctxt->sax = sax;

    XmlSaxRun run;
    run.begin(handler, ctxt);
    ctxt->_private = &run;

    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    run.flushText();  // text up to a fault counts too

    // The default start-of-document handler still creates a document to hold the entity
    // declarations. Freeing the parser context does not free it, so it is released separately.
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    // Not earlier, because the last flushText() may run the handler, and a stop there still uses
    // the context.
    xmlFreeParserCtxt(ctxt);

    // The order decides what is reported. A handler's exception or stop comes first, since it
    // ended the parse. The conversion error comes before well-formedness, because text cut at a
    // bad byte is usually malformed as well and that message would hide the real cause.
    if (!run.handlerError.empty()) {
        result.status = XmlReadResult::Status::Failed;
        result.error = run.handlerError;
    } else if (run.stopped) {
        result.status = XmlReadResult::Status::Stopped;
    } else if (!input.error.empty()) {
        result.status = XmlReadResult::Status::Failed;
        result.error = input.error;
    } else if (!wellFormed) {
        result.status = XmlReadResult::Status::Failed;
        result.error = errors.message.empty() ? "XML document is not well-formed" : errors.message;
        // The line is filled in just for this case; the other failures have no place in the parsed
        // text to point to.
        result.line = errors.line;
    }
    return result;
}

// --- Document and XPath ---------------------------------------------------------------------

namespace {

Outcome<std::vector<XmlNode>> failedQuery(std::string reason) {
    return Outcome<std::vector<XmlNode>>::failure(std::move(reason));
}

}  // namespace

Outcome<XmlDocument> XmlDocument::parse(std::string_view document, TextEncoding undeclared) {
    setUpLibxml();
    PreparedInput input = prepare(document, undeclared);
    // Unlike readXml(), this refuses the document at once: a tree is given whole or not at all, so
    // the valid beginning is of no use.
    if (!input.error.empty()) return Outcome<XmlDocument>::failure(input.error);
    if (input.bytes.size() > static_cast<std::size_t>(INT_MAX))
        return Outcome<XmlDocument>::failure("document too large");

    ErrorCollector errors;
    CollectorScope scope(errors);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return Outcome<XmlDocument>::failure("cannot create XML parser");
    // Only the error callbacks are replaced; the default content callbacks must stay, as they
    // build the tree.
    ctxt->sax->serror = collectError;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->sax->fatalError = nullptr;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, input.bytes.data(), static_cast<int>(input.bytes.size()), nullptr,
                                      nullptr, kParseOptions | (input.ignoreDeclaration ? XML_PARSE_IGNORE_ENC : 0));
    // Read now because the context is freed on the next line; the document lives on without it.
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (!doc || !wellFormed) {
        if (doc) xmlFreeDoc(doc);
        std::string reason = errors.message.empty() ? "XML document is not well-formed" : errors.message;
        if (errors.line > 0) reason += " (line " + std::to_string(errors.line) + ")";
        return Outcome<XmlDocument>::failure(reason);
    }
    // The tree is freed with xmlFreeDoc when the last shared pointer to it goes.
    return Outcome<XmlDocument>::success(XmlDocument(std::shared_ptr<_xmlDoc>(doc, xmlFreeDoc)));
}

XmlNode XmlDocument::root() const { return XmlNode(document_, xmlDocGetRootElement(document_.get())); }

namespace {

// Runs one XPath expression with `context` as the starting node for relative paths. `wrap` turns
// each libxml2 node found into an XmlNode together with its document.
Outcome<std::vector<XmlNode>> evaluate(const std::shared_ptr<_xmlDoc>& doc, xmlNodePtr context,
                                       std::string_view xpath,
                                       XmlNode (*wrap)(const std::shared_ptr<_xmlDoc>&, xmlNodePtr)) {
    setUpLibxml();
    ErrorCollector errors;
    CollectorScope scope(errors);
    xmlXPathContextPtr xp = xmlXPathNewContext(doc.get());
    if (!xp) return failedQuery("cannot create XPath context");
    // No namespace prefixes are registered, so an expression such as "//svg:rect" fails. Elements
    // in a namespace can be matched with local-name() instead.
    xp->node = context;
    xp->error = collectError;
    // libxml2 needs a null-terminated string, which a string_view does not promise.
    std::string expression(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), xp);
    if (!result) {
        xmlXPathFreeContext(xp);
        return failedQuery("bad XPath \"" + expression + "\"" + (errors.message.empty() ? "" : ": " + errors.message));
    }
    // Starts as a failure and is replaced when the result is a node set. A valid expression with
    // another kind of result, such as "count(//a)", therefore fails with this message.
    Outcome<std::vector<XmlNode>> out = failedQuery("XPath \"" + expression + "\" does not select nodes");
    if (result->type == XPATH_NODESET) {
        std::vector<XmlNode> nodes;
        // The set can be null when nothing matched; that is a success with an empty list, not an
        // error.
        if (xmlNodeSetPtr set = result->nodesetval) {
            for (int i = 0; i < set->nodeNr; ++i) {
                xmlNodePtr node = set->nodeTab[i];
                // Namespace entries are not real tree nodes and may be freed with the result, so a
                // pointer to one must not be handed out.
                if (node && node->type != XML_NAMESPACE_DECL) nodes.push_back(wrap(doc, node));
            }
        }
        out = Outcome<std::vector<XmlNode>>::success(std::move(nodes));
    }
    // Frees the set but not the nodes in it, which belong to the document.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(xp);
    return out;
}

}  // namespace

Outcome<std::vector<XmlNode>> XmlDocument::query(std::string_view xpath) const {
    // The document itself is the starting node, so "a" and "/a" select the same elements here.
    return evaluate(document_, reinterpret_cast<xmlNodePtr>(document_.get()), xpath,
                    [](const std::shared_ptr<_xmlDoc>& doc, xmlNodePtr node) { return XmlNode(doc, node); });
}

XmlNode::Kind XmlNode::kind() const {
    // A node without a pointer, for example the root of an empty document, counts as Other. The
    // accessors below then give empty results for it.
    if (!node_) return Kind::Other;
    switch (node_->type) {
    case XML_ELEMENT_NODE: return Kind::Element;
    case XML_ATTRIBUTE_NODE: return Kind::Attribute;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return Kind::Text;
    default: return Kind::Other;
    }
}

std::string XmlNode::name() const {
    Kind k = kind();
    // libxml2 also gives text nodes a name, "text", and other node types may lack the namespace
    // field that nodeName() reads. Those kinds give "" instead.
    return (k == Kind::Element || k == Kind::Attribute) ? nodeName(node_) : std::string();
}

// For an element this joins the text of all its descendants: <a>x<b>y</b></a> gives "xy".
std::string XmlNode::text() const { return node_ ? nodeContent(node_) : std::string(); }

XmlAttributes XmlNode::attributes() const {
    XmlAttributes list;
    // Attribute and text nodes have no attribute list of their own, so the field may be read for
    // elements only.
    if (kind() != Kind::Element) return list;
    for (xmlAttrPtr a = node_->properties; a; a = a->next)
        list.emplace_back(nodeName(reinterpret_cast<xmlNodePtr>(a)), nodeContent(reinterpret_cast<xmlNodePtr>(a)));
    return list;
}

// The name is compared with its prefix, as in "xlink:href". An attribute that is present but empty
// gives "", while an absent one gives nullopt.
std::optional<std::string> XmlNode::attribute(std::string_view name) const {
    if (kind() != Kind::Element) return std::nullopt;
    for (xmlAttrPtr a = node_->properties; a; a = a->next)
        if (nodeName(reinterpret_cast<xmlNodePtr>(a)) == name) return nodeContent(reinterpret_cast<xmlNodePtr>(a));
    return std::nullopt;
}

// Returns direct child elements in document order; text and comments between them are left out.
std::vector<XmlNode> XmlNode::children() const {
    std::vector<XmlNode> list;
    if (kind() != Kind::Element) return list;
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) list.push_back(XmlNode(document_, c));
    return list;
}

// Relative paths start at this node, but absolute ones leave it: "//item" searches the whole
// document and ".//item" just below the node. A null node with a document starts at the document.
Outcome<std::vector<XmlNode>> XmlNode::query(std::string_view xpath) const {
    if (!document_) return failedQuery("no document");
    return evaluate(document_, node_ ? node_ : reinterpret_cast<xmlNodePtr>(document_.get()), xpath,
                    [](const std::shared_ptr<_xmlDoc>& doc, xmlNodePtr node) { return XmlNode(doc, node); });
}

}  // namespace foundation
