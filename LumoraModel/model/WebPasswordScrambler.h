// The current user's password as handed to the in-app web page: never in clear and never
// the same twice. A three-digit salt from the clock's milliseconds is written as three
// characters and enciphered with a running-key XOR from a fixed start state; the password
// bytes follow, enciphered the same way from the salt number as start state. The result
// is the enciphered salt and password as lower-case hexadecimal (2 x (length + 3) digits).
//
// Running-key XOR, 16-bit state s: each byte b becomes e = b ^ (s >> 8), then
// s = (e + s) * multiplier + addend (mod 2^16).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct WebPasswordScramblerKey {
    uint16_t start = 0;
    uint16_t multiplier = 0;
    uint16_t addend = 0;
};

// The constants agreed with the page's side, from the settings list `lumoraSetting`
// ("webPasswordScrambler": {"start", "multiplier", "addend"}); nullopt when not set.
std::optional<WebPasswordScramblerKey> webPasswordScramblerKey();

// With the clock's salt and the configured constants; nullopt (with a console line) when
// the constants are not configured.
std::optional<std::string> scramblePasswordForWebPage(std::string_view password);
// With a given salt (0-999).
std::string scramblePasswordForWebPage(std::string_view password, const WebPasswordScramblerKey& key, int salt);
