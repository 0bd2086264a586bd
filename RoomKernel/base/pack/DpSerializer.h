// The second field encoding of the chat room: texts and arrays with uint32 byte-count
// prefixes, and an extension block of tagged values at the end of a message that readers
// skip.
//
// Dp::Reader keeps an ok flag: a field whose bytes are not there makes it false, after
// which every read does nothing; a record read this way is delivered only when ok.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Dp {

// A view of a uint32-counted byte run inside the body (not owned). Elements are read with
// At(), which copies, so the run needs no alignment.
template <class T>
struct Buffer {
    const uint8_t* bytes = nullptr;
    uint32_t byteCount = 0;
    uint32_t Count() const { return byteCount / uint32_t(sizeof(T)); }
    T At(uint32_t index) const {
        T value;
        std::memcpy(&value, bytes + size_t(index) * sizeof(T), sizeof(T));
        return value;
    }
};

// A text that keeps its first N bytes (and a terminator); assignment from a zero-terminated
// text keeps its first N bytes too.
template <uint32_t N>
struct String {
    char text[N + 1] = {};
    uint32_t length = 0;
    String() = default;
    String(const char* source) { *this = source; }
    String& operator=(const char* source) {
        length = 0;
        if (source) {
            while (length < N && source[length] != '\0') {
                text[length] = source[length];
                ++length;
            }
        }
        text[length] = '\0';
        return *this;
    }
    const char* c_str() const { return text; }
};

// An array that keeps its first N elements.
template <class T, uint32_t N>
struct Array {
    T items[N] = {};
    uint32_t count = 0;
};

#pragma pack(push, 1)
struct USER_PROFESSION_INFO {
    uint8_t professionType;
    uint8_t professionLevel;
    uint8_t reserved[2];
    int32_t growthValue;
};
#pragma pack(pop)
static_assert(sizeof(USER_PROFESSION_INFO) == 8, "wire size");

class Reader {
public:
    Reader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_position; }
    size_t remaining() const { return m_size - m_position; }
    void fail() { m_ok = false; }

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    Reader& operator>>(T& value) {
        if (!m_ok)
            return *this;
        if (remaining() < sizeof(T)) {
            m_ok = false;
            return *this;
        }
        using U = std::make_unsigned_t<T>;
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= uint64_t(m_data[m_position + i]) << (8 * i);
        value = T(U(bits));
        m_position += sizeof(T);
        return *this;
    }

    template <class T>
    Reader& operator>>(Buffer<T>& buffer) {
        if (!m_ok)
            return *this;
        const size_t start = m_position;
        uint32_t count = 0;
        *this >> count;
        if (!m_ok || remaining() < count) {
            m_ok = false;
            m_position = start;
            return *this;
        }
        buffer.bytes = m_data + m_position;
        buffer.byteCount = count;
        m_position += count;
        return *this;
    }

    template <uint32_t N>
    Reader& operator>>(String<N>& value) {
        Buffer<char> buffer;
        *this >> buffer;
        if (!m_ok)
            return *this;
        value.length = buffer.byteCount < N ? buffer.byteCount : N;
        if (value.length)
            std::memcpy(value.text, buffer.bytes, value.length);
        value.text[value.length] = '\0';
        return *this;
    }

    template <class T, uint32_t N>
    Reader& operator>>(Array<T, N>& value) {
        Buffer<T> buffer;
        *this >> buffer;
        if (!m_ok)
            return *this;
        value.count = buffer.Count() < N ? buffer.Count() : N;
        for (uint32_t i = 0; i < value.count; ++i)
            value.items[i] = buffer.At(i);
        return *this;
    }

    // Skips an extension block: uint32 byte count B, then tagged values until B bytes
    // are passed. A value running past the body fails the reader.
    Reader& SkipExtension();
    // Skips one tagged value of the given kind (the tag's low three bits).
    Reader& SkipValue(uint8_t kind);
    Reader& Skip(size_t bytes) {
        if (m_ok && remaining() >= bytes)
            m_position += bytes;
        else
            m_ok = false;
        return *this;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_ok = true;
};

class Writer {
public:
    static constexpr size_t kInlineSize = 8192;

    void put(const void* bytes, size_t length);
    void skip(size_t length);

    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    Writer& operator<<(T value) {
        using U = std::make_unsigned_t<T>;
        uint8_t bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = uint8_t(uint64_t(U(value)) >> (8 * i));
        put(bytes, sizeof(T));
        return *this;
    }

    template <uint32_t N>
    Writer& operator<<(const String<N>& value) {
        *this << value.length;
        put(value.text, value.length);
        return *this;
    }

    // Ends a message with an empty extension block.
    void EndMessage() { *this << uint32_t(0); }

    const uint8_t* data() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    size_t size() const { return m_heap.empty() ? m_used : m_heap.size(); }
    bool usesHeap() const { return !m_heap.empty(); }

private:
    void MoveToHeap();

    uint8_t m_inline[kInlineSize];
    size_t m_used = 0;
    std::vector<uint8_t> m_heap;
};

}  // namespace Dp
