// Bounds-checked readers and writers for the engine's wire formats: little-endian for
// the RTP header fields and the media server's control payloads, big-endian for RTCP.
// A read past the end fails and leaves the reader failed; nothing is read out of range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Encodes and decodes integers one byte at a time, so the result does not depend on the machine's
// byte order or alignment. Typed reads share one template and typed writes another, and BigEndian
// only changes the shift given to each byte. The first failure sticks: later reads or writes are
// refused too, so a caller can run a chain of calls and check ok() once at the end. The reader
// borrows its input, which must outlive it, while the writer owns its buffer.
template <bool BigEndian>
class AvsByteReader {
public:
    // Null data counts as an empty buffer whatever size says, so a read of one byte or more fails
    // before the pointer is used.
    AvsByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    bool ok() const { return ok_; }
    size_t offset() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* cursor() const { return data_ + pos_; }

    bool skip(size_t n)
    {
        // Compares n with what is left instead of adding it to pos_, which could wrap for a huge
        // n. With size 4 and pos_ 3, n = 2 exceeds the 1 left, so pos_ stays 3.
        if (!ok_ || n > remaining())
            return ok_ = false;
        pos_ += n;
        return true;
    }
    bool bytes(void* out, size_t n)
    {
        if (!ok_ || n > remaining())
            return ok_ = false;
        // memcpy must not be given a null pointer even for 0 bytes, and data_ may be null here.
        if (n)
            std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool u8(uint8_t& v) { return uint<uint8_t>(v); }
    bool u16(uint16_t& v) { return uint<uint16_t>(v); }
    bool u32(uint32_t& v) { return uint<uint32_t>(v); }
    bool u64(uint64_t& v) { return uint<uint64_t>(v); }
    bool i16(int16_t& v) { return sint<int16_t, uint16_t>(v); }
    bool i32(int32_t& v) { return sint<int32_t, uint32_t>(v); }
    bool i64(int64_t& v) { return sint<int64_t, uint64_t>(v); }

private:
    template <typename U>
    bool uint(U& v)
    {
        if (!ok_ || sizeof(U) > remaining())
            return ok_ = false;
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i) {
            // For a 16-bit value the bytes 0x12 0x34 get shifts 8 and 0 in big-endian, giving
            // 0x1234, and 0 and 8 in little-endian, giving 0x3412.
            const size_t shift = BigEndian ? (sizeof(U) - 1 - i) * 8 : i * 8;
            r = static_cast<U>(r | (static_cast<U>(data_[pos_ + i]) << shift));
        }
        pos_ += sizeof(U);
        // Assigned only after a complete read, so v keeps the caller's value on failure.
        v = r;
        return true;
    }
    template <typename S, typename U>
    bool sint(S& v)
    {
        U u = 0;
        if (!uint<U>(u))
            return false;
        // Keeps the bit pattern: 0xFFFF read through i16 becomes -1.
        v = static_cast<S>(u);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Writes into a buffer that refuses to grow past a stated limit.
template <bool BigEndian>
class AvsByteWriter {
public:
    explicit AvsByteWriter(size_t limit = 2048) : limit_(limit) { buf_.reserve(limit < 256 ? limit : 256); }

    bool ok() const { return ok_; }
    const std::vector<uint8_t>& data() const { return buf_; }
    size_t size() const { return buf_.size(); }

    bool bytes(const void* p, size_t n)
    {
        // Appends check the limit first, so the buffer never outgrows limit_ and this subtraction
        // cannot wrap. A block that does not fit is refused whole.
        if (!ok_ || n > limit_ - buf_.size())
            return ok_ = false;
        const auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
        return true;
    }
    bool zeros(size_t n)
    {
        if (!ok_ || n > limit_ - buf_.size())
            return ok_ = false;
        buf_.insert(buf_.end(), n, 0);
        return true;
    }
    bool u8(uint8_t v) { return uint(v); }
    bool u16(uint16_t v) { return uint(v); }
    bool u32(uint32_t v) { return uint(v); }
    bool u64(uint64_t v) { return uint(v); }
    bool i32(int32_t v) { return uint(static_cast<uint32_t>(v)); }
    bool i64(int64_t v) { return uint(static_cast<uint64_t>(v)); }
    // Overwrites a 16-bit field written earlier.
    bool patch16(size_t at, uint16_t v)
    {
        if (!ok_ || at + 2 > buf_.size())
            return ok_ = false;
        buf_[at + (BigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
        buf_[at + (BigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
        return true;
    }

private:
    template <typename U>
    bool uint(U v)
    {
        if (!ok_ || sizeof(U) > limit_ - buf_.size())
            return ok_ = false;
        for (size_t i = 0; i < sizeof(U); ++i) {
            const size_t shift = BigEndian ? (sizeof(U) - 1 - i) * 8 : i * 8;
            buf_.push_back(static_cast<uint8_t>(v >> shift));
        }
        return true;
    }

    std::vector<uint8_t> buf_;
    size_t limit_;
    bool ok_ = true;
};

using AvsLeReader = AvsByteReader<false>;
using AvsBeReader = AvsByteReader<true>;
using AvsLeWriter = AvsByteWriter<false>;
using AvsBeWriter = AvsByteWriter<true>;

// Copies text into a fixed field of `size` bytes, bounded and always terminated.
inline void AvsCopyText(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return;
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n])
            ++n;
    if (n)
        std::memcpy(dst, src, n);
    // Clears the whole tail and not just one terminator, so no old bytes stay in the field. With
    // size 16 at most 15 characters are copied; a null src gives all zeros.
    std::memset(dst + n, 0, size - n);
}
