// Defaults file reader: any bytes parse or are refused without crashing, and what
// parses writes back to a file that reads back the same.
#include "platform/foundation/UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    auto values = foundation::UserDefaults::parseFile(input);
    if (!values) return 0;
    std::string written = foundation::UserDefaults::serializeValues(*values);
    auto reread = foundation::UserDefaults::parseFile(written);
    if (!reread || foundation::UserDefaults::serializeValues(*reread) != written) __builtin_trap();
    return 0;
}
