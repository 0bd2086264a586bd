// Input: one RTCP datagram as the end point receives it.
#include "avengine/client/AvsClient.h"
#include "avengine/endpoint/EndPoint.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CEndPoint* ep = new CEndPoint();
    static CAvsProbeList* probes = new CAvsProbeList();
    ep->RtcpReceive(data, static_cast<int>(size), "127.0.0.1", 5000);
    if (size >= 24) {
        AvsRttResult r{"127.0.0.1", 5000, 0, data};
        probes->MatchProbe(&r);
    }
    return 0;
}
