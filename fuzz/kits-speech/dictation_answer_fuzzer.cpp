// Answer bodies of the dictation service.
#include "platform/kits/SpeechInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto answer = kits::Dictation::parseAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!answer) return 0;
    if (answer->results.size() > kits::Dictation::kMaxResults) std::abort();
    for (const auto& result : answer->results)
        if (!result.is_object() || result.size() > kits::Dictation::kMaxPieces) std::abort();
    if (answer->error.code != 0 && !answer->results.empty()) std::abort();
    // The text a search bar or field appends: the first dictionary's pieces, joined.
    const std::string text = kits::Dictation::firstResultText(answer->results);
    if (answer->results.empty() && !text.empty()) std::abort();
    return 0;
}
