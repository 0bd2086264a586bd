// Output of the demo: one line per event, from any thread, with the seconds since start.
#pragma once

#include <string>

namespace demo {

// "  3.141  topic     text", written whole and flushed.
void Say(const char* topic, const std::string& text);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A kernel's GB18030 text as UTF-8 (null as empty; undecodable bytes as U+FFFD).
std::string Utf8(const char* gb18030);
// UTF-8 as the GB18030 bytes the kernels take (unmappable characters as '?').
std::string Gb18030(const std::string& utf8);

}  // namespace demo
