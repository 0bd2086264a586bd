// Paths and small helpers shared by the UI layer's tests.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace uitest {

inline std::string sourceDir() {
    const char* dir = std::getenv("LUMORA_SOURCE_DIR");
    return dir && *dir ? dir : ".";
}

inline std::string dataPath(const std::string& name) { return sourceDir() + "/tests/ui-core/data/" + name; }

inline std::string outputDir() {
    const char* dir = std::getenv("LUMORA_BINARY_DIR");
    return std::string(dir && *dir ? dir : ".") + "/ui-snapshots";
}

// Channels of an unpremultiplied 0xAARRGGBB pixel.
inline int alphaOf(uint32_t p) { return static_cast<int>(p >> 24); }
inline int redOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int greenOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int blueOf(uint32_t p) { return static_cast<int>(p & 0xFF); }

// The main run loop on its virtual clock, bound to the test's thread.
inline foundation::RunLoop& virtualMainLoop() {
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useVirtualClock(true);
    return loop;
}

}  // namespace uitest
