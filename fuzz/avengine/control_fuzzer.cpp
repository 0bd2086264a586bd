// Input: a datagram for the end point's receive function and the same bytes as a control
// payload for the session (types 104 and 106).
#include "avengine/endpoint/EndPoint.h"
#include "avengine/session/AvsSession.h"

#include <cstddef>
#include <cstdint>

namespace {
void Dispatch(void* session, const uint8_t* payload, int length, const char* addr, uint16_t port, uint8_t flag, int pt)
{
    static_cast<CAvsSession*>(session)->OnPacket(payload, length, addr, port, flag, pt);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CEndPoint* ep = new CEndPoint();
    static CAvsSession* session = new CAvsSession();
    static bool once = [] {
        ep->SetControlCallback(&Dispatch, session);
        return true;
    }();
    (void)once;
    ep->Receive(data, static_cast<int>(size), "127.0.0.1", 5000, 0);
    session->OnPacket(data, static_cast<int>(size), "127.0.0.1", 5000, 0, 104);
    return 0;
}
