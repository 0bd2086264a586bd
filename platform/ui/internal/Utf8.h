// Small UTF-8 helpers private to the UI layer (the foundation's text helpers are the
// general ones; these only serve text layout and key input here).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::internal {

// Code points of a UTF-8 text; a malformed byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t codePoint);
// The text split into one string per code point.
std::vector<std::string> splitCodePoints(std::string_view text);
// The text as pango lays it out: well-formed UTF-8, and U+0002 (the picture placeholder)
// as the zero-width word joiner, which takes no room and draws nothing.
std::string layoutText(std::string_view text);

}  // namespace ui::internal
