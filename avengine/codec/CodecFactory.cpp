#include "avengine/codec/Codec.h"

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

CCodec* AvsCreateDefaultCodec(const AvsCodecRequest&)
{
    return nullptr;
}
