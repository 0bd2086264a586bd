// The engine's decoders over FFmpeg and FDK-AAC are a module of their own
// (liblumora_avcodecs.so, from codec/module/), loaded on the first decoder made, so a
// program that decodes nothing never loads those libraries. It is taken from
// $LUMORA_AVCODECS_MODULE when set, else from where the build put it.
#pragma once

struct AvsCodecRequest;
class CCodec;
class RtmpAudioDecoder;
class RtmpVideoDecoder;

// What the module makes; each returns null when it cannot.
struct AvsCodecModule {
    CCodec* (*makeCodec)(const AvsCodecRequest& request);
    RtmpVideoDecoder* (*makeRtmpVideoDecoder)();
    RtmpAudioDecoder* (*makeRtmpAudioDecoder)();
};

// The module, loaded on the first call; null when it cannot be loaded (a console line
// tells why, once).
const AvsCodecModule* AvsLoadCodecModule();

// The module's entry point.
extern "C" const AvsCodecModule* lumora_avcodecs_module() noexcept;
