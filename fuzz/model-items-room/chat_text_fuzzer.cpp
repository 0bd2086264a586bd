// Texts from the room server and from users: chat lines with faces, server control strings,
// notice reasons, loudspeaker lines and the room document. Every control string written
// points its images at placeholders of the text, and every name range lies in its sentence.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// "ff:,B,0,0|<pos>:<name>.gif;..." with each position at a placeholder of `text`.
void checkFaceControl(const std::string& text, const std::string& control) {
    // The head is 10 bytes and holds a colon of its own, so the search for entries has to start
    // after it. A control that is only the head has no entries and passes.
    constexpr std::string_view head = "ff:,B,0,0|";
    if (control.compare(0, head.size(), head) != 0) __builtin_trap();
    std::size_t start = head.size();
    // For "ff:,B,0,0|3:a.gif;" the entry starts at 10, the colon is at 11 and the semicolon at 17,
    // so start becomes 18, the size, and the loop ends.
    while (start < control.size()) {
        const std::size_t colon = control.find(':', start);
        if (colon == std::string::npos) __builtin_trap();
        const int position = LMStringCategory::exchageValue(std::string_view(control).substr(start, colon - start));
        // Positions count UTF-16 units, not bytes: an emoji before a face moves it by two, though
        // it takes four bytes in UTF-8.
        if (foundation::utf16UnitAt(text, static_cast<std::size_t>(position)) != u'\x02') __builtin_trap();
        const std::size_t next = control.find(';', colon);
        start = next == std::string::npos ? control.size() : next + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    if (size < 2) return 0;
    const int selector = bytes[0];
    const std::string input(reinterpret_cast<const char*>(bytes + 1), size - 1);
    // The cut is made by bytes, so it can split a character and leave both halves invalid UTF-8.
    // One byte of text gives an empty first half.
    const std::size_t half = input.size() / 2;
    const std::string first = input.substr(0, half), second = input.substr(half);

    LMMessageItem typed(input, 0, 0);
    // Run first, so that the content and control checked next are the ones it leaves behind.
    typed.controlString();
    if (typed.control()) checkFaceControl(typed.content().value_or(""), *typed.control());

    LMMessageItem received;
    received.setIsPublic(selector & 0x80);
    // Selector 200 gives a public message (its high bit is set) with 5, 200 and 50 as the three
    // numbers.
    received.setMessageWithChatType(selector % 13, selector, selector >> 2, std::nullopt, first, second);
    received.showHeadContent();
    received.showMessageContent();
    received.showAllContent();
    received.contentOfNoSend();

    static const int32_t kNoticeTypes[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 29, 30, 31, 32, 40, 41, 100, 1000, 1001, 1002, 1003, 1004, 7};
    // The remainder keeps the index inside the table: with 23 entries, selector 24 picks index 1,
    // type 1.
    const int32_t type = kNoticeTypes[static_cast<std::size_t>(selector) % (sizeof kNoticeTypes / sizeof kNoticeTypes[0])];
    const LMPublicNoticeMessageItem notice(selector, selector + 1, type, input);
    if (const auto sentence = notice.showMessageContent()) {
        // Measured in UTF-16 units like the name ranges; a byte count would be larger for
        // non-ASCII text and let a range past the end go unnoticed.
        const std::size_t length = foundation::utf16Length(*sentence);
        if (notice.hasFromUserShow()) {
            const auto range = notice.localRangeFromName();
            if (range.location + range.length > length) __builtin_trap();
        }
        if (notice.hasToUserShow() && notice.localToUserIcon() != 0) {
            const auto range = notice.localRangeToName();
            if (range.location + range.length > length) __builtin_trap();
        }
    }

    LMLoudSpeakMessageItem loud;
    loud.setFromId(selector, first, 1, 2, 3, true, false, selector % 14, second, input);
    loud.showMessageContent();
    loud.backwardControlLocation();

    LMCurrentRoomItem room;
    // The room document gets the whole text, not a half, and must have it before parse.
    room.setReceivedData(input);
    room.parse();
    return 0;
}
