/*
 * Decides whether bytes form a structurally complete PNG, JPEG or GIF and reports the format and
 * size. imageInfo picks a walker by the leading bytes; the walker moves a ByteReader through the
 * file, notes the dimensions and whether picture data occurred, and passes the dimensions to
 * sized, which applies the limits. A failed read or an unexpected structure ends the walk with
 * nullopt.
 */
#include "LumoraModel/model/LMImageData.h"

#include <cstddef>

namespace {

// Bounds-checked reads over the image bytes; a read past the end fails.
class ByteReader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader.
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    bool atEnd() const { return position_ == bytes_.size(); }

    bool skip(std::size_t count) {
        // Compares the count with what is left instead of adding it to the position, so a huge
        // count cannot overflow. A refused skip leaves the position unchanged.
        if (count > remaining()) return false;
        position_ += count;
        return true;
    }
    bool u8(uint8_t& out) {
        if (remaining() < 1) return false;
        out = static_cast<uint8_t>(bytes_[position_++]);
        return true;
    }
    bool u16be(uint16_t& out) {
        uint8_t a = 0, b = 0;
        // Checked before reading, so a failed call consumes nothing and the two u8 calls below
        // cannot fail.
        if (remaining() < 2) return false;
        u8(a), u8(b);
        // The first byte is the high one: 0x01 0x2C gives 300.
        out = static_cast<uint16_t>((a << 8) | b);
        return true;
    }
    bool u16le(uint16_t& out) {
        uint8_t a = 0, b = 0;
        if (remaining() < 2) return false;
        u8(a), u8(b);
        // The first byte is the low one: 0x2C 0x01 gives 300.
        out = static_cast<uint16_t>((b << 8) | a);
        return true;
    }
    bool u32be(uint32_t& out) {
        uint16_t high = 0, low = 0;
        if (remaining() < 4) return false;
        u16be(high), u16be(low);
        out = (static_cast<uint32_t>(high) << 16) | low;
        return true;
    }
    bool peek(uint8_t& out) const {
        if (remaining() < 1) return false;
        out = static_cast<uint8_t>(bytes_[position_]);
        return true;
    }
    void seek(std::size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }
    bool matches(std::string_view expected) {
        // substr yields a shorter view near the end of the data, so an expected text that no
        // longer fits compares unequal.
        if (bytes_.substr(position_, expected.size()) != expected) return false;
        position_ += expected.size();
        return true;
    }

private:
    std::string_view bytes_;
    // Never exceeds bytes_.size(); otherwise the subtraction in remaining() would wrap.
    std::size_t position_ = 0;
};

std::optional<LMImageInfo> sized(LMImageInfo::Format format, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    if (width > LMImageData::kMaxSide || height > LMImageData::kMaxSide) return std::nullopt;
    // Both sides can pass while the area fails: 16384 by 4096 is exactly the limit of 67108864
    // pixels, 16384 by 16384 is refused.
    if (static_cast<uint64_t>(width) * height > LMImageData::kMaxPixels) return std::nullopt;
    return LMImageInfo{format, width, height};
}

// PNG: signature, then chunks {uint32 length, 4-byte type, data, uint32 CRC}; IHDR first
// (13 bytes: width, height, ...), at least one IDAT, IEND last.
std::optional<LMImageInfo> png(std::string_view bytes) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    constexpr uint32_t kMaxChunk = 0x7fffffff;
    ByteReader reader(bytes);
    if (!reader.matches(kSignature)) return std::nullopt;
    uint32_t width = 0, height = 0;
    bool first = true, sawData = false;
    for (;;) {
        uint32_t length = 0;
        // The last condition guarantees the four type bytes taken below without a further check.
        if (!reader.u32be(length) || length > kMaxChunk || reader.remaining() < 4) return std::nullopt;
        const std::string_view type = bytes.substr(reader.position(), 4);
        reader.skip(4);
        if (first) {
            if (type != "IHDR" || length != 13 || !reader.u32be(width) || !reader.u32be(height)) return std::nullopt;
            // Eight of the 13 header bytes were read as width and height, so 9 are skipped: the
            // other 5 and the 4-byte CRC.
            if (!reader.skip(length - 8 + 4)) return std::nullopt;
            first = false;
            continue;
        }
        if (!reader.skip(static_cast<std::size_t>(length)) || !reader.skip(4)) return std::nullopt;
        if (type == "IDAT") sawData = true;
        if (type == "IEND") break;
    }
    if (!sawData || width > kMaxChunk || height > kMaxChunk) return std::nullopt;
    return sized(LMImageInfo::Format::Png, width, height);
}

// JPEG: SOI, marker segments {0xFF, marker, uint16 length including itself, data}; a frame
// header (SOFn) gives height and width; each scan (SOS) is followed by entropy-coded data
// up to the next marker that is neither a stuffed 0xFF00 nor a restart; EOI ends.
std::optional<LMImageInfo> jpeg(std::string_view bytes) {
    ByteReader reader(bytes);
    if (!reader.matches("\xFF\xD8")) return std::nullopt;
    uint32_t width = 0, height = 0;
    bool sawFrame = false, sawScan = false;
    for (;;) {
        uint8_t byte = 0;
        // Each round must start on the 0xFF of a marker; the skip and the seek further down leave
        // the reader there.
        if (!reader.u8(byte) || byte != 0xFF) return std::nullopt;
        uint8_t marker = 0xFF;
        while (marker == 0xFF) {  // fill bytes
            if (!reader.u8(marker)) return std::nullopt;
        }
        if (marker == 0xD9) break;                                  // EOI
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0x00) return std::nullopt;
        uint16_t length = 0;
        // The length counts its own two bytes, so 2 is an empty segment and 17 means 15 bytes
        // follow. A smaller value would put segmentEnd before the current position.
        if (!reader.u16be(length) || length < 2 || reader.remaining() < length - 2u) return std::nullopt;
        const std::size_t segmentEnd = reader.position() + length - 2;
        // 0xC4, 0xC8 and 0xCC lie within the SOF range but are no frame headers: Huffman tables, a
        // reserved marker and arithmetic-coding conditioning.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            uint8_t precision = 0;
            uint16_t h = 0, w = 0;
            // Eight bytes cover the length, precision, height, width and component count, so these
            // reads stay inside the segment. Height is stored before width.
            if (length < 8 || !reader.u8(precision) || !reader.u16be(h) || !reader.u16be(w)) return std::nullopt;
            if (sawFrame) return std::nullopt;  // one frame per file
            sawFrame = true;
            height = h, width = w;
        }
        // The frame branch has already consumed five bytes and other segments none; measuring from
        // the current position serves both.
        reader.skip(segmentEnd - reader.position());
        if (marker != 0xDA) continue;
        if (!sawFrame) return std::nullopt;
        sawScan = true;
        // Entropy-coded data: stop before a real marker.
        for (;;) {
            uint8_t current = 0;
            if (!reader.u8(current)) return std::nullopt;
            if (current != 0xFF) continue;
            uint8_t next = 0;
            if (!reader.peek(next)) return std::nullopt;
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {  // stuffed byte, restart
                reader.skip(1);
                continue;
            }
            if (next == 0xFF) continue;  // fill byte: the next 0xFF is looked at again
            // Steps back onto the 0xFF just read, because the outer loop reads the marker from its
            // first byte.
            reader.seek(reader.position() - 1);
            break;
        }
    }
    if (!sawScan) return std::nullopt;
    return sized(LMImageInfo::Format::Jpeg, width, height);
}

// GIF: header, logical screen descriptor (width, height, flags, background, aspect) and
// its colour table, then blocks: image descriptors with their colour table and LZW data,
// extensions, and the trailer 0x3B. Data come in sub-blocks {size, bytes} ending with 0.
std::optional<LMImageInfo> gif(std::string_view bytes) {
    ByteReader reader(bytes);
    // A failed match does not move the reader, so the second signature is also compared from the
    // start.
    if (!reader.matches("GIF87a") && !reader.matches("GIF89a")) return std::nullopt;
    uint16_t width = 0, height = 0;
    uint8_t flags = 0;
    if (!reader.u16le(width) || !reader.u16le(height) || !reader.u8(flags) || !reader.skip(2)) return std::nullopt;
    auto colourTable = [&reader](uint8_t packed) {
        // Bit 7 announces a table, and the low three bits give its size as a power of two, with
        // three bytes per colour. Flags 0x80 skip 3 * 2 = 6 bytes, 0x87 skip 3 * 256 = 768.
        return (packed & 0x80) == 0 || reader.skip(3u * (2u << (packed & 0x07)));
    };
    auto subBlocks = [&reader] {
        for (;;) {
            uint8_t size = 0;
            if (!reader.u8(size)) return false;
            if (size == 0) return true;
            if (!reader.skip(size)) return false;
        }
    };
    if (!colourTable(flags)) return std::nullopt;
    bool sawImage = false;
    for (;;) {
        uint8_t introducer = 0;
        if (!reader.u8(introducer)) return std::nullopt;
        if (introducer == 0x3B) break;
        if (introducer == 0x21) {
            // The skipped byte is the extension's label; what follows is walked as sub-blocks,
            // whatever the extension is.
            if (!reader.skip(1) || !subBlocks()) return std::nullopt;
            continue;
        }
        if (introducer != 0x2C) return std::nullopt;
        uint8_t imageFlags = 0;
        // The eight bytes are this image's position and size. They are passed over because the
        // reported size is that of the logical screen.
        if (!reader.skip(8) || !reader.u8(imageFlags) || !colourTable(imageFlags)) return std::nullopt;
        uint8_t codeSize = 0;
        if (!reader.u8(codeSize) || codeSize < 2 || codeSize > 11 || !subBlocks()) return std::nullopt;
        sawImage = true;
    }
    if (!sawImage) return std::nullopt;
    return sized(LMImageInfo::Format::Gif, width, height);
}

}  // namespace

namespace LMImageData {

std::optional<LMImageInfo> imageInfo(std::string_view bytes) {
    // This only chooses the walker; png compares the full eight-byte signature itself.
    if (bytes.size() >= 8 && bytes.substr(0, 4) == "\x89PNG") return png(bytes);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xD8") return jpeg(bytes);
    if (bytes.size() >= 6 && bytes.substr(0, 3) == "GIF") return gif(bytes);
    return std::nullopt;
}

}  // namespace LMImageData
