// Answer bodies of the share service.
#include "platform/kits/ShareKit.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starts non-empty, so an accepted answer passes only if answerAccepted has cleared it; a
    // refused one may leave any reason.
    std::string reason = "unset";
    const bool accepted =
        kits::ShareKit::answerAccepted(std::string_view(reinterpret_cast<const char*>(data), size), reason);
    if (accepted && !reason.empty()) std::abort();
    return 0;
}
