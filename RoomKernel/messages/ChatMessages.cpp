/*
 * Sizes and serializes the inner part of a chat line; when writing, innerLength must equal what
 * InnerLength gives for the current texts, or the message fails.
 */
#include "RoomKernel/messages/ChatMessages.h"

uint16_t STRU_CHAT_INNER::InnerLength() const {
    return uint16_t(kFixed + strnlen(mood, kMaximumText) + strnlen(control, kMaximumText) +
                    strnlen(content, kMaximumText));
}

void STRU_CHAT_INNER::Serialize(CPackSerializer& s, uint16_t innerLength) {
    uint16_t moodLength = uint16_t(s.IsWriting() ? strnlen(mood, kMaximumText) : 0);
    uint16_t controlLength = uint16_t(s.IsWriting() ? strnlen(control, kMaximumText) : 0);
    s.Int(moodLength).Bytes(mood, moodLength, kMaximumText);
    s.Int(controlLength).Bytes(control, controlLength, kMaximumText);
    if (s.Failed() || (s.IsReading() && s.Short()))
        return;
    // The content carries no length of its own, so it gets what remains: innerLength 30 with a
    // 2-byte mood and 3-byte control leaves 30 - 21 - 5 = 4.
    const int contentLength = int(innerLength) - kFixed - moodLength - controlLength;
    if (contentLength < 0 || contentLength > int(kMaximumText) ||
        (s.IsWriting() && size_t(contentLength) != strnlen(content, kMaximumText))) {
        s.Fail();
        return;
    }
    s.Bytes(content, uint32_t(contentLength), kMaximumText);
    s.Int(senderId).Int(targetId).Int(chatKind);
}
