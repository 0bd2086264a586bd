// Answer bodies of the web services as text: a Content-Type value (first line) and the body
// bytes (the rest), decoded by the declared charset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "LumoraModel/services/LMHttpRequest.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    std::optional<std::string> contentType;
    std::string_view body = input;
    if (split != std::string_view::npos) {
        contentType = std::string(input.substr(0, split));
        body = input.substr(split + 1);
    }
    const std::optional<std::string> text = LMHttpRequest::decodeText(contentType, body);
    if (text && !foundation::isValidUtf8(*text)) std::abort();  // a text is always valid UTF-8
    if (contentType) (void)LMHttpRequest::charsetOf(*contentType);
    const std::optional<std::string> plain = LMHttpRequest::decodeText(std::nullopt, body);
    if (plain && *plain != body) std::abort();  // UTF-8 bodies read as they are
    return 0;
}
