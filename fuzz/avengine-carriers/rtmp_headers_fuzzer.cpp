// What the RTMP player reads from outside: the stream list's answer and its description,
// the video and audio sequence headers (decoder configuration, parameter sets, NAL units).
#include "avengine/rtmp/RtmpCodecs.h"
#include "avengine/rtmp/RtmpSdp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

// The first byte modulo 5 picks the parser for the remaining bytes. Parsers may refuse their input
// freely. Aborts come from a picture size reported as found but not positive, and from Annex B
// output that grew past its bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    const std::string_view text(reinterpret_cast<const char*>(rest), n);
    switch (selector % 5) {
    case 0: {
        std::string_view body;
        RtmpHttpAnswer(text, &body);
        RtmpSdp sdp;
        // With no body split off, the whole input is parsed as the description, so bytes without
        // an HTTP header reach this parser too.
        if (RtmpParseSdp(body.empty() ? text : body, &sdp))
            for (int mic = 0; mic < 3; ++mic)
                RtmpUrlForMic(sdp, mic);
        break;
    }
    case 1: {
        RtmpAvcConfig config;
        if (RtmpParseAvcConfig(rest, n, &config)) {
            int w = 0, h = 0;
            for (const auto& sps : config.sps)
                if (RtmpSpsPictureSize(sps.data(), sps.size(), &w, &h) && (w <= 0 || h <= 0))
                    std::abort();
        }
        break;
    }
    case 2: {
        int w = 0, h = 0;
        RtmpSpsPictureSize(rest, n, &w, &h);
        break;
    }
    case 3: {
        std::vector<uint8_t> annexB;
        // The length field is 1 to 4 bytes wide: selector 28 gives 28 >> 3 = 3, hence 4. The bound
        // lets every input byte become four, as when a one-byte length gives way to a four-byte
        // start code.
        if (RtmpNalUnitsToAnnexB(rest, n, (selector >> 3) % 4 + 1, &annexB) && annexB.size() > n * 4 + 4)
            std::abort();
        break;
    }
    default: {
        RtmpAudioConfig config;
        RtmpParseAudioConfig(rest, n, &config);
        break;
    }
    }
    return 0;
}
