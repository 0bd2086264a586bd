/*
 * Looks up one value in an ini file by reading the text into memory and scanning it line by line.
 * Both getters go through Lookup, which loads the file and passes it to AvsIniFind, so each call
 * reads the file afresh and sees its current content. No state is kept between calls.
 */
#include "avengine/net/AvsIni.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Settings files are small; a larger file is read only this far.
constexpr size_t kMaxIniBytes = 1 << 20;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The carriage return is stripped at the end only, which makes files with CRLF line ends read
    // like those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Folds only A to Z, independent of the locale; other bytes, including those of UTF-8 letters,
// must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool ReadFile(const char* path, std::string* text)
{
    if (!path)
        return false;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char chunk[4096];
    size_t n;
    while (text->size() < kMaxIniBytes && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text->append(chunk, n);
    std::fclose(f);
    // The size is tested before each read, so the last chunk can carry the text past the limit
    // when earlier reads were short.
    if (text->size() > kMaxIniBytes)
        text->resize(kMaxIniBytes);
    return true;
}

bool Lookup(const char* section, const char* key, const char* path, std::string* value)
{
    if (!section || !key)
        return false;
    std::string text;
    return ReadFile(path, &text) && AvsIniFind(text, section, key, value);
}

}  // namespace

bool AvsIniFind(std::string_view text, std::string_view section, std::string_view key, std::string* value)
{
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The line is taken off before it is examined, so every continue below still advances.
        // Without a final newline the rest of the text is the last line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (inSection)
                return false;  // the first matching section had no such key
            // A header without a closing bracket opens no section, and the keys after it are
            // skipped.
            inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // Only the first equals sign separates, so "a=b=c" gives the value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), key))
            continue;
        *value = std::string(Trim(line.substr(eq + 1)));
        return true;
    }
    return false;
}

int AvsIniGetString(const char* section, const char* key, const char* def, char* out, int size, const char* path)
{
    if (!out || size <= 0)
        return 0;
    auto copy = [&](std::string_view s) {
        size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
        if (n)
            std::memcpy(out, s.data(), n);
        out[n] = 0;
        return static_cast<int>(n);
    };
    // The default goes in first so that out is terminated whatever the lookup does. A key found
    // with an empty value then replaces it with empty text.
    int length = copy(def && std::strcmp(def, " ") != 0 ? std::string_view(def) : std::string_view());
    std::string value;
    if (Lookup(section, key, path, &value))
        length = copy(value);
    return length;
}

int AvsIniGetInt(const char* section, const char* key, int def, const char* path)
{
    std::string value;
    if (!Lookup(section, key, path, &value))
        return def;
    errno = 0;
    // Parsing stops at the first character that is no digit: "12ab" gives 12 and "abc" gives 0,
    // not the default. Numbers beyond long long saturate, so they still reach the clamps below.
    long long v = std::strtoll(value.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
