/*
 * Lowers ASCII capitals in a copy of a word, stepping by whole characters so that trail bytes that
 * look like letters stay unchanged.
 */
#include "LumoraModel/model/illegal/TextUnits.h"

namespace illegal {

std::string FoldedWord(std::string_view word, WordEncoding encoding) {
    std::string folded(word);
    for (std::size_t at = 0; at < word.size();) {
        const std::size_t length = CharLengthAt(word, at, encoding);
        if (length == 1)
            folded[at] = static_cast<char>(FoldAsciiLetter(static_cast<unsigned char>(word[at])));
        at += length;
    }
    return folded;
}

}  // namespace illegal
