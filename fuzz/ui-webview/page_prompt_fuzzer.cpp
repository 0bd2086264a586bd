// A page's prompt(message, text) as the web view's engine reads it. The first byte picks
// the message (the link watcher's channel, window.external's, another text, none) and
// whether the text is there; the rest is the text, which a page of an admitted site can
// shape at will (JSON.stringify follows the page's toJSON). A followed link is the text as
// it is; a call names a method without a fixed value and hands on its arguments as a JSON
// array text; any other prompt asks nothing.
#include "platform/foundation/Json.h"
#include "platform/ui/webview/PageScript.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kLinks = "0f3a9c2e7b5d41e8a6c0d9f2b4e7a1c3";
constexpr const char* kCalls = "5e8b1d4f7a2c9e0b3d6f8a1c4e7b2d5f";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    static const std::vector<ui::ExternalMethod> methods = {
        {"GetUserInfo", std::string("1001,pw")}, {"Ask", std::nullopt}, {"Tell", std::nullopt}};
    const char* const messages[] = {kLinks, kCalls, "5e8b1d4f7a2c9e0b3d6f8a1c4e7b2d5", nullptr};
    const char* message = messages[bytes[0] % 4];
    const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const bool withText = bytes[0] / 4 % 8 != 7;
    if (text.find('\0') != std::string::npos) return 0;  // WebKit hands over C strings
    const ui::PagePrompt prompt =
        ui::readPagePrompt(message, withText ? text.c_str() : nullptr, kLinks, kCalls, methods);

    using Kind = ui::PagePrompt::Kind;
    if (message != kLinks && message != kCalls && prompt.kind != Kind::None) __builtin_trap();
    if (message == kLinks && (prompt.kind != Kind::FollowedLink || prompt.link != (withText ? text : "")))
        __builtin_trap();
    if (prompt.kind != Kind::ExternalCall) return 0;
    if (message != kCalls || (prompt.method != "Ask" && prompt.method != "Tell")) __builtin_trap();
    const auto arguments = foundation::json::parse(prompt.arguments);
    if (!arguments || !arguments->is_array()) __builtin_trap();
    return 0;
}
