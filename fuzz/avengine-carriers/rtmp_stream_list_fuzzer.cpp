// The RTMP player's stream-list query through its real entry: RtmpHttpGet against a local
// server that answers with the input and closes, then the description parsed from the body
// it kept (at most 1024 bytes, as the player asks).
#include "avengine/rtmp/RtmpSdp.h"

#include "fuzz/support/LoopbackAnswer.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_support::LoopbackAnswer server;
    std::thread serving = server.Serve(data, size);
    std::string body;
    if (RtmpHttpGet("127.0.0.1", server.port(), "/interface/inf_tms_hall.php?hall=1&entry=0", 1024, &body)) {
        if (body.size() > 1024)
            std::abort();
        RtmpSdp sdp;
        if (RtmpParseSdp(body, &sdp))
            for (int mic = 0; mic < 3; ++mic)
                RtmpUrlForMic(sdp, mic);
    }
    serving.join();
    return 0;
}
