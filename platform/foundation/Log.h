// Console logging and redaction of secrets before a URL or form body is logged.
//
//   LUMORA_LOG("request %s failed", redactUrl(url).c_str());
//   -> "void Manager::send() [Line 42] request http://h/x?password=*** failed"
//
// Two levels: ordinary lines (logLine) always reach the console; diagnostic lines
// (debugLine, LUMORA_LOG: the managers', the HTTP client's and the engine's) only when the
// environment says LUMORA_LOG=debug. A sink (tests) gets both. Lines go to stderr, whole
// (one write per line). Nothing is written to a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace foundation {

// printf-style; a trailing newline is added when missing.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether diagnostic lines reach the console: LUMORA_LOG=debug, read once; tests may set it.
bool debugLogging();
void setDebugLogging(bool on);
// A diagnostic line (see above).
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A diagnostic line of a failure that may repeat: the first of its kind within a minute
// goes out, the later ones are counted and told with the next one after the minute as
// "(<n> more like this in the last <s> s)". `kind` names the failure ("http GET").
void debugRepeated(std::string_view kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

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

// The application layer's diagnostic lines, with its prefix "<function> [Line <n>] ".
#define LUMORA_LOG(format, ...) \
    ::foundation::debugLine("%s [Line %d] " format, __PRETTY_FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
