#pragma once

// Digests, hexadecimal and base64 text, and RSA public-key encryption (OpenSSL 3 underneath).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Outcome.h"

namespace foundation {

// --- MD5 ------------------------------------------------------------------------------

std::array<std::uint8_t, 16> md5(std::string_view bytes);
// 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// --- Hexadecimal -----------------------------------------------------------------------

// Two lower-case digits a byte.
std::string hexEncode(std::span<const std::uint8_t> bytes);
// Pairs of digits in either case; nullopt for an odd length or any other character.
std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);

// --- Base64 (RFC 4648 standard alphabet) -------------------------------------------------

struct Base64Options {
    bool padding = true;          // '=' after a final group of one or two bytes
    std::size_t lineLength = 0;   // 0: one line; else a multiple of 4 (76 for MIME)
};

// With a line length, "\r\n" follows every full line of complete groups, also at the very
// end; the final group of one or two bytes never carries a line break.
std::string base64Encode(std::string_view bytes, Base64Options options = {});
// Accepts padded and unpadded text and ignores white space (line breaks). nullopt for any
// other character outside the alphabet, misplaced '=', or a dangling single character.
Outcome<std::string> base64Decode(std::string_view text);

// --- RSA --------------------------------------------------------------------------------

class RsaPublicKey {
public:
    // A PEM "PUBLIC KEY" (subject public key info) or "CERTIFICATE" holding an RSA key.
    static Outcome<RsaPublicKey> fromPem(std::string_view pem);
    static Outcome<RsaPublicKey> fromPemFile(const std::string& path);

    RsaPublicKey(RsaPublicKey&&) noexcept;
    RsaPublicKey& operator=(RsaPublicKey&&) noexcept;
    ~RsaPublicKey();

    // Modulus size in bytes (128 for a 1024-bit key).
    std::size_t size() const;

    // One raw RSA operation without padding: `block` must hold exactly size() bytes, read
    // as a big-endian number below the modulus. The same block always gives the same
    // result. Refuses (with the reason) any other length or a number not below the modulus.
    Outcome<std::string> encryptRaw(std::string_view block) const;

private:
    struct Key;
    explicit RsaPublicKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
};

}  // namespace foundation
