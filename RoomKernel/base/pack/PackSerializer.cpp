#include "RoomKernel/base/pack/PackSerializer.h"

void CPackSerializer::PutText(const char* text, size_t length, uint64_t size) {
    if (length >= size || length > 0xFFFF || Remaining() < int(2 + length)) {
        m_failed = true;
        return;
    }
    uint16_t wireLength = uint16_t(length);
    Int(wireLength);
    std::memcpy(m_buffer + m_position, text, length);
    m_position += int(length);
}

const uint8_t* CPackSerializer::TakeText(uint64_t size, uint16_t* length) {
    if (Remaining() < 2) {
        // The body ends before this text: a missing trailing field.
        StopShort();
        return nullptr;
    }
    Int(*length);
    if (*length >= size || int(*length) > Remaining()) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* text = m_buffer + m_position;
    m_position += *length;
    return text;
}

CPackSerializer& CPackSerializer::Text(char* field, size_t size) {
    if (m_failed || size == 0 || !field)
        return *this;
    if (IsWriting()) {
        PutText(field, strnlen(field, size), size);
        return *this;
    }
    uint16_t length = 0;
    if (const uint8_t* text = TakeText(size, &length)) {
        std::memcpy(field, text, length);
        field[length] = '\0';
    }
    return *this;
}

CPackSerializer& CPackSerializer::Bytes(void* data, uint32_t length, uint32_t maximum) {
    if (m_failed || length == 0)
        return *this;
    if (length > maximum || int64_t(length) > Remaining() || !data) {
        m_failed = true;
        return *this;
    }
    if (IsWriting())
        std::memcpy(m_buffer + m_position, data, length);
    else
        std::memcpy(data, m_buffer + m_position, length);
    m_position += int(length);
    return *this;
}

CPackSerializer& CPackSerializer::OwnedBytes(std::vector<uint8_t>& data, uint32_t length, uint32_t maximum) {
    if (m_failed)
        return *this;
    if (IsReading()) {
        if (length == 0) {
            data.clear();
            return *this;
        }
        if (length > maximum || int64_t(length) > Remaining()) {
            m_failed = true;
            return *this;
        }
        data.assign(m_buffer + m_position, m_buffer + m_position + length);
        m_position += int(length);
        return *this;
    }
    if (length > data.size()) {
        m_failed = true;
        return *this;
    }
    return Bytes(data.data(), length, maximum);
}

bool CPackSerializer::CountFits(uint64_t count, uint32_t minimumElementSize) {
    if (m_failed)
        return false;
    if (IsReading() && count * uint64_t(minimumElementSize) > uint64_t(Remaining())) {
        m_failed = true;
        return false;
    }
    return true;
}

CPackSerializer& CPackSerializer::Text(std::string& text, uint64_t size) {
    if (m_failed || size == 0)
        return *this;
    if (IsWriting()) {
        if (text.find('\0') != std::string::npos)
            m_failed = true;
        else
            PutText(text.data(), text.size(), size);
        return *this;
    }
    uint16_t length = 0;
    if (const uint8_t* bytes = TakeText(size, &length))
        text.assign(reinterpret_cast<const char*>(bytes), length);
    return *this;
}
