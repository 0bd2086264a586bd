// Writing and reading chat-room messages of the field serializer: a uint16 type, then the
// record's fields in wire order (see CPackSerializer for what fits and what fails).
#pragma once

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Largest body the chat room's senders build.
constexpr int CRS_SEND_BUFFER = 6144;

// Writes the record with its type; the body length, or 0 when something did not fit.
template <class Record>
int PackWithType(Record& record, char* buffer, int capacity) {
    CPackSerializer s(CPackSerializer::kWrite, buffer, capacity);
    uint16_t type = Record::kType;
    s.Int(type);
    record.Serialize(s);
    return s.Failed() ? 0 : s.Position();
}

// Reads a received body into a fresh record (missing trailing fields stay zero); false
// when a text, run or count did not fit.
template <class Record>
bool Unpack(Record& record, const char* body, int length) {
    CPackSerializer s(body, length);
    uint16_t type = 0;
    s.Int(type);
    record.Serialize(s);
    return !s.Failed();
}

// Copies a text into a field of size N, cut to N - 1 bytes.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    size_t length = 0;
    if (text) {
        while (length + 1 < N && text[length] != '\0')
            ++length;
        std::memcpy(field, text, length);
    }
    field[length] = '\0';
}

// Reads or writes `count` elements (the count was read or written before). Reading: a
// count that cannot fit the rest of the body (at least `minimumBytes` per element) gives
// an empty list and the rest of the body is treated as missing; an element cut short by
// the end of the body is not kept; `count` then says how many elements were kept.
template <class Count, class Element>
void SerializeArray(CPackSerializer& s, Count& count, std::vector<Element>& items, uint32_t minimumBytes) {
    if (s.Failed())
        return;
    if (s.IsWriting()) {
        if (count < 0 || items.size() != size_t(count)) {
            s.Fail();
            return;
        }
        for (auto& item : items)
            item.Serialize(s);
        return;
    }
    items.clear();
    if (count <= 0 || s.Short()) {
        count = 0;
        return;
    }
    if (uint64_t(count) * minimumBytes > uint64_t(s.Remaining())) {
        count = 0;
        s.StopShort();
        return;
    }
    items.reserve(size_t(count));
    for (Count i = 0; i < count; ++i) {
        Element item{};
        item.Serialize(s);
        if (s.Failed())
            return;
        if (s.Short())
            break;
        items.push_back(item);
    }
    count = Count(items.size());
}

// Integer elements of an array.
template <class T>
struct IntElement {
    T value;
    void Serialize(CPackSerializer& s) { s.Int(value); }
};
