/*
 * Loads the codec module once per process and makes the RTMP decoders from its function table,
 * handing each to the caller as a unique_ptr that is null when there is no module.
 */
#include "avengine/codec/CodecModule.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/rtmp/RtmpCodecs.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

extern const char kLumoraCodecModulePath[];

const AvsCodecModule* AvsLoadCodecModule()
{
    // The static is initialised on the first call, and other threads wait for it. A failure is
    // kept too, so there is no second try.
    static const AvsCodecModule* const module = []() -> const AvsCodecModule* {
        const char* chosen = std::getenv("LUMORA_AVCODECS_MODULE");
        const std::string path = chosen && *chosen ? chosen : kLumoraCodecModulePath;
        // RTLD_NOW makes unresolved symbols fail here, not in the middle of decoding; RTLD_LOCAL
        // keeps the module's symbols out of later lookups by other libraries.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            KernelConsole("avengine: the codec module could not be loaded: %s", ::dlerror());
            return nullptr;
        }
        auto* entry = reinterpret_cast<decltype(&lumora_avcodecs_module)>(::dlsym(handle, "lumora_avcodecs_module"));
        if (!entry) {
            KernelConsole("avengine: the codec module %s has no entry: %s", path.c_str(), ::dlerror());
            return nullptr;
        }
        return entry();  // the module stays loaded until the process ends
    }();
    return module;
}

std::unique_ptr<RtmpVideoDecoder> RtmpMakeVideoDecoder()
{
    const AvsCodecModule* module = AvsLoadCodecModule();
    return std::unique_ptr<RtmpVideoDecoder>(module ? module->makeRtmpVideoDecoder() : nullptr);
}

std::unique_ptr<RtmpAudioDecoder> RtmpMakeAudioDecoder()
{
    const AvsCodecModule* module = AvsLoadCodecModule();
    return std::unique_ptr<RtmpAudioDecoder>(module ? module->makeRtmpAudioDecoder() : nullptr);
}
