// The filter's built-in word table (resources/illegal-words-builtin.txt, compiled in).
#pragma once

#include <vector>

namespace illegal {

// NUL-terminated UTF-8 words in file order; valid for the life of the process.
const std::vector<const char*>& BuiltinIllegalWords();

}  // namespace illegal
