// The public key file's reader and the Base64 decoder: any text either gives a key (whose
// raw operation then takes a block of exactly its size) or a reason.
#include "platform/foundation/Crypto.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = foundation::base64Decode(text);
    if (decoded.ok() && decoded.value().size() > size)
        std::abort();
    auto key = foundation::RsaPublicKey::fromPem(text);
    if (key.ok()) {
        const size_t bytes = key.value().size();
        if (bytes == 0 || bytes > 2048)
            return 0;
        auto enciphered = key.value().encryptRaw(std::string(bytes, '\x01'));
        if (enciphered.ok() && enciphered.value().size() != bytes)
            std::abort();
        if (key.value().encryptRaw(std::string(bytes + 1, '\x01')).ok())
            std::abort();
    }
    return 0;
}
