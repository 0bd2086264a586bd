// Gift-list replies: any JSON builds a catalogue without crashing, and every gift of it is
// found by its id.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The catalogue compares itself with the local gift list in Documents: a home of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-gift-fuzz-XXXXXX").string();
    if (const char* home = ::mkdtemp(pattern.data())) foundation::paths::setHomeOverride(std::filesystem::path(home));
    foundation::setLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const auto parsed = foundation::json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!parsed.ok()) return 0;
    LMCurrentRoomItem room;
    room.setSourceGiftListWithXMLData(parsed.value());
    for (const auto& gift : room.combineGiftCategoryList()) {
        const auto found = room.giftItemWithId(gift->ID());
        if (!found || found->ID() != gift->ID()) __builtin_trap();
        gift->giftImageURLPath();
        gift->giftImageDocPath();
    }
    return 0;
}
