// Texts written into page scripts, read back by a real JavaScript engine (JavaScriptCore,
// in this process; no page, no display).
#include "platform/foundation/Text.h"
#include "platform/ui/webview/PageScript.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {

void PrintTo(const PagePrompt& prompt, std::ostream* out) {
    *out << "{kind " << static_cast<int>(prompt.kind) << ", link " << prompt.link << ", method " << prompt.method
         << ", arguments " << prompt.arguments << "}";
}

}  // namespace ui

namespace {

using ui::ExternalMethod;
using ui::externalObjectScript;
using ui::javaScriptStringLiteral;
using ui::PagePrompt;
using ui::readPagePrompt;

// A fresh global object with `window` and a recording prompt(). The engine's virtual
// machine lives as long as the process (tearing it down trips the sanitizers in the
// uninstrumented library).
class Script {
public:
    Script() : context_(jsc_context_new_with_virtual_machine(machine())) {
        run("var window = globalThis; var asked = []; var answers = [];"
            "window.prompt = function(message, text) { asked.push([message, text]);"
            "  return answers.length ? answers.shift() : null; };");
    }
    ~Script() { g_object_unref(context_); }

    // The value as text (bytes kept, NUL included); nullopt on an exception.
    std::optional<std::string> run(const std::string& code) {
        JSCValue* value = jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
        std::optional<std::string> text;
        if (JSCException* exception = jsc_context_get_exception(context_)) {
            ADD_FAILURE() << "script threw: " << jsc_exception_get_message(exception) << "\n" << code;
            jsc_context_clear_exception(context_);
        } else {
            GBytes* bytes = jsc_value_to_string_as_bytes(value);
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            text = std::string(data ? data : "", size);
            g_bytes_unref(bytes);
        }
        g_object_unref(value);
        return text;
    }

private:
    static JSCVirtualMachine* machine() {
        static JSCVirtualMachine* const vm = jsc_virtual_machine_new();
        return vm;
    }
    JSCContext* context_;
};

// What a page reads back: the text, ill-formed UTF-8 replaced as UTF-16 conversion does.
std::string readBack(const std::string& text) { return foundation::fromUtf16(foundation::toUtf16(text)); }

TEST(PageScriptTest, LiteralsReadBackAsTheirTextAndStayOnePrintableLine) {
    const std::string cases[] = {
        "",
        "1001,f3a9c2",
        "O'Brien",
        "back\\slash \"quoted\" 'single'",
        "</script><script>alert(1)</script>",
        "<!-- <script>",
        "\\'); alert(1); ('",
        "line\nbreak\r\ttab",
        "sep\u2028ara\u2029tors",
        std::string("nul\0byte", 8),
        "名字 ünïcödé",
        "emoji 😀 and \U0010FFFF",
        "bad \xff\xfe utf-8 \xe4\xb8",
        "%E5%B0%8F%27%3C%2Fscript%3E",
    };
    Script script;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const std::string literal = javaScriptStringLiteral(text);
        for (char c : literal) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "not printable ASCII: " << literal;
        EXPECT_EQ(literal.find("</"), std::string::npos);
        EXPECT_EQ(literal.front(), '\'');
        EXPECT_EQ(script.run(literal), readBack(text));
        // also inside a larger statement, as the bridge writes them
        EXPECT_EQ(script.run("(function(){return " + literal + ";})()"), readBack(text));
    }
}

TEST(PageScriptTest, ExternalObjectHasExactlyItsMethods) {
    Script script;
    const std::vector<ExternalMethod> methods = {
        {"GetUserInfo", "1001,pass'word"},
        {"GetRoomID", "0"},
        {"Ask", std::nullopt},
        {"we'ird</script>", "ok"},
    };
    ASSERT_TRUE(script.run(externalObjectScript(methods, "chan'nel")));
    EXPECT_EQ(script.run("window.external.GetUserInfo()"), "1001,pass'word");
    EXPECT_EQ(script.run("window.external.GetRoomID()"), "0");
    EXPECT_EQ(script.run("window.external[\"we'ird</script>\"]()"), "ok");
    EXPECT_EQ(script.run("typeof window.external.GetUserIDandName"), "undefined");
    EXPECT_EQ(script.run("Object.keys(window.external).sort().join('|')"), "Ask|GetRoomID|GetUserInfo|we'ird</script>");
    EXPECT_EQ(script.run("asked.length"), "0") << "fixed values never ask";
}

TEST(PageScriptTest, MethodsWithoutAValueAskThroughPromptOnTheChannel) {
    Script script;
    ASSERT_TRUE(script.run(externalObjectScript({{"Ask", std::nullopt}}, "c0ffee")));
    // the page replaces prompt and JSON afterwards: the calls still go out
    script.run("answers.push('the answer');"
               "var hijacked = 0; window.prompt = function() { hijacked++; return 'hijacked'; };"
               "JSON.stringify = function() { return 'hijacked'; };");
    EXPECT_EQ(script.run("window.external.Ask('a', 1, [true], {k: null})"), "the answer");
    EXPECT_EQ(script.run("hijacked"), "0");
    EXPECT_EQ(script.run("asked[0][0]"), "c0ffee");
    EXPECT_EQ(script.run("asked[0][1]"), R"({"method":"Ask","args":["a",1,[true],{"k":null}]})");
    // no answer (prompt gives null) is undefined to the page
    EXPECT_EQ(script.run("typeof window.external.Ask()"), "undefined");
    EXPECT_EQ(script.run("asked[1][1]"), R"({"method":"Ask","args":[]})");
}

TEST(PageScriptTest, PromptsAreReadOnlyOnTheEnginesChannels) {
    const std::vector<ExternalMethod> methods = {{"GetUserInfo", "1001,pw"}, {"Ask", std::nullopt}};
    using Kind = PagePrompt::Kind;
    const PagePrompt none;
    const struct {
        const char* message;
        const char* text;
        PagePrompt read;
    } rows[] = {
        {"links", "enterChatRoom://10004,%E7%9F%A5", {Kind::FollowedLink, "enterChatRoom://10004,%E7%9F%A5", "", ""}},
        {"links", nullptr, {Kind::FollowedLink, "", "", ""}},
        {"calls", R"({"method":"Ask","args":["a",1,{"k":null}]})",
         {Kind::ExternalCall, "", "Ask", R"(["a",1,{"k":null}])"}},
        {"calls", R"({"method":"Ask"})", {Kind::ExternalCall, "", "Ask", "[]"}},
        // a method with a fixed value, an unknown one, no name, no call
        {"calls", R"({"method":"GetUserInfo","args":[]})", none},
        {"calls", R"({"method":"Nope","args":[]})", none},
        {"calls", R"({"method":5,"args":[]})", none},
        {"calls", R"(["Ask"])", none},
        {"calls", "Ask", none},
        {"calls", nullptr, none},
        // arguments that are no list: not the bridge's call
        {"calls", R"({"method":"Ask","args":5})", none},
        {"calls", R"({"method":"Ask","args":{"0":"a"}})", none},
        {"calls", R"({"method":"Ask","args":null})", none},
        // another channel, or none
        {"call", R"({"method":"Ask","args":[]})", none},
        {nullptr, R"({"method":"Ask","args":[]})", none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.message ? row.message : "(none)") + " " + (row.text ? row.text : "(none)"));
        EXPECT_EQ(readPagePrompt(row.message, row.text, "links", "calls", methods), row.read);
    }
}

TEST(PageScriptTest, APageThatReshapesItsCallsArgumentsIsNotHeard) {
    Script script;
    ASSERT_TRUE(script.run(externalObjectScript({{"Ask", std::nullopt}}, "calls")));
    // JSON.stringify follows the page's own toJSON
    script.run("Array.prototype.toJSON = function() { return 'not a list'; };");
    script.run("window.external.Ask('a')");
    const std::optional<std::string> asked = script.run("asked[0][1]");
    ASSERT_EQ(asked, R"({"method":"Ask","args":"not a list"})");
    EXPECT_EQ(readPagePrompt("calls", asked->c_str(), "links", "calls", {{"Ask", std::nullopt}}).kind,
              PagePrompt::Kind::None);
}

}  // namespace
