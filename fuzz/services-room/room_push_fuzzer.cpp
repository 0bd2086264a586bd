// Push messages as the room kernel hands them over: the first byte picks the charset code
// (0-3, 255 for a negative one), the rest is the message's bytes. Afterwards the balance
// never fell, a gain reached the balance only as the document said, and every notice shown
// is non-empty UTF-8.
#include "fuzz/services-room/RoomFuzzSetup.h"

#include "LumoraModel/services/LMRoomProcess.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const std::shared_ptr<LMCurrentUserItem> user = room_fuzz::setUp();
    static int notices = 0;
    static bool badNotice = false;
    static foundation::NotificationCenter::Observation observation = foundation::NotificationCenter::defaultCenter().observe(
        kFlowerNotifcationNotification, nullptr, [](const foundation::Notification& n) {
            const std::string* text = std::any_cast<std::string>(&n.userInfo);
            if (text == nullptr || text->empty() || !foundation::isValidUtf8(*text)) badNotice = true;
            ++notices;
        });
    const int charset = bytes[0] == 255 ? -1 : bytes[0] % 4;
    const std::string data(reinterpret_cast<const char*>(bytes + 1), size - 1);  // ends in NUL
    const int64_t before = user->userBalance();
    roomProcessObject().mps.OnMpsMessage(charset, data.c_str(), int(data.size()));
    foundation::RunLoop::main().runUntilIdle();
    if (badNotice || user->userBalance() < before) __builtin_trap();
    if (charset == 3 || charset == -1) {
        if (user->userBalance() != before) __builtin_trap();  // no text: nothing happens
    }
    return 0;
}
