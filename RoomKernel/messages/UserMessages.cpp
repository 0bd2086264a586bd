/*
 * Reads the user lists of a room and serializes a general pack in both directions. The list
 * readers measure each record against the length it announces, and keep the records read before
 * one that does not match.
 */
#include "RoomKernel/messages/UserMessages.h"

void STRU_KQ_CL_CRS_GENERAL_PACK_350::Serialize(CPackSerializer& s) {
    s.Int(roomId).Int(targetId).Int(innerLength).Int(innerSenderId).Int(innerTargetId).Int(generalType);
    if (s.IsWriting()) {
        // The caller sets innerLength, and it must equal the fixed part plus the data; it is not
        // corrected here.
        if (innerLength != kInnerFixed + data.size()) {
            s.Fail();
            return;
        }
    } else if (!s.Short() && (innerLength < kInnerFixed || innerLength - kInnerFixed > 1025)) {
        s.Fail();  // an inner length that does not fit its fields
        return;
    }
    // After a short read innerLength may be below kInnerFixed, and the unsigned subtraction would
    // wrap to a huge length, so 0 is passed instead.
    s.OwnedBytes(data, innerLength >= kInnerFixed ? innerLength - kInnerFixed : 0, 1025);
    s.Int(lastSenderId);
}

bool STRU_CRS_CL_USER_LIST_EX::Read(const char* body, int length) {
    Dp::Reader reader(body, size_t(length > 0 ? length : 0));
    uint16_t type = 0;
    reader >> type >> flag >> count >> kinds;
    if (!reader.ok() || count == 0)
        return reader.ok();
    for (uint32_t i = 0; i < count && reader.ok(); ++i) {
        const size_t start = reader.position();
        uint32_t recordLength = 0;
        STRU_KQ_CRS_CL_USER_DATA user;
        reader >> recordLength >> user.userId >> user.nickname >> user.photoNumber >> user.userState >>
            user.voiceState >> user.power;
        // kinds, read once in the head, describes further values that each record carries after
        // its power. They are not kept, but must be skipped to reach the next record.
        for (uint32_t k = 0; k < kinds.count && reader.ok(); ++k)
            reader.SkipValue(kinds.items[k]);
        if (!reader.ok())
            break;
        // The record length does not count its own 4 bytes: a record at position 100 with length
        // 30 must end at 134. On a mismatch the users read so far stay, and Read still returns
        // true.
        if (reader.position() != start + 4 + recordLength) {
            listComplete = false;
            break;
        }
        // Further users are still parsed but not stored, whereas the extra list below stops
        // reading at its limit.
        if (users.size() < kMaximumUsers)
            users.push_back(user);
    }
    return reader.ok();
}

bool STRU_CRS_CL_USER_EXTRA_LIST::Read(const char* body, int length) {
    Dp::Reader reader(body, size_t(length > 0 ? length : 0));
    uint16_t type = 0;
    reader >> type >> flag >> count;
    for (uint32_t i = 0; reader.ok() && i < count && records.size() < kMaximumRecords; ++i) {
        const size_t start = reader.position();
        uint32_t recordLength = 0;
        STRU_KQ_CRS_CL_USER_EXTRA_DATA record;
        reader >> recordLength >> record.userId;
        const size_t end = start + 4 + size_t(recordLength);
        while (reader.ok() && reader.position() < end) {
            uint8_t tag = 0;
            reader >> tag;
            // The division drops the low three bits of the tag and leaves the field number: a tag
            // of 26 gives 3, the seller. Unknown numbers are skipped by their tag, so new fields
            // do not break the loop.
            switch (tag / 8) {
            case 1: reader >> record.peerLevel; break;
            case 2: reader >> record.vipLevel; break;
            case 3: reader >> record.seller; break;
            case 4: reader >> record.fourthValue; break;
            case 5: reader >> record.fifthValue; break;
            case 6: reader >> record.applaudCount; break;
            case 7: reader >> record.babyCount; break;
            case 8: reader >> record.masterCount; break;
            case 9: reader >> record.wealthGodCount; break;
            case 10: reader >> record.professions; break;
            default: reader.SkipValue(tag); break;
            }
        }
        if (!reader.ok())
            break;
        if (reader.position() != end)
            break;  // a value crossed the record's end: the list stops here
        records.push_back(record);
    }
    return reader.ok();
}
