// The markup split: every image's location is a U+0002 of the text, locations rise, and
// the text never grows by more than one place holder per image; the corpus holds a megabyte.
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string markup(reinterpret_cast<const char*>(data), size);
    const LMViewUitily::Markup split = LMViewUitily::attrStringFromMarkup(markup);
    const std::u16string units = foundation::toUtf16(split.stirng);  // once: a megabyte holds many images
    int previous = -1;
    for (const auto& image : split.imageArray) {
        if (image.location <= previous) std::abort();
        if (static_cast<size_t>(image.location) >= units.size() || units[image.location] != 0x0002) std::abort();
        previous = image.location;
    }
    // Broken UTF-8 reads as U+FFFD first; then the text only loses tags and gains place holders.
    const std::string valid = foundation::fromUtf16(foundation::toUtf16(markup));
    if (split.stirng.size() > valid.size() + split.imageArray.size()) std::abort();
    return 0;
}
