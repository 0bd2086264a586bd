// The order document of the payment service as the card plug-in's screen reads it (its
// number and amount): any bytes are read without harm and give UTF-8 texts, and an order
// the service writes (the texts XML-escaped, as its pages do) reads back as written.
#include "account/purse/LMCardPaymentScreen.h"
#include "platform/foundation/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

// Text XML carries as it is: valid UTF-8 without control characters other than tab and
// line feed, and without U+FFFE and U+FFFF (a carriage return would read as a line feed).
bool carriedAsIs(const std::string& text) {
    if (!foundation::isValidUtf8(text)) return false;
    if (text.find("\xEF\xBF\xBE") != std::string::npos || text.find("\xEF\xBF\xBF") != std::string::npos) return false;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    if (const auto summary = LMCardPaymentScreen::orderSummary(text)) {
        if (!foundation::isValidUtf8(summary->number) || !foundation::isValidUtf8(summary->money)) __builtin_trap();
    }

    // The service's order with the input as the amount (and, reversed, as the number).
    if (!carriedAsIs(text)) return 0;
    const std::string reversed(text.rbegin(), text.rend());
    const std::string number = carriedAsIs(reversed) ? reversed : std::string("0123456789abcdef");
    const std::string order = "<order><id>" + escaped(number) + "</id><user>10086</user><money>" + escaped(text) +
                              "</money><time>2024-01-01 10:00:00</time></order>";
    const auto summary = LMCardPaymentScreen::orderSummary(order);
    if (!summary || summary->number != number || summary->money != text) __builtin_trap();
    return 0;
}
