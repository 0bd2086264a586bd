// Received gateway datagrams: the outer record, the deciphered body, then the message of
// every type the kernel reads. The raw input is also decoded as a payload, since random
// bytes rarely survive the cipher.
#include "omgSDK/OMGMessages.h"
#include "omgSDK/SendPack.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class T>
void Decode(const char* payload, int length) {
    T message;
    DecodeOMGMessage(message, payload, length);
}

void DecodePayload(const char* payload, int length) {
    if (length < 2)
        return;
    switch (uint16_t(uint8_t(payload[0]) | uint8_t(payload[1]) << 8)) {
    case omg::kMsgLoginResult: Decode<STRU_KQ_ACS_CL_LGI_RS>(payload, length); break;
    case omg::kMsgUserInfo: Decode<STRU_KQ_ACS_CL_GETUSERINFO_RS>(payload, length); break;
    case omg::kMsgRedirect: Decode<STRU_KQ_ACS_CL_REDIRECT>(payload, length); break;
    case omg::kMsgHallRoomList: Decode<STRU_KQ_ACS_CL_DOWN_HALLROOM_RS>(payload, length); break;
    case omg::kMsgUserValueInfo: Decode<STRU_KQ_ACS_CL_GETUSERVALUEINFO_RS>(payload, length); break;
    case omg::kMsgChangeSelfInfoResult: Decode<STRU_KQ_ACS_CL_CHG_SELF_INFO_RS>(payload, length); break;
    case omg::kMsgStoreRoom: Decode<STRU_KQ_CL_ACS_STORE_ROOM_ID>(payload, length); break;
    case omg::kMsgChangeStatus: Decode<STRU_KQ_CL_ACS_CHG_STATUS_CM>(payload, length); break;
    // Requests, as a gateway would read them back.
    case omg::kMsgLogin: Decode<STRU_KQ_CL_ACS_LGI_RQ>(payload, length); break;
    case omg::kMsgChangeSelfInfo: Decode<STRU_KQ_CL_ACS_CHG_SELF_INFO_ID_390>(payload, length); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CBlowfish cipher;
    const char* bytes = reinterpret_cast<const char*>(data);
    CSendPack record;
    if (ReadGatewayDatagram(cipher, bytes, size, record) && record.payload.size() <= 0xFFFF)
        DecodePayload(reinterpret_cast<const char*>(record.payload.data()), int(record.payload.size()));
    if (size <= 0xFFFF)
        DecodePayload(bytes, int(size));
    return 0;
}
