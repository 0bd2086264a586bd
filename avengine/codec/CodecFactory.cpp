/*
 * Makes the codec object for a stream, through the installed factory or else the default one,
 * which gets codes 11 and 29 from the codec module and builds code 10 itself.
 */
#include "avengine/codec/Codec.h"
#include "avengine/codec/CodecModule.h"
#include "avengine/codec/X264CodecNew.h"

#include <atomic>

namespace {
std::atomic<AvsCodecFactory> g_factory{nullptr};
}

void AvsSetCodecFactory(AvsCodecFactory factory) { g_factory = factory; }

CCodec* AvsCreateCodec(const AvsCodecRequest& request)
{
    // Loaded once, so the test and the call see the same pointer even if another thread replaces
    // it.
    AvsCodecFactory f = g_factory.load();
    return f ? f(request) : AvsCreateDefaultCodec(request);
}

CCodec* AvsCreateDefaultCodec(const AvsCodecRequest& request)
{
    switch (request.code) {
    case kAvsCodecAac:
    case kAvsCodecX264: {
        const AvsCodecModule* module = AvsLoadCodecModule();
        return module ? module->makeCodec(request) : nullptr;
    }
    case kAvsCodecH264:
        return new CX264Codec(request.width, request.height, request.bitCount);
    default:
        return nullptr;
    }
}
