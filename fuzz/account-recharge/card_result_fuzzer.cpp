// The card plug-in's result documents: any bytes are read without harm, and a description
// the plug-in writes itself is read back as it was written.
#include "account/purse/LMEpayChargeViewController.h"
#include "platform/foundation/Text.h"
#include "platform/kits/CardPayment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)LMEpayChargeViewController::resultDescription(text);

    // Characters XML carries as they are: valid UTF-8 without control characters other
    // than tab and line feed, and without U+FFFE and U+FFFF.
    if (!foundation::isValidUtf8(text)) return 0;
    if (text.find("\xEF\xBF\xBE") != std::string::npos || text.find("\xEF\xBF\xBF") != std::string::npos) return 0;
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return 0;
    const auto read = LMEpayChargeViewController::resultDescription(kits::CardPayment::resultDocument("0000", text));
    if (!read || *read != text) std::abort();
    return 0;
}
