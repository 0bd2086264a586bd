// Texts that become part of a page's scripts.
#pragma once

#include "platform/ui/webview/WebView.h"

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

}  // namespace ui
