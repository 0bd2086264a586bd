// RSA encryption of short secrets for the web services, and the base64 encoders.
#pragma once

#include "platform/foundation/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Base64 of `text` enciphered with the RSA public key in the PEM file `keyPath`: the
// text's bytes followed by zero bytes up to the key's size, one raw RSA operation without
// padding (what the service decrypts), then base64EncodeWithLineBreaks. The same text
// always gives the same result. Fails with the reason for an empty path or text, a text
// longer than the key, a missing or unreadable key, or a failed RSA operation.
foundation::Outcome<std::string> rsaPublicEncryptBase64(const std::string& keyPath, std::string_view text);

// Standard base64 with '=' padding and "\r\n" after every 76 characters (also at the end
// when the last line is full).
std::string base64EncodeWithLineBreaks(std::string_view data);
// Standard base64 without padding and without line breaks.
std::string base64EncodeBytes(std::string_view data);

// NSData(Base64)
namespace Base64 {
// base64EncodeBytes of the data ("ab" -> "YWI").
std::string base64EncodedString(std::string_view data);
}  // namespace Base64
