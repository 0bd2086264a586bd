// Text conversions and helpers over arbitrary bytes. The first byte picks the encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

using namespace foundation;

// Decodes the bytes after the first one leniently and strictly, then feeds the same bytes and the
// decoded text to the encoder, the UTF-16 helpers, percent escaping and case-insensitive search.
// Each result is checked against another one, so no expected output is needed. The lenient text is
// the reference: strict decoding must succeed exactly when it needed no replacement.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const TextEncoding encodings[] = {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Gbk, TextEncoding::Big5};
    TextEncoding encoding = encodings[data[0] % 4];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    ConversionResult lossy = decodeText(bytes, encoding, ConversionMode::Lossy);
    if (!lossy.ok() || !isValidUtf8(lossy.text)) std::abort();
    ConversionResult strict = decodeText(bytes, encoding);
    if (strict.ok() != (lossy.replacements == 0)) std::abort();
    if (strict.ok() && strict.text != lossy.text) std::abort();
    // A strict failure leaves no partial text and points inside the input, so empty input has to
    // decode successfully.
    if (!strict.ok() && (!strict.text.empty() || strict.errorOffset >= bytes.size())) std::abort();

    // Encoding the raw bytes treats them as UTF-8.
    ConversionResult encoded = encodeText(bytes, encoding, ConversionMode::Lossy);
    if (!encoded.ok()) std::abort();
    // The text is already valid UTF-8, so a character the target encoding lacks is the one
    // accepted reason to fail.
    ConversionResult strictEncoded = encodeText(lossy.text, encoding);
    if (!strictEncoded.ok() && strictEncoded.error != ConversionError::Unmappable) std::abort();

    // UTF-16 helpers agree with each other on the same bytes.
    std::u16string units = toUtf16(bytes);
    if (units.size() != utf16Length(bytes)) std::abort();
    if (fromUtf16(units) != decodeText(bytes, TextEncoding::Utf8, ConversionMode::Lossy).text) std::abort();
    std::size_t half = units.size() / 2;
    std::string head = utf16Substring(lossy.text, 0, half);
    // The head may be shorter than half, since the cut can fall inside a surrogate pair.
    if (!isValidUtf8(head) || utf16Length(head) > half) std::abort();

    if (percentDecodeBytes(percentEscape(bytes, PercentEscapeSet::Component)) != bytes) std::abort();
    if (!lossy.text.empty()) {
        // The start comes from the raw bytes read as UTF-8, so it can lie at the end of the
        // decoded text; an empty needle is skipped.
        std::string needle = utf16Substring(lossy.text, half, 3);
        if (!needle.empty() && !containsCaseInsensitive(lossy.text, foldCase(needle))) std::abort();
    }
    (void)intValue(bytes);
    (void)doubleValue(bytes);
    (void)boolValue(bytes);
    return 0;
}
