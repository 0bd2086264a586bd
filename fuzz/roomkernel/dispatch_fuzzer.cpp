// Decodes arbitrary bodies as received chat-room messages and hands them to sinks that
// read every record they get.
#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/messages/RoomEntryMessages.h"
#include "tests/roomkernel/NullSinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullSinks sinks;
    // Filled once by the lambda. It is static, like the sinks, and the routes below take pointers
    // to both.
    static RoomKernelSettings settings = [] {
        RoomKernelSettings s;
        s.verifyLinkPrefix = "http://client.example/identify/";
        return s;
    }();
    const char* body = reinterpret_cast<const char*>(data);
    const int length = int(size > 0xFFFF ? 0xFFFF : size);
    const CRoomKernel::Sinks routes{&sinks, &sinks, &sinks, 88, &settings};
    // On a false result the same body is tried as each structure below in turn, whatever its type,
    // so a failed unpack there is an accepted outcome.
    if (!CRoomKernel::DispatchToSinks(routes, body, length)) {
        // The session's own messages.
        STRU_CRS_CL_VISITOR_ID_RS visitor;
        Unpack(visitor, body, length);
        STRU_CRS_CL_LOGIN_HALL_RS login;
        Unpack(login, body, length);
        STRU_CRS_CL_KEY_EXCHANGE_RS step;
        // Once the unpack succeeds, the stored bytes must match the announced length exactly; a
        // failed unpack is not checked.
        if (Unpack(step, body, length) && step.material.size() != step.length)
            __builtin_trap();
        STRU_CRS_CL_ENCRYPTED_DATA encrypted;
        if (Unpack(encrypted, body, length) && encrypted.data.size() != encrypted.length)
            __builtin_trap();
        STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007 hall;
        Unpack(hall, body, length);
    }
    return 0;
}
