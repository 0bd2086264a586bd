// Page values written as JavaScript string literals: printable ASCII on one line, no "</",
// and JavaScriptCore reads each back as the text (ill-formed UTF-8 as U+FFFD).
#include "platform/foundation/Text.h"
#include "platform/ui/webview/PageScript.h"

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static JSCContext* const context = jsc_context_new();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string literal = ui::javaScriptStringLiteral(text);
    for (char c : literal) {
        if (c < 0x20 || c >= 0x7F) std::abort();
    }
    if (literal.find("</") != std::string::npos) std::abort();
    JSCValue* value = jsc_context_evaluate(context, literal.data(), static_cast<gssize>(literal.size()));
    if (jsc_context_get_exception(context) != nullptr || !jsc_value_is_string(value)) std::abort();
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize length = 0;
    const auto* read = static_cast<const char*>(g_bytes_get_data(bytes, &length));
    const std::string expected = foundation::fromUtf16(foundation::toUtf16(text));
    if (std::string(read ? read : "", length) != expected) std::abort();
    g_bytes_unref(bytes);
    g_object_unref(value);
    return 0;
}
