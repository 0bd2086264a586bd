#pragma once

// Conversions between UTF-8 and the Chinese byte encodings, through glibc's iconv.
//
// Each thread keeps its own converters (thread_local), so conversions on different threads
// never wait for each other.
//
// GB18030 mapping: glibc's table. For the few code points where GB18030 tables differ, it
// follows GB18030-2005 and the 2022 two-byte assignments:
//   U+1E3F <-> A8BC and U+E7C7 <-> 8135F437 (2005; the 2000 table swapped them),
//   U+FE10..U+FE19 <-> A6D9..A6DF, A6EC, A6ED, A6F3 (vertical forms; 2000: four-byte codes),
//   U+9FB4..U+9FBB and U+20087, U+20089, U+200CC, U+215D7, U+2298F, U+241FE <-> FE59, FE61,
//   FE66, FE67, FE6D, FE7E, FE90, FEA0, FE51, FE52, FE53, FE6C, FE76, FE91,
//   and the 24 private-use code points those codes had under the 2000 table (U+E78D..U+E796
//   and 14 between U+E816 and U+E864) cannot be encoded. U+E5E5 <-> A3A0 in both tables.
// Encoders built on the 2000 table (Python's gb18030 codec among them) write U+FE10..U+FE19
// as 84318236..84318335 and U+9FB4..U+9FBB as 82359037..82359134, which glibc rejects; the
// decoder here accepts those codes as well, so such text still reads. (Their 8135F437 for
// U+1E3F reads as U+E7C7, as the 2005 table says.)
//
// GBK is glibc's GBK (code page 936: 0x80 is U+20AC). Big5 is glibc's BIG5, which encodes
// like code page 950 (U+20AC <-> A3E1; the seven ETEN ideographs F9D6..F9DC included; no
// ETEN kana/Cyrillic rows, no user-defined area).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Text.h"

namespace foundation {

enum class TextEncoding { Utf8, Gb18030, Gbk, Big5 };

enum class ConversionMode {
    Strict,  // the first bad byte or unmappable character fails the whole conversion
    Lossy,   // decoding puts U+FFFD for each bad byte, encoding '?' for each unmappable character
};

enum class ConversionError {
    None,
    InvalidInput,  // input bytes that are not valid in the source encoding
    Unmappable,    // a valid character that the target encoding cannot represent
    Truncated,     // the input ends inside a multi-byte sequence
    Unavailable,   // the converter could not be opened
};

struct ConversionResult {
    std::string text;  // empty when a strict conversion failed
    ConversionError error = ConversionError::None;
    std::size_t errorOffset = 0;   // byte offset in the input of the (first) bad sequence
    std::size_t replacements = 0;  // lossy: how many sequences were replaced

    bool ok() const { return error == ConversionError::None; }
    std::string message() const;
};

const char* encodingName(TextEncoding encoding);
// Charset names as they appear in HTTP headers and XML declarations (case-insensitive):
// "utf-8"/"utf8", "gb18030", "gbk"/"cp936"/"x-gbk", "gb2312" (read as GB18030, its
// superset), "big5"/"big-5"/"cp950". Anything else gives nullopt.
std::optional<TextEncoding> encodingFromName(std::string_view name);

// Bytes in `from` to UTF-8. With Utf8 it checks (Strict) or repairs (Lossy) the bytes.
ConversionResult decodeText(std::string_view bytes, TextEncoding from,
                            ConversionMode mode = ConversionMode::Strict);
// UTF-8 to bytes in `to`. Ill-formed UTF-8 is InvalidInput (Strict) or '?' (Lossy).
ConversionResult encodeText(std::string_view utf8, TextEncoding to,
                            ConversionMode mode = ConversionMode::Strict);

// The GB18030 bytes of `utf8`, percent-escaped byte by byte (see Text.h for the sets);
// nullopt when `utf8` is not valid UTF-8.
std::optional<std::string> percentEscapeGb18030(std::string_view utf8,
                                                PercentEscapeSet set = PercentEscapeSet::UrlText);

}  // namespace foundation
