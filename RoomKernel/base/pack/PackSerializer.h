// Field serializer of the chat-room and push messages: one Serialize walk per record
// either writes its fields into a buffer or reads them back, bounds-checked at every field.
//
//   writing: any field that does not fit, and a text of N or more bytes for a field of
//            size N, fails the whole message (Failed(); the caller sends nothing);
//   reading: a body that ends early leaves the missing trailing fields as they were (the
//            caller zeroes the record first) and sets Short(); a text, byte run or count
//            whose length does not fit the field or the remaining bytes fails the message.
// Once failed, every later field is left alone.
//
// Wire forms: integers little-endian (big-endian when the order says so), int64 as its
// low then high 32-bit word; a text of size N is a uint16 length L < N and L bytes without
// terminator, stored in memory zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class CPackSerializer {
public:
    enum { kRead = 0, kWrite = 1 };
    enum class Order { kLittle, kBig };

    CPackSerializer(int mode, void* buffer, int capacity, Order order = Order::kLittle)
        : m_mode(mode), m_buffer(static_cast<uint8_t*>(buffer)),
          m_capacity(capacity > 0 && buffer ? capacity : 0), m_order(order) {}
    CPackSerializer(const void* body, int length, Order order = Order::kLittle)
        : CPackSerializer(kRead, const_cast<void*>(body), length, order) {}

    bool IsWriting() const { return m_mode == kWrite; }
    bool IsReading() const { return m_mode != kWrite; }
    int Position() const { return m_position; }
    int Remaining() const { return m_capacity - m_position; }
    bool Failed() const { return m_failed; }
    bool Short() const { return m_short; }
    void Fail() { m_failed = true; }
    // Reading: treats the rest of the body as missing (later fields stay as they were).
    void StopShort() {
        m_short = true;
        m_position = m_capacity;
    }

    template <class T>
    CPackSerializer& Int(T& value) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integer fields only");
        constexpr int size = int(sizeof(T));
        if (m_failed)
            return *this;
        if (Remaining() < size) {
            if (IsWriting())
                m_failed = true;
            else
                StopShort();
            return *this;
        }
        uint8_t* at = m_buffer + m_position;
        using U = std::make_unsigned_t<std::conditional_t<std::is_enum_v<T>, int, T>>;
        if (IsWriting()) {
            const uint64_t bits = uint64_t(U(value));
            for (int i = 0; i < size; ++i)
                at[ByteIndex(i, size)] = uint8_t(bits >> (8 * i));
        } else {
            uint64_t bits = 0;
            for (int i = 0; i < size; ++i)
                bits |= uint64_t(at[ByteIndex(i, size)]) << (8 * i);
            value = T(U(bits));
        }
        m_position += size;
        return *this;
    }

    // A text of size N (field holds at most N - 1 bytes and a terminator).
    CPackSerializer& Text(char* field, size_t size);
    template <size_t N>
    CPackSerializer& Text(char (&field)[N]) {
        return Text(field, N);
    }

    // A text of size N held in a string (N - 1 bytes at most).
    CPackSerializer& Text(std::string& text, uint64_t size);

    // A byte run whose length came from an earlier field; at most `maximum` bytes.
    CPackSerializer& Bytes(void* data, uint32_t length, uint32_t maximum);
    // A byte run that the record owns, read into a vector of `length` bytes (at most
    // `maximum`). Nothing is allocated unless the bytes are there.
    CPackSerializer& OwnedBytes(std::vector<uint8_t>& data, uint32_t length, uint32_t maximum);

    // Reading: true when `count` elements of at least `minimumElementSize` bytes each can
    // still be in the body; otherwise the message fails. Guards every allocation sized by
    // a count from the wire.
    bool CountFits(uint64_t count, uint32_t minimumElementSize);

private:
    // Writes a text's length and bytes; fails unless it is shorter than size.
    void PutText(const char* text, size_t length, uint64_t size);
    // Reads a text's length and steps over its bytes, returning where they start; nullptr
    // when the body ends first (Short) or the text does not fit size or the body (Failed).
    const uint8_t* TakeText(uint64_t size, uint16_t* length);
    int ByteIndex(int i, int size) const { return m_order == Order::kLittle ? i : size - 1 - i; }

    int m_mode;
    uint8_t* m_buffer;
    int m_capacity;
    Order m_order;
    int m_position = 0;
    bool m_failed = false;
    bool m_short = false;
};
