/*
 * Builds script text for a page and reads back what that script sends. The generated
 * window.external object forwards a call as a prompt on a channel name with a JSON text, and
 * readPagePrompt() turns such a prompt into a typed request after checking it against the same
 * list of methods. The names and the message format in the two functions must therefore stay in
 * step.
 */
#include "platform/ui/webview/PageScript.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {

void appendUnit(std::string& out, unsigned unit) {
    char escape[8];
    // Six characters and the terminating NUL fit the eight bytes; the mask holds the number to
    // four digits.
    std::snprintf(escape, sizeof escape, "\\u%04x", unit & 0xFFFFu);
    out += escape;
}

}  // namespace

std::string javaScriptStringLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    size_t offset = 0;
    while (offset < text.size()) {
        // This call moves `offset` past the character it read; nothing else in the loop advances
        // it.
        const char32_t c = foundation::decodeUtf8At(text, offset);
        switch (c) {
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '<':
        case '>':
            // no "</script>" or "<!--" inside an HTML script element
            appendUnit(out, static_cast<unsigned>(c));
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                appendUnit(out, static_cast<unsigned>(c));
            } else {
                const char32_t v = c - 0x10000;
                appendUnit(out, 0xD800u + static_cast<unsigned>(v >> 10));
                appendUnit(out, 0xDC00u + static_cast<unsigned>(v & 0x3FF));
            }
        }
    }
    out += '\'';
    return out;
}

// The outer function keeps its helpers out of the page's globals. `forward` takes the name as a
// parameter so that each returned function holds its own, and `configurable` lets a later run of
// such a script define the property again.
std::string externalObjectScript(const std::vector<ExternalMethod>& methods, std::string_view channel) {
    std::string script =
        "(function(){"
        "var channel=" + javaScriptStringLiteral(channel) + ";"
        "var ask=window.prompt.bind(window),encode=JSON.stringify,slice=Array.prototype.slice;"
        "var fixed=function(value){return function(){return value;};};"
        "var forward=function(name){return function(){"
        "var answer=ask(channel,encode({method:name,args:slice.call(arguments)}));"
        "return answer===null?undefined:answer;};};"
        "var external={};";
    for (const ExternalMethod& method : methods) {
        // Quoted once and used both as the property key and as the forwarded name, so any
        // characters in a method name stay inside a literal.
        const std::string name = javaScriptStringLiteral(method.name);
        script += "external[" + name + "]=";
        script += method.value ? "fixed(" + javaScriptStringLiteral(*method.value) + ");" : "forward(" + name + ");";
    }
    script += "Object.defineProperty(window,'external',{value:external,configurable:true,enumerable:true});})();";
    return script;
}

PagePrompt readPagePrompt(const char* message, const char* text, std::string_view linkChannel,
                          std::string_view callChannel, const std::vector<ExternalMethod>& methods) {
    PagePrompt prompt;
    if (!message) return prompt;
    // The link channel is tested first and its text is passed on without parsing; a message on
    // neither channel leaves the kind at None.
    if (linkChannel == message) {
        prompt.kind = PagePrompt::Kind::FollowedLink;
        prompt.link = text ? text : "";
        return prompt;
    }
    if (callChannel != message) return prompt;
    // A null text is parsed as an empty one. Each check that fails from here on returns the
    // untouched prompt, so the caller never sees a half-filled call.
    const auto call = foundation::json::parse(text ? text : "");
    if (!call || !call->is_object()) return prompt;
    const foundation::Json* name = foundation::json::member(*call, "method");
    const foundation::Json* arguments = foundation::json::member(*call, "args");
    if (!name || !name->is_string()) return prompt;
    // The bridge sends its arguments as a list; a page that reshapes them (JSON.stringify
    // follows its toJSON) makes no call.
    if (arguments && !arguments->is_array()) return prompt;
    std::string method = name->get<std::string>();
    // Methods with a fixed value are refused as well, because the generated script answers those
    // in the page and does not prompt for them.
    const bool known = std::any_of(methods.begin(), methods.end(),
                                   [&](const ExternalMethod& m) { return m.name == method && !m.value; });
    if (!known) return prompt;
    prompt.kind = PagePrompt::Kind::ExternalCall;
    prompt.method = std::move(method);
    // The arguments are written out again from the parsed JSON, so the receiver gets a well-formed
    // array text, "[]" when the member is missing.
    prompt.arguments = arguments ? foundation::json::write(*arguments) : std::string("[]");
    return prompt;
}

}  // namespace ui
