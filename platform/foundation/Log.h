// Console logging and redaction of secrets before a URL or form body is logged.
//
//   LUMORA_LOG("request %s failed", redactUrl(url).c_str());
//   -> "void Manager::send() [Line 42] request http://h/x?password=*** failed"
//
// Lines go to stderr, whole (one write per line). Nothing is written to a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace foundation {

// printf-style; a trailing newline is added when missing.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where lines go instead of stderr (tests capture them); an empty function restores
// stderr. Returns the previous sink. The sink is called with a lock held: keep it short
// and do not log from it.
using LogSink = std::function<void(std::string_view line)>;
LogSink setLogSink(LogSink sink);

// True for parameter names that carry secrets: any name containing password, passwd,
// pwd, token, secret, sign, key or auth, or equal to pass or pw (case-insensitive,
// percent escapes decoded).
bool isSecretParameterName(std::string_view name);

// Replaces the value of every secret parameter (see above) with "***" in a form body
// "a=1&password=x" or a query; other text is left as it is.
std::string redactFormBody(std::string_view body);
// The same for the query of a URL, and a password in its user-info part
// ("http://user:***@host/"). The fragment is left as it is.
std::string redactUrl(std::string_view url);

}  // namespace foundation

// The application layer's prefix: "<function> [Line <n>] ".
#define LUMORA_LOG(format, ...) \
    ::foundation::logLine("%s [Line %d] " format, __PRETTY_FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
