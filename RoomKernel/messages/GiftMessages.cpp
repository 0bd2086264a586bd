/*
 * Decodes the three Dp-coded gift notices. Each Read steps over the type through BodyReader,
 * extracts the fields in wire order, skips an extension and returns the reader's state. The type
 * is not compared, so the caller must choose the struct by it first.
 */
#include "RoomKernel/messages/GiftMessages.h"

namespace {
// A negative length becomes 0, because the cast to size_t would turn it into a huge size.
Dp::Reader BodyReader(const char* body, int length) {
    Dp::Reader reader(body, size_t(length > 0 ? length : 0));
    uint16_t type = 0;
    reader >> type;
    return reader;
}
}  // namespace

bool STRU_CRS_CL_GIFT_NOTIFY_EX::Read(const char* body, int length) {
    Dp::Reader reader = BodyReader(body, length);
    reader >> senderId >> targetId >> giftId >> giftName >> useCount >> countA >> packMark >> packBegin >> countB >>
        firstText >> secondText >> flag >> note;
    reader.SkipExtension();
    return reader.ok();
}

bool STRU_CRS_CL_GIFT_NOTIFY_NAMED::Read(const char* body, int length) {
    Dp::Reader reader = BodyReader(body, length);
    reader >> senderId >> senderName >> targetId >> targetName >> giftId >> giftName >> useCount >> unused1 >>
        unusedText >> passedOn >> unused2 >> unused3 >> unused4 >> unused5;
    // Five single bytes per user, with no count before them.
    for (uint8_t& mark : senderMarks)
        reader >> mark;
    for (uint8_t& mark : targetMarks)
        reader >> mark;
    reader >> text;
    reader.SkipExtension();
    return reader.ok();
}

bool STRU_CRS_CL_FIREWORKS_EX::Read(const char* body, int length) {
    Dp::Reader reader = BodyReader(body, length);
    reader >> userId >> userName >> giftId >> useCount >> gainedPoints >> text;
    reader.SkipExtension();
    return reader.ok();
}
