// One Set-Cookie field of any bytes, read and matched against two addresses.
#include "platform/foundation/SetCookie.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const foundation::Url named = *foundation::Url::parse("http://pass.example.com/passport/vcode.php");
    static const foundation::Url numbered = *foundation::Url::parse("https://127.0.0.1:8443/passport/");
    const std::string field(reinterpret_cast<const char*>(data), size);
    if (const std::optional<foundation::SetCookie> cookie = foundation::SetCookie::parse(field)) {
        // What is read goes back into a request header: no line breaks or empty names.
        if (cookie->name.empty()) std::abort();
        for (char c : cookie->name + cookie->value)
            if (c == '\r' || c == '\n' || c == '\0') std::abort();
        cookie->appliesTo(named);
        cookie->appliesTo(numbered);
    }
    foundation::cookieSetFor({{"Set-Cookie", field}, {"set-cookie", field}}, named);
    return 0;
}
