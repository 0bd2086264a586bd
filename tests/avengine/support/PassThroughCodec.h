// A decoder that hands its input on unchanged, so media tests check delivery, order and
// content without real codecs.
#pragma once

#include "avengine/codec/Codec.h"

#include <atomic>
#include <cstring>

namespace avstest {

class PassThroughCodec : public CAudioCodec {
public:
    int Open(int encode) override { return encode ? 0 : 1; }
    int Close() override { return 1; }
    int Decode(const uint8_t* in, int inLen, uint8_t* out, int outCapacity, int* outLen, int) override
    {
        *outLen = 0;
        if (!in || inLen <= 0)
            return 1;
        if (inLen > outCapacity)
            return 0;
        std::memcpy(out, in, static_cast<size_t>(inLen));
        *outLen = inLen;
        return 1;
    }
    int Encode(const uint8_t*, int, uint8_t*, int, int* outLen) override
    {
        *outLen = 0;
        return 0;
    }
};

inline CCodec* PassThroughFactory(const AvsCodecRequest&) { return new PassThroughCodec(); }

// Installs the pass-through factory for the life of the object.
struct ScopedPassThroughCodecs {
    ScopedPassThroughCodecs() { AvsSetCodecFactory(&PassThroughFactory); }
    ~ScopedPassThroughCodecs() { AvsSetCodecFactory(nullptr); }
};

}  // namespace avstest
