// JSON replies from the network: parse, read leniently, write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Json.h"

using namespace foundation;

// Parses the input and, if it is an object, asks for each member as every scalar type whatever it
// holds, so mismatched types are exercised too. A refusal must carry an error text. An accepted
// value is written and must parse again, though the two values are not compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = json::parse(text);
    if (!parsed) {
        if (parsed.error().empty()) std::abort();
        return 0;
    }
    const Json& value = *parsed;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            (void)json::intValue(value, it.key());
            (void)json::longLongValue(value, it.key());
            (void)json::doubleValue(value, it.key());
            (void)json::boolValue(value, it.key());
            (void)json::stringValue(value, it.key());
        }
    }
    (void)json::stringValue(value);
    (void)json::intValue(value);
    auto again = json::parse(json::write(value));
    if (!again) std::abort();  // what we write must read back
    return 0;
}
