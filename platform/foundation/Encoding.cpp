/*
 * Converts text between UTF-8 and the Chinese encodings by running iconv over the input and
 * handling each refusal itself. Both directions share one loop shape: convert as far as possible,
 * classify the stop, then fail in strict mode or write a substitute and resume after the bad part.
 * Converters are cached per thread and reset before reuse. When source and target are both UTF-8,
 * iconv is bypassed and the text is only checked or repaired.
 */
#include "platform/foundation/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace foundation {

namespace {

// The value iconv_open returns on failure, used here also to mark a slot that has not been opened
// yet.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

const char* iconvName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Gb18030: return "GB18030";
    case TextEncoding::Gbk: return "GBK";
    case TextEncoding::Big5: return "BIG5";
    }
    return "UTF-8";
}

// One decoder and one encoder per encoding, per thread; closed when the thread ends.
class ThreadConverters {
public:
    ~ThreadConverters() {
        for (iconv_t cd : converters_)
            if (cd != kNoConverter) iconv_close(cd);
    }

    // A converter in its initial state, or kNoConverter when iconv cannot open it.
    iconv_t get(TextEncoding encoding, bool decoding) {
        // Each encoding owns two neighbouring slots, encoder first: Gbk has the value 2 and so
        // uses slots 4 and 5. A new encoding needs two more slots, each initialised to
        // kNoConverter.
        iconv_t& cd = converters_[static_cast<std::size_t>(encoding) * 2 + (decoding ? 1 : 0)];
        if (cd == kNoConverter) {
            // A failed open leaves the slot at kNoConverter, so the next request tries again.
            cd = decoding ? iconv_open("UTF-8", iconvName(encoding)) : iconv_open(iconvName(encoding), "UTF-8");
        } else {
            // A call without input returns the converter to its initial state, so nothing left by
            // an earlier conversion affects this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        return cd;
    }

private:
    std::array<iconv_t, 8> converters_{kNoConverter, kNoConverter, kNoConverter, kNoConverter,
                                       kNoConverter, kNoConverter, kNoConverter, kNoConverter};
};

thread_local ThreadConverters tlsConverters;

// The text stays empty, so a failed conversion never hands out partial output.
ConversionResult failed(ConversionError error, std::size_t offset) {
    ConversionResult r;
    r.error = error;
    r.errorOffset = offset;
    return r;
}

// Four-byte codes that GB18030-2000 encoders (Python's codec among them) write for
// characters that later tables moved to two-byte codes, and that glibc therefore refuses:
// the vertical forms U+FE10..U+FE19 and the ideographs U+9FB4..U+9FBB.
bool legacyFourByteCode(std::string_view bytes, std::size_t at, char32_t& cp) {
    if (at + 4 > bytes.size()) return false;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    // Four-byte codes alternate a high byte with a byte from 0x30 to 0x39. Checking the ranges
    // first also keeps the unsigned subtractions in the index from wrapping.
    if (b(0) < 0x81 || b(0) > 0x84 || b(1) < 0x30 || b(1) > 0x39 || b(2) < 0x81 || b(2) > 0xFE || b(3) < 0x30 ||
        b(3) > 0x39)
        return false;
    // Numbers the four-byte codes consecutively, because a run can cross a change of the third
    // byte. 84 31 82 36 gives 39076 and 84 31 83 35 gives 39085, which is nine further and so maps
    // to U+FE19.
    auto linear = [](unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
        return (((b0 - 0x81) * 10 + (b1 - 0x30)) * 126 + (b2 - 0x81)) * 10 + (b3 - 0x30);
    };
    struct Run {
        unsigned first;
        char32_t firstCodePoint;
        unsigned count;
    };
    static const Run kRuns[] = {
        {linear(0x84, 0x31, 0x82, 0x36), 0xFE10, 10},
        {linear(0x82, 0x35, 0x90, 0x37), 0x9FB4, 8},
    };
    unsigned index = linear(b(0), b(1), b(2), b(3));
    for (const Run& run : kRuns) {
        if (index >= run.first && index < run.first + run.count) {
            cp = run.firstCodePoint + (index - run.first);
            return true;
        }
    }
    return false;
}

// Runs `cd` over input[from, to) appending to `out`. Stops at the first byte iconv refuses
// and returns its offset with the errno, or returns `to` and 0.
std::size_t runIconv(iconv_t cd, std::string_view input, std::size_t from, std::size_t to,
                     std::string& out, int& error) {
    error = 0;
    // iconv takes a non-const pointer but does not write to the input; it only moves the pointer
    // forward.
    char* in = const_cast<char*>(input.data()) + from;
    std::size_t inLeft = to - from;
    // Room grows only when iconv asks for it, so input with many bad bytes (one call each)
    // stays linear.
    std::size_t room = 64;
    while (true) {
        std::size_t used = out.size();
        out.resize(used + room);
        char* o = out.data() + used;
        std::size_t outLeft = room;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Saved at once, because the resize that follows could change errno.
        int saved = errno;
        // Cuts off the part of the room that iconv did not fill, so the output holds converted
        // bytes only, also after an error.
        out.resize(out.size() - outLeft);
        if (r != static_cast<std::size_t>(-1)) return to;
        // A full output buffer is no failure: the input pointer has advanced and the finished
        // output is kept, so the next round goes on from there with double the room, up to 1 MiB.
        if (saved == E2BIG) {
            room = std::min<std::size_t>(room * 2, 1 << 20);
            continue;
        }
        error = saved;
        // The offset counts from the start of the whole input, not from where this run began, so
        // callers can use it directly as their new position.
        return static_cast<std::size_t>(in - input.data());
    }
}

ConversionResult repairUtf8(std::string_view bytes, ConversionMode mode) {
    ConversionResult r;
    std::size_t bad = findInvalidUtf8(bytes);
    if (bad == std::string_view::npos) {
        r.text.assign(bytes);
        return r;
    }
    if (mode == ConversionMode::Strict) return failed(ConversionError::InvalidInput, bad);
    // In lossy mode the offset is recorded while the error stays None, so ok() is true even for
    // repaired text; callers see the repair in the replacement count.
    r.errorOffset = bad;
    r.text.assign(bytes.substr(0, bad));
    std::size_t i = bad;
    while (i < bytes.size()) {
        std::size_t start = i;
        char32_t cp = decodeUtf8At(bytes, i);
        // Judges the consumed bytes and not the decoded value, so a well-formed U+FFFD already in
        // the input is not counted as a replacement.
        if (findInvalidUtf8(bytes.substr(start, i - start)) != std::string_view::npos) ++r.replacements;
        appendUtf8(r.text, cp);
    }
    return r;
}

}  // namespace

std::string ConversionResult::message() const {
    switch (error) {
    case ConversionError::None: return {};
    case ConversionError::InvalidInput: return "invalid bytes at offset " + std::to_string(errorOffset);
    case ConversionError::Unmappable: return "character at offset " + std::to_string(errorOffset) + " has no code in the target encoding";
    case ConversionError::Truncated: return "input ends inside a character at offset " + std::to_string(errorOffset);
    case ConversionError::Unavailable: return "converter not available";
    }
    return {};
}

const char* encodingName(TextEncoding encoding) { return iconvName(encoding); }

std::optional<TextEncoding> encodingFromName(std::string_view name) {
    std::string lower;
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    for (char c : name) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    if (lower == "utf-8" || lower == "utf8") return TextEncoding::Utf8;
    // These names do not survive a round trip: "gb2312" comes back from encodingName as "GB18030".
    if (lower == "gb18030" || lower == "gb2312" || lower == "gb_2312-80" || lower == "euc-cn")
        return TextEncoding::Gb18030;
    if (lower == "gbk" || lower == "cp936" || lower == "x-gbk" || lower == "windows-936") return TextEncoding::Gbk;
    if (lower == "big5" || lower == "big-5" || lower == "cp950" || lower == "x-big5") return TextEncoding::Big5;
    return std::nullopt;
}

ConversionResult decodeText(std::string_view bytes, TextEncoding from, ConversionMode mode) {
    if (from == TextEncoding::Utf8) return repairUtf8(bytes, mode);
    iconv_t cd = tlsConverters.get(from, true);
    if (cd == kNoConverter) return failed(ConversionError::Unavailable, 0);

    ConversionResult r;
    // Two-byte characters mostly become three bytes in UTF-8, hence the factor of one and a half.
    // It is only a hint; the string still grows as needed.
    r.text.reserve(bytes.size() * 3 / 2 + 16);
    bool firstProblem = true;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        int error;
        pos = runIconv(cd, bytes, pos, bytes.size(), r.text, error);
        if (error == 0) break;
        char32_t cp;
        // Codes accepted here count as regular characters: no replacement is recorded, and strict
        // mode goes on as well.
        if (error == EILSEQ && from == TextEncoding::Gb18030 && legacyFourByteCode(bytes, pos, cp)) {
            appendUtf8(r.text, cp);
            pos += 4;
            continue;
        }
        // iconv reports EINVAL for a sequence cut off by the end of the input, and EILSEQ for one
        // that is invalid.
        ConversionError kind = error == EINVAL ? ConversionError::Truncated : ConversionError::InvalidInput;
        if (mode == ConversionMode::Strict) return failed(kind, pos);
        if (firstProblem) r.errorOffset = pos;
        firstProblem = false;
        ++r.replacements;
        appendUtf8(r.text, 0xFFFD);
        // The cut-off tail gets a single U+FFFD, however many bytes it has.
        if (kind == ConversionError::Truncated) break;
        // Skips one byte only, so a valid character right after a bad lead byte is still read. The
        // reset then gives the next run a clean start.
        ++pos;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return r;
}

ConversionResult encodeText(std::string_view utf8, TextEncoding to, ConversionMode mode) {
    if (to == TextEncoding::Utf8) return repairUtf8(utf8, mode);
    iconv_t cd = tlsConverters.get(to, false);
    if (cd == kNoConverter) return failed(ConversionError::Unavailable, 0);

    ConversionResult r;
    r.text.reserve(utf8.size() + 16);
    bool firstProblem = true;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // iconv sees only well-formed stretches, so a refusal there means "unmappable".
        std::size_t bad = findInvalidUtf8(utf8.substr(pos));
        // The stretch ends at the next ill-formed byte, or at the end of the input. It is empty
        // when the bad byte is at the current position, and iconv is then not called.
        std::size_t end = bad == std::string_view::npos ? utf8.size() : pos + bad;
        int error = 0;
        if (end > pos) pos = runIconv(cd, utf8, pos, end, r.text, error);
        if (error == 0 && pos == utf8.size()) break;
        // No error from iconv at this point means that the run stopped in front of ill-formed
        // UTF-8. For "ab", a stray 0xFF and "c", the first run converts "ab", the stray byte
        // becomes "?", and the next run adds "c".
        ConversionError kind = error == 0 ? ConversionError::InvalidInput
                               : error == EILSEQ ? ConversionError::Unmappable
                                                 : ConversionError::Truncated;
        if (mode == ConversionMode::Strict) return failed(kind, pos);
        if (firstProblem) r.errorOffset = pos;
        firstProblem = false;
        ++r.replacements;
        r.text.push_back('?');
        decodeUtf8At(utf8, pos);  // skips the character or the ill-formed part
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return r;
}

std::optional<std::string> percentEscapeGb18030(std::string_view utf8, PercentEscapeSet set) {
    // Strict mode applies by default, so nullopt also covers a character without a GB18030 code
    // and a converter that cannot be opened.
    ConversionResult gb = encodeText(utf8, TextEncoding::Gb18030);
    if (!gb.ok()) return std::nullopt;
    return percentEscape(gb.text, set);
}

}  // namespace foundation
