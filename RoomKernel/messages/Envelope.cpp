/*
 * Unwraps a frame payload and reads the type of a message body. Unpack copies nothing: body points
 * into the caller's buffer, which must outlive its use.
 */
#include "RoomKernel/messages/Envelope.h"

bool STRU_CRS_CL_ENVELOPE::Unpack(const char* payload, int length) {
    CPackSerializer s(payload, length);
    uint16_t type = 0;
    s.Int(type).Int(unused).Int(bodyLength);
    if (s.Failed() || s.Short() || type != CRS_TYPE_ENVELOPE)
        return false;
    if (bodyLength > kMaximumBody || bodyLength > s.Remaining())
        return false;
    body = payload + s.Position();
    return true;
}

uint16_t CrsMessageType(const char* body, int length) {
    if (!body || length < 2)
        return 0;
    // Low byte first: the bytes CE 14 give 0x14CE, which is 5326.
    return uint16_t(uint8_t(body[0]) | uint8_t(body[1]) << 8);
}
