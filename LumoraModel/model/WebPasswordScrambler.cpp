/*
 * Turns a password into hexadecimal text with three 16-bit constants read from the settings and a
 * salt taken from the clock. The one-argument function fetches the constants and the salt, then
 * calls the three-argument one, which enciphers the salt and the password in two separate runs
 * into one string. Given the same salt and constants, the result is the same.
 */
#include "LumoraModel/model/WebPasswordScrambler.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <sys/time.h>

namespace {

// Digits are appended to `hex`, so successive calls build one string; `state` is a copy and does
// not carry over between calls.
void encipher(std::string_view bytes, uint16_t state, const WebPasswordScramblerKey& key, std::string& hex) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char c : bytes) {
        // For state 0x1234 and the byte 0x61, e is 0x61 ^ 0x12 = 0x73, written as "73".
        const auto e = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ (state >> 8));
        // The sum is unsigned 32-bit and may wrap; the low 16 bits kept by the cast are still
        // right.
        state = static_cast<uint16_t>((uint32_t{e} + state) * key.multiplier + key.addend);
        hex.push_back(kDigits[e >> 4]);
        hex.push_back(kDigits[e & 0x0F]);
    }
}

std::optional<uint16_t> constant(const foundation::Json& object, const char* name) {
    const foundation::Json* value = foundation::json::member(object, name);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    const long long number = value->get<long long>();
    if (number < 0 || number > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(number);
}

}  // namespace

std::optional<WebPasswordScramblerKey> webPasswordScramblerKey() {
    const foundation::Json settings = LMBundleFiles::lumoraSetting();
    const foundation::Json* scrambler = foundation::json::member(settings, "webPasswordScrambler");
    if (scrambler == nullptr) return std::nullopt;
    auto start = constant(*scrambler, "start"), multiplier = constant(*scrambler, "multiplier"),
         addend = constant(*scrambler, "addend");
    if (!start || !multiplier || !addend) return std::nullopt;
    return WebPasswordScramblerKey{*start, *multiplier, *addend};
}

std::string scramblePasswordForWebPage(std::string_view password, const WebPasswordScramblerKey& key, int salt) {
    // Brings any int into 0-999, negative ones too: -1 becomes 999 and 1234 becomes 234. This
    // keeps the text below at three digits plus the NUL.
    salt = ((salt % 1000) + 1000) % 1000;
    char saltText[4];
    std::snprintf(saltText, sizeof saltText, "%03d", salt);
    std::string hex;
    hex.reserve(2 * (password.size() + 3));
    encipher(std::string_view(saltText, 3), key.start, key, hex);
    encipher(password, static_cast<uint16_t>(salt), key, hex);
    return hex;
}

std::optional<std::string> scramblePasswordForWebPage(std::string_view password) {
    const std::optional<WebPasswordScramblerKey> key = webPasswordScramblerKey();
    if (!key) {
        LUMORA_LOG("web password scrambler constants are missing from the settings list");
        return std::nullopt;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    return scramblePasswordForWebPage(password, *key, static_cast<int>(now.tv_usec / 1000) % 1000);
}
