/*
 * Serializes the hall login with its property list and maps login results to failure codes.
 * SetProperties fills the list and its count together, and must run before the request is written.
 */
#include "RoomKernel/messages/RoomEntryMessages.h"

void STRU_CL_CRS_LOGIN_PROPERTY::Serialize(CPackSerializer& s) {
    s.Int(key).Int(size);
    // The check runs only on a size that was really read, not on one left over from a short body.
    if (s.IsReading() && !s.Failed() && !s.Short() && size < 1) {
        s.Fail();
        return;
    }
    // Widened to 64 bits before adding 1, since a size of 0xFFFFFFFF would otherwise wrap to 0.
    s.Text(text, uint64_t(size) + 1);
}

void STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007::SetProperties(const std::string& deviceText) {
    properties.clear();
    for (uint32_t key = 0; key < 16; ++key)
        properties.push_back(STRU_CL_CRS_LOGIN_PROPERTY{key, 1, ""});
    properties.push_back(STRU_CL_CRS_LOGIN_PROPERTY{16, uint32_t(deviceText.size()), deviceText});
    propertyCount = kPropertyCount;
}

void STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007::Serialize(CPackSerializer& s) {
    s.Text(clientVersion).Int(roomId).Int(userId).Text(userName).Int(photoNumber).Text(roomPassword);
    s.Int(product).Int(clientFlag).Text(passwordDigest).Int(reserved).Int(propertyCount);
    if (s.IsReading()) {
        // Each property takes at least 10 bytes.
        if (!s.CountFits(propertyCount, 10))
            return;
        properties.assign(propertyCount, STRU_CL_CRS_LOGIN_PROPERTY{});
    } else if (properties.size() != propertyCount) {
        // Writing stops here if the count already sent differs from the list.
        s.Fail();
        return;
    }
    for (auto& property : properties)
        property.Serialize(s);
}

int STRU_CRS_CL_LOGIN_HALL_RS::FailureCode(uint8_t result) {
    switch (result) {
    // Results 1 and 2 share code 2; a result of 5, for example, gives 1.
    case 1:
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 1;
    }
}
