// The public-list entry (chatType 10) for a room event: appointments, speech bans, kicks,
// microphone moves, blacklist changes, room settings, or the client's own notice that a
// received line was withheld by the word filter (1004). It builds the sentence of the
// notice type and tells the view where the two names and their icons stand in it.
#pragma once

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "platform/foundation/Text.h"

#include <cstdint>
#include <optional>
#include <string>

class LMPublicNoticeMessageItem : public LMBaseMessageItem {
public:
    LMPublicNoticeMessageItem() = default;
    // initWithManagerID:userID:noticeType:reasonDescription: fromID the acting manager (or
    // 0), toID the user concerned (or 0); chatType 10; names resolved.
    LMPublicNoticeMessageItem(int64_t managerId, int64_t userId, int32_t noticeType,
                              std::optional<std::string> reasonDescription);

    // The sentence of the notice type; nil for an unknown type.
    std::optional<std::string> showMessageContent() const override;
    // The sentence shows the acting manager / the user concerned.
    bool hasFromUserShow() const;
    bool hasToUserShow() const;
    // Position of the first of the three icon placeholders before each name (0 when the
    // sentence has none), and the range of the name behind them.
    int32_t localFromUserIcon() const;
    foundation::Utf16Range localRangeFromName() const;
    int32_t localToUserIcon() const;
    foundation::Utf16Range localRangeToName() const;

    LM_ATOMIC_SCALAR(int32_t, noticeType, setNoticeType, 0)
    LM_ATOMIC_TEXT(reasonDescription, setReasonDescription)
};
