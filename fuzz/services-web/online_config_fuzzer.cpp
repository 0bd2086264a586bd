// The analytics service's online configuration answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/kits/Analytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto values = kits::Analytics::parseOnlineConfig(body);
    if (!values) return 0;
    if (!values->is_object()) std::abort();
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (!it.value().is_string()) std::abort();  // every kept value is a text
    }
    return 0;
}
