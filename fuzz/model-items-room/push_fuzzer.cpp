// Push-server documents: any bytes parse without crashing; the type stays one of 0 to 5.
#include "LumoraModel/model/LMBaseMPSItem.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    LMBaseMPSItem item(std::string(reinterpret_cast<const char*>(bytes), size));
    item.parse();
    if (item.mpsType() < 0 || item.mpsType() > 5) __builtin_trap();
    item.parse();  // the same item reads the document again
    if (item.mpsType() < 0 || item.mpsType() > 5) __builtin_trap();
    return 0;
}
