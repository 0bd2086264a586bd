// Texts that become part of a page's scripts.
#pragma once

#include "platform/ui/webview/WebView.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// `text` as a single-quoted JavaScript string literal that reads back as the same text
// (ill-formed UTF-8 as U+FFFD). The literal is printable ASCII only: quotes, backslashes,
// angle brackets and every character outside printable ASCII (line breaks, U+2028/2029,
// NUL, non-ASCII) are escaped, so no "</" or line break appears and the literal stays one
// literal inside an HTML script element or any script text.
std::string javaScriptStringLiteral(std::string_view text);

// A script that replaces window.external with an object holding exactly `methods`: a
// method with a value returns it; one without calls prompt(channel, '{"method":..,
// "args":[..]}') and returns the answer (undefined for null). prompt and JSON are taken
// when the script runs, so the page cannot divert the calls by replacing them later.
std::string externalObjectScript(const std::vector<ExternalMethod>& methods, std::string_view channel);

// What a page's prompt(message, text) asks of the engine. Only the engine's own scripts
// know the two channels they prompt on: the link watcher's (the text is the address of a
// link the top document follows) and window.external's (a JSON text {"method": name,
// "args": [..]} of a call of a method without a fixed value; missing arguments are none, and
// a call whose arguments are no list asks nothing).
struct PagePrompt {
    enum class Kind { None, FollowedLink, ExternalCall };
    Kind kind = Kind::None;
    std::string link;       // FollowedLink: the address as reported ("" for none)
    std::string method;     // ExternalCall: one of the methods without a value
    std::string arguments;  // ExternalCall: the call's arguments as a JSON array text
    bool operator==(const PagePrompt&) const = default;
};
// A message or text may be null, as WebKit gives them.
PagePrompt readPagePrompt(const char* message, const char* text, std::string_view linkChannel,
                          std::string_view callChannel, const std::vector<ExternalMethod>& methods);

}  // namespace ui
