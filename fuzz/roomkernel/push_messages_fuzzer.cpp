/*
 * Picks a push-service message type from the input and unpacks the body as that type. After a
 * successful unpack, the data must be exactly as long as the length field says.
 */
#include "RoomKernel/messages/MpsMessages.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* body = reinterpret_cast<const char*>(data);
    const int length = int(size > 0xFFFF ? 0xFFFF : size);
    switch (MpsMessageType(body, length)) {
    case MPS_TYPE_PUSH_MSG: {
        STRU_CL_TCP_MPS_PKG_PUSH_MSG message;
        if (message.Unpack(body, length) && message.data.size() != message.length)
            __builtin_trap();
        break;
    }
    case MPS_TYPE_LOGIN_ACK: {
        STRU_CL_TCP_MPS_PKG_LOGIN_ACK answer;
        if (answer.Unpack(body, length)) {
            std::string host;
            uint16_t port = 0;
            if (answer.data.size() != answer.length)
                __builtin_trap();
            // Tried only on an answer that unpacked; the host and port it gives are not checked.
            answer.RedirectTarget(&host, &port);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
