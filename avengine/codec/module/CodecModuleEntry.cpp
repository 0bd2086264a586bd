// The codec module's side: the engine's FFmpeg and FDK-AAC decoders behind its interfaces.
#include "avengine/codec/AACCodec.h"
#include "avengine/codec/CodecModule.h"
#include "avengine/codec/X264CodecNew.h"
#include "avengine/rtmp/RtmpDecoders.h"

#include <memory>

namespace {

// Nothing thrown leaves the module: a decoder that cannot be made is null.
template <class Make>
auto Caught(Make make) noexcept -> decltype(make())
{
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

CCodec* MakeCodec(const AvsCodecRequest& request)
{
    return Caught([&]() -> CCodec* {
        switch (request.code) {
        case kAvsCodecAac: {
            // The unique_ptr owns the codec until release(), so if SetFormat throws, the object is
            // freed before Caught turns the exception into null. After release() the caller owns
            // the codec.
            auto aac = std::make_unique<CAACCodec>();
            aac->SetFormat(request.kbps, request.sampleRate, request.channels, request.bits);
            return aac.release();
        }
        case kAvsCodecX264: {
            auto h264 = std::make_unique<CX264CodecNew>();
            h264->SetFormat(request.width, request.height, 24);
            return h264.release();
        }
        // A code other than these two gives null, the same answer as a failed construction, so the
        // caller cannot tell the two cases apart.
        default:
            return nullptr;
        }
    });
}

RtmpVideoDecoder* MakeRtmpVideoDecoder()
{
    return Caught([]() -> RtmpVideoDecoder* { return new CRtmpVideoDecoder(); });
}
RtmpAudioDecoder* MakeRtmpAudioDecoder()
{
    return Caught([]() -> RtmpAudioDecoder* { return new CRtmpAudioDecoder(); });
}

const AvsCodecModule kModule{&MakeCodec, &MakeRtmpVideoDecoder, &MakeRtmpAudioDecoder};

}  // namespace

// C linkage keeps the symbol unmangled for lookup by name, and default visibility exports it even
// in a build that hides symbols. The table is static: callers must not free it.
extern "C" [[gnu::visibility("default")]] const AvsCodecModule* lumora_avcodecs_module() noexcept
{
    return &kModule;
}
