// The gift catalogue's reply body as the room manager reads it (GB18030 text, then JSON).
// Afterwards the room holds a catalogue built from it (possibly empty), each gift found by
// its id, and at most one retry is pending.
#include "fuzz/services-room/RoomFuzzSetup.h"

#include "LumoraModel/model/LMGiftItem.h"
#include "platform/foundation/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    room_fuzz::setUp();
    LMRoomWebClientManager& manager = LMRoomWebClientManager::defaultWebClient();
    const std::shared_ptr<LMCurrentRoomItem> room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    foundation::ConversionResult decoded =
        foundation::decodeText(std::string_view(reinterpret_cast<const char*>(bytes), size), foundation::TextEncoding::Gb18030);
    const std::optional<std::string> body = decoded.ok() ? std::optional<std::string>(decoded.text) : std::nullopt;
    manager.getGiftListResult(body);
    foundation::RunLoop::main().runUntilIdle();
    if (!room->isSucGetGiftList()) __builtin_trap();
    for (const std::shared_ptr<LMGiftItem>& gift : room->combineGiftCategoryList()) {
        if (!room->giftItemWithId(gift->ID())) __builtin_trap();
    }
    // At most the one retry is pending; leaving the room cancels it.
    if (foundation::RunLoop::main().pendingCount() > 1) __builtin_trap();
    manager.roomLogOut();
    if (foundation::RunLoop::main().pendingCount() != 0) __builtin_trap();
    return 0;
}
