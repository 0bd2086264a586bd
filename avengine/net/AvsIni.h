// A small ini-file reader: "[section]" header lines and "key=value" lines.
//
// Blanks around names and values are ignored, section and key names compare without
// regard to case, lines starting with ';' or '#' are comments, and the first matching key
// of the first matching section wins. A missing file or key yields the default.
#pragma once

#include <string>
#include <string_view>

// Copies the default (null, empty or a single blank count as empty), then the value when
// the file has the key; at most size - 1 characters, always terminated. Returns the length
// of the text left in out.
int AvsIniGetString(const char* section, const char* key, const char* def, char* out, int size, const char* path);
// The value read as a decimal integer (clamped to int) when found, else the default.
int AvsIniGetInt(const char* section, const char* key, int def, const char* path);

// The lookup itself, over the text of a file.
bool AvsIniFind(std::string_view text, std::string_view section, std::string_view key, std::string* value);
