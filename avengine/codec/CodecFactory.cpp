#include "avengine/codec/AACCodec.h"
#include "avengine/codec/Codec.h"
#include "avengine/codec/X264CodecNew.h"

#include <atomic>

namespace {
std::atomic<AvsCodecFactory> g_factory{nullptr};
}

void AvsSetCodecFactory(AvsCodecFactory factory) { g_factory = factory; }

CCodec* AvsCreateCodec(const AvsCodecRequest& request)
{
    AvsCodecFactory f = g_factory.load();
    return f ? f(request) : AvsCreateDefaultCodec(request);
}

CCodec* AvsCreateDefaultCodec(const AvsCodecRequest& request)
{
    switch (request.code) {
    case kAvsCodecAac: {
        auto* aac = new CAACCodec();
        aac->SetFormat(request.kbps, request.sampleRate, request.channels, request.bits);
        return aac;
    }
    case kAvsCodecX264: {
        auto* h264 = new CX264CodecNew();
        h264->SetFormat(request.width, request.height, 24);
        return h264;
    }
    case kAvsCodecH264:
        return new CX264Codec(request.width, request.height, request.bitCount);
    default:
        return nullptr;
    }
}
