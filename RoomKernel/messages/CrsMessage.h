// Writing and reading chat-room messages of the field serializer: a uint16 type, then the
// record's fields in wire order (see CPackSerializer for what fits and what fails).
#pragma once

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstdint>
#include <cstring>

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
