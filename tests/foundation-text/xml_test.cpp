/*
 * Runs small XML documents through the streaming reader readXml and through the tree that
 * XmlDocument::parse builds, and compares what comes out. The streaming tests pass a Recorder that
 * flattens each callback into one string, so a whole read is compared as a list together with the
 * returned status, error or line. The hostile documents go through both entry points, because a
 * limit kept by one says nothing about the other. The tree tests share one GB-encoded directory
 * and check queries, node lifetime and failures. Text is expected in UTF-8 whatever the input's
 * encoding was.
 */
#include "platform/foundation/Xml.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Texts in UTF-8 and, pinned from Python's gb18030 codec, in GB18030.
#define ROOM_UTF8 "\xE6\x88\xBF\xE9\x97\xB4\xE4\xB8\x80"   // 房间一
// Macros rather than constants, so the bytes can join neighbouring literals at compile time. Each
// stays a literal of its own, which ends its last hex escape; typed inline, a following letter
// from a to f or a digit would be read as part of that escape.
#define ROOM_GB "\xB7\xBF\xBC\xE4\xD2\xBB"
#define HELLO_UTF8 "\xE4\xBD\xA0\xE5\xA5\xBD"              // 你好
#define HELLO_GB "\xC4\xE3\xBA\xC3"
#define EMOJI_UTF8 "\xF0\x9F\x98\x80"                      // four bytes in GB18030, none in GB2312
#define EMOJI_GB "\x94\x39\xFC\x36"

// Writes every event as one line.
class Recorder : public XmlSaxHandler {
public:
    std::vector<std::string> events;
    // Counted from 1. The default of -1 never matches, because starts_ only grows from 0.
    int stopAtStart = -1;  // stop() at the n-th start element
    int throwAtStart = -1;

    // The line is recorded before stop() or the throw, so the element that ends a read is still
    // the last event in the list.
    void startElement(const std::string& name, const XmlAttributes& attributes) override {
        std::string line = "<" + name;
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line + ">");
        ++starts_;
        if (starts_ == stopAtStart) stop();
        if (starts_ == throwAtStart) throw std::runtime_error("boom");
    }
    void characters(const std::string& text) override { events.push_back("text:" + text); }
    void endElement(const std::string& name) override { events.push_back("</" + name + ">"); }

private:
    // Runs on across reads: a Recorder used twice goes on counting where the first read ended.
    int starts_ = 0;
};

using Events = std::vector<std::string>;

// Seven spellings of one document must give the same events. A byte order mark or a declared
// encoding decides first; the caller's encoding counts only when the document names none.
TEST(XmlReaderTest, ReadsEncodingsWithAndWithoutDeclaration) {
    const Events expected = {"<rooms>", "<hall id=1 name=" ROOM_UTF8 ">", "text:" HELLO_UTF8 " " EMOJI_UTF8,
                             "</hall>", "</rooms>"};
    struct Case {
        const char* what;
        std::string document;
        // Passed to readXml as the encoding of input that names none. Where the document does name
        // its own, the case passes the other one, so a reader that obeyed the argument would fail.
        TextEncoding undeclared;
    } cases[] = {
        {"UTF-8, no declaration", "<rooms><hall id=\"1\" name=\"" ROOM_UTF8 "\">" HELLO_UTF8 " " EMOJI_UTF8 "</hall></rooms>",
         TextEncoding::Utf8},
        {"GB18030 declared", "<?xml version=\"1.0\" encoding=\"GB18030\"?><rooms><hall id=\"1\" name=\"" ROOM_GB "\">" HELLO_GB
                             " " EMOJI_GB "</hall></rooms>",
         TextEncoding::Utf8},
        {"GB18030 undeclared, caller says so", "<rooms><hall id=\"1\" name=\"" ROOM_GB "\">" HELLO_GB " " EMOJI_GB "</hall></rooms>",
         TextEncoding::Gb18030},
        {"declared without encoding", "<?xml version=\"1.0\"?>\n<rooms><hall id=\"1\" name=\"" ROOM_GB "\">" HELLO_GB " " EMOJI_GB
                                      "</hall></rooms>",
         TextEncoding::Gb18030},
        {"gb2312 declared, GB18030 sent", "<?xml version='1.0' encoding='gb2312'?><rooms><hall id=\"1\" name=\"" ROOM_GB "\">" HELLO_GB
                                          " " EMOJI_GB "</hall></rooms>",
         TextEncoding::Utf8},
        {"UTF-8 declared overrides the caller", "<?xml version=\"1.0\" encoding=\"utf-8\"?><rooms><hall id=\"1\" name=\"" ROOM_UTF8 "\">"
                                                HELLO_UTF8 " " EMOJI_UTF8 "</hall></rooms>",
         TextEncoding::Gb18030},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<rooms><hall id=\"1\" name=\"" ROOM_UTF8 "\">" HELLO_UTF8 " " EMOJI_UTF8 "</hall></rooms>",
         TextEncoding::Gb18030},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        XmlReadResult result = readXml(c.document, recorder, c.undeclared);
        EXPECT_TRUE(result.ok()) << c.what << ": " << result.error;
        EXPECT_EQ(recorder.events, expected) << c.what;
    }
}

// The site entity needs two rounds: its replacement text holds &amp; itself, which must also come
// out as a plain ampersand. 20013 is 0x4E2D in decimal, so both character references give the same
// character.
TEST(XmlReaderTest, EntitiesAreDecodedInTextAndAttributes) {
    const std::string doc =
        "<!DOCTYPE m [<!ENTITY site \"Lumora &amp; co\">]>"
        "<m a=\"x &amp; y &quot;z&quot; &#x4E2D;\" b='&lt;&apos;'>1 &lt; 2 &#20013;&#x4E2D; &site;</m>";
    Recorder recorder;
    ASSERT_TRUE(readXml(doc, recorder).ok());
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(recorder.events, (Events{"<m a=x & y \"z\" \xE4\xB8\xAD b=<'>",
                                       "text:1 < 2 \xE4\xB8\xAD\xE4\xB8\xAD Lumora & co", "</m>"}));
}

TEST(XmlReaderTest, TextSplitByTheParserArrivesWhole) {
    // Entity references, a CDATA section, a comment and a text longer than the parser's
    // buffers all split the text into pieces inside libxml2.
    std::string longText(5000, 'x');
    // Only a tag ends a run of text. The comment between four and five leaves no trace, and the
    // CDATA section keeps its angle brackets and spaces. The word tail comes after an end tag and
    // is therefore an event of its own.
    const std::string doc = "<a><b>one &amp; two<![CDATA[ <three> ]]>four<!-- c -->five" + longText + "</b>tail</a>";
    Recorder recorder;
    ASSERT_TRUE(readXml(doc, recorder).ok());
    EXPECT_EQ(recorder.events,
              (Events{"<a>", "<b>", "text:one & two <three> fourfive" + longText, "</b>", "text:tail", "</a>"}));
}

// Text collected before a fault is still delivered: in the mismatched case text:text arrives
// although the very next tag is the wrong one. No end element is reported for what was left open.
TEST(XmlReaderTest, AFaultEndsReadingAfterTheEventsBeforeIt) {
    struct Case {
        const char* what;
        std::string document;
        TextEncoding undeclared;
        Events events;
        std::string errorHas;
    } cases[] = {
        {"mismatched tag", "<a>\n<b>text</a>", TextEncoding::Utf8, {"<a>", "text:\n", "<b>", "text:text"}, ""},
        {"bad GB18030 byte", "<a>" HELLO_GB "<b>\x80</b></a>", TextEncoding::Gb18030,
         {"<a>", "text:" HELLO_UTF8, "<b>"}, "GB18030"},
        {"bad UTF-8 byte", "<a>ok<b>\xFF</b></a>", TextEncoding::Utf8, {"<a>", "text:ok", "<b>"}, ""},
        {"empty", "", TextEncoding::Utf8, {}, ""},
        {"not XML", "HTTP 500 Internal Server Error", TextEncoding::Utf8, {}, ""},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        XmlReadResult result = readXml(c.document, recorder, c.undeclared);
        EXPECT_EQ(result.status, XmlReadResult::Status::Failed) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
        EXPECT_NE(result.error.find(c.errorHas), std::string::npos) << c.what << ": " << result.error;
        EXPECT_EQ(recorder.events, c.events) << c.what;
    }
    // Takes two failing reads in a row; only the results are checked here, not the events.
    Recorder recorder;
    XmlReadResult result = readXml("<a>\n\n<b></c></a>", recorder);
    // Lines count from 1, and two newlines stand before the wrong end tag, which gives 3.
    EXPECT_EQ(result.line, 3);
    // An entity nobody declared fails the document and is named.
    XmlReadResult undeclared = readXml("<a>x &nope; y</a>", recorder);
    EXPECT_EQ(undeclared.status, XmlReadResult::Status::Failed);
    EXPECT_NE(undeclared.error.find("nope"), std::string::npos) << undeclared.error;
}

TEST(XmlReaderTest, StopAndHandlerFailuresEndReading) {
    const std::string doc = "<a><b>1</b><c>2</c><d>3</d></a>";
    Recorder stopper;
    // The second start element is b, so its text 1 and all that follows must stay unreported.
    stopper.stopAtStart = 2;
    XmlReadResult stopped = readXml(doc, stopper);
    EXPECT_EQ(stopped.status, XmlReadResult::Status::Stopped);
    EXPECT_EQ(stopper.events, (Events{"<a>", "<b>"}));

    // The same handler reads again from the start.
    stopper.stopAtStart = -1;
    // starts_ is not cleared along with the events and goes on from 2. That triggers nothing as
    // long as both limits are -1.
    stopper.events.clear();
    EXPECT_TRUE(readXml(doc, stopper).ok());

    Recorder thrower;
    thrower.throwAtStart = 3;
    // The handler's exception must not leave readXml: it becomes a Failed result that carries the
    // exception's message.
    XmlReadResult failed = readXml(doc, thrower);
    EXPECT_EQ(failed.status, XmlReadResult::Status::Failed);
    EXPECT_NE(failed.error.find("boom"), std::string::npos);
    // The five are <a>, <b>, text:1, </b> and <c>; the last is recorded just before the throw.
    EXPECT_EQ(thrower.events.size(), 5u);  // nothing after the failing call
}

// Puts a real, readable file on disk, so that a parser which did follow a file reference would
// have a marker to leak.
class XmlHostileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing, or removing,
        // each other's file.
        path_ = testing::TempDir() + "xml_secret_" + std::to_string(::getpid()) + ".txt";
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the test body starts.
        std::ofstream(path_) << "SECRET-MARKER";
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

// The file is referred to as a general entity, as a parameter entity and as the external DTD; the
// fourth document names a network address instead.
TEST_F(XmlHostileTest, ExternalEntitiesAreNeverLoaded) {
    const std::string documents[] = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + path_ + "\">]><a>[&x;]</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + path_ + "\"> %p;]><a>t</a>",
        "<!DOCTYPE a SYSTEM \"file://" + path_ + "\"><a>t</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><a>&x;</a>",
    };
    for (const std::string& doc : documents) {
        Recorder recorder;
        // The result is ignored because refusing the document and reading it without the entity
        // are both acceptable; only the marker must not show up.
        readXml(doc, recorder);
        for (const std::string& e : recorder.events) EXPECT_EQ(e.find("SECRET"), std::string::npos) << doc;
        auto parsed = XmlDocument::parse(doc);
        if (parsed) {
            EXPECT_EQ(parsed->root().text().find("SECRET"), std::string::npos) << doc;
        }
    }
}

// Every level refers ten times to the one below, so lol9 stands for 10^9 copies of lol0 while the
// document itself stays under a kilobyte.
TEST_F(XmlHostileTest, EntityExpansionBombIsRefused) {
    std::string doc = "<!DOCTYPE lolz [<!ENTITY lol0 \"lollollollollollollollollollol\">";
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&lol" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><lolz>&lol9;</lolz>";
    Recorder recorder;
    XmlReadResult result = readXml(doc, recorder);
    EXPECT_FALSE(result.ok());
    std::size_t delivered = 0;
    for (const std::string& e : recorder.events) delivered += e.size();
    // Some text may arrive before the reader gives up, so the test bounds the amount instead of
    // asking for none.
    EXPECT_LT(delivered, 20'000'000u);
    EXPECT_FALSE(XmlDocument::parse(doc));
}

// Declared as gb2312 and holding GB bytes, so the expected UTF-8 names prove the conversion. The
// first pic ends in a newline that text() has to keep.
const char kDirectory[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
    "<result><find_room>\n"
    "  <hall id=\"10001\" name=\"" ROOM_GB "\" usercount=\"35\"><pic>http://x/1.jpg\n</pic></hall>\n"
    "  <hall id=\"10002\" name=\"B&amp;B\" usercount=\"0\"><pic>http://x/2.jpg</pic></hall>\n"
    "</find_room><total>2</total></result>";

TEST(XmlDocumentTest, QueriesSelectElementsAttributesAndTexts) {
    auto doc = XmlDocument::parse(kDirectory);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->root().name(), "result");

    auto halls = doc->query("//find_room//hall");
    ASSERT_TRUE(halls) << halls.error();
    ASSERT_EQ(halls->size(), 2u);
    const XmlNode& first = (*halls)[0];
    EXPECT_EQ(first.kind(), XmlNode::Kind::Element);
    EXPECT_EQ(first.attributes(),
              (XmlAttributes{{"id", "10001"}, {"name", ROOM_UTF8}, {"usercount", "35"}}));
    EXPECT_EQ(first.attribute("name"), ROOM_UTF8);
    // A missing attribute is nullopt, which callers can tell from one that is present but empty.
    EXPECT_EQ(first.attribute("missing"), std::nullopt);
    EXPECT_EQ((*halls)[1].attribute("name"), "B&B");
    EXPECT_EQ(first.text(), "http://x/1.jpg\n");

    auto pics = first.query("pic");  // relative to the node
    ASSERT_TRUE(pics);
    ASSERT_EQ(pics->size(), 1u);
    EXPECT_EQ((*pics)[0].text(), "http://x/1.jpg\n");
    // No white space surrounds pic inside hall, so this does not settle whether text nodes count
    // as children.
    ASSERT_EQ(first.children().size(), 1u);
    EXPECT_EQ(first.children()[0].name(), "pic");

    auto ids = doc->query("//hall/@id");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_EQ((*ids)[1].kind(), XmlNode::Kind::Attribute);
    EXPECT_EQ((*ids)[1].name(), "id");
    EXPECT_EQ((*ids)[1].text(), "10002");

    auto total = doc->query("/result/total/text()");
    ASSERT_TRUE(total);
    ASSERT_EQ(total->size(), 1u);
    EXPECT_EQ((*total)[0].kind(), XmlNode::Kind::Text);
    EXPECT_EQ((*total)[0].text(), "2");

    // A valid query that matches nothing succeeds with an empty list; errors are kept for queries
    // that cannot be answered with nodes.
    auto none = doc->query("//nothing");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(XmlDocumentTest, NodesOutliveTheDocumentObject) {
    std::vector<XmlNode> halls;
    {
        auto doc = XmlDocument::parse(kDirectory);
        ASSERT_TRUE(doc);
        // The nodes are moved out and doc is destroyed at the closing brace, so each node has to
        // keep the tree it points into alive by itself.
        halls = *doc->query("//hall");
    }
    ASSERT_EQ(halls.size(), 2u);
    EXPECT_EQ(halls[1].attribute("id"), "10002");
}

TEST(XmlDocumentTest, BadQueriesAndDocumentsGiveReasons) {
    auto doc = XmlDocument::parse(kDirectory);
    ASSERT_TRUE(doc);
    // The first expression does not parse. The next two are valid XPath but yield a number and a
    // string, which query() cannot return as nodes.
    for (const char* xpath : {"//[", "count(//hall)", "string(//hall/@id)", ""}) {
        auto result = doc->query(xpath);
        EXPECT_FALSE(result) << xpath;
        EXPECT_FALSE(result.error().empty()) << xpath;
    }
    // In the third document a lead byte is followed by a space, which cannot complete a GB18030
    // character.
    struct Case {
        std::string document;
        TextEncoding undeclared;
    } bad[] = {
        {"", TextEncoding::Utf8},
        {"<a><b></a>", TextEncoding::Utf8},
        {"<a>\x81\x20</a>", TextEncoding::Gb18030},
        {"<a>" ROOM_GB "</a>", TextEncoding::Utf8},  // GB18030 bytes taken for UTF-8
    };
    for (const Case& c : bad) {
        auto parsed = XmlDocument::parse(c.document, c.undeclared);
        EXPECT_FALSE(parsed) << c.document;
        EXPECT_FALSE(parsed.error().empty());
    }
}

}  // namespace
}  // namespace foundation
