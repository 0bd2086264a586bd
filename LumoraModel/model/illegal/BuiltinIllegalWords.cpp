/*
 * Splits the compiled-in word text into lines once and serves the words as C strings. The table
 * owns both the strings and the pointers into them.
 */
#include "LumoraModel/model/illegal/BuiltinIllegalWords.h"

#include <string>
#include <string_view>

namespace illegal {

namespace {

constexpr std::string_view kWordLines =
#include "lumora_generated/builtin_illegal_words.inc"
    ;

struct Table {
    std::vector<std::string> words;
    std::vector<const char*> pointers;

    Table() {
        std::size_t at = 0;
        while (at < kWordLines.size()) {
            std::size_t end = kWordLines.find('\n', at);
            if (end == std::string_view::npos)
                end = kWordLines.size();
            std::string_view line = kWordLines.substr(at, end - at);
            at = end + 1;
            // Lets a text with CRLF line ends give the same words.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || line.front() == '#')
                continue;
            words.emplace_back(line);
        }
        // Pointers are taken only after the last word is added, because growth of `words` can move
        // the strings.
        for (const std::string& word : words)
            pointers.push_back(word.c_str());
    }
};

}  // namespace

const std::vector<const char*>& BuiltinIllegalWords() {
    static const Table table;
    return table.pointers;
}

}  // namespace illegal
