// Stored token bodies ("name=value&...") read field by field by the Twitter kit.
#include "platform/kits/TwitterLoginClient.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"oauth_token", "oauth_token_secret", "oauth_verifier", "user_id", ""}) {
        const std::string value = kits::TwitterLoginClient::tokenField(body, name);
        // A decoded value is never longer than the body it came from.
        if (value.size() > body.size()) std::abort();
    }
    return 0;
}
