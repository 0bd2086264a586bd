/*
 * Enciphers a short text with a public key and returns it as base64 text. Each step that can fail
 * hands its reason back in the Outcome, and nothing is enciphered until the path, the text and the
 * key have passed their checks.
 */
#include "LumoraModel/model/RsaBase64.h"

#include "platform/foundation/Crypto.h"

foundation::Outcome<std::string> rsaPublicEncryptBase64(const std::string& keyPath, std::string_view text) {
    using Result = foundation::Outcome<std::string>;
    if (keyPath.empty()) return Result::failure("no key file");
    if (text.empty()) return Result::failure("nothing to encrypt");
    auto key = foundation::RsaPublicKey::fromPemFile(keyPath);
    if (!key) return Result::failure("public key: " + key.error());
    const std::size_t size = key->size();
    // A text of exactly the key's size is accepted and gets no fill.
    if (text.size() > size)
        return Result::failure("text of " + std::to_string(text.size()) + " bytes is longer than the " +
                               std::to_string(size) + "-byte key");
    std::string block(text);
    // With a 128-byte key, a 5-byte text is followed by 123 zero bytes.
    block.resize(size, '\0');
    auto enciphered = key->encryptRaw(block);
    if (!enciphered) return Result::failure("RSA: " + enciphered.error());
    return Result::success(base64EncodeWithLineBreaks(*enciphered));
}

std::string base64EncodeWithLineBreaks(std::string_view data) {
    return foundation::base64Encode(data, foundation::Base64Options{true, 76});
}

std::string base64EncodeBytes(std::string_view data) {
    return foundation::base64Encode(data, foundation::Base64Options{false, 0});
}

namespace Base64 {
std::string base64EncodedString(std::string_view data) { return base64EncodeBytes(data); }
}  // namespace Base64
