#include "RoomKernel/base/pack/PackSerializer.h"

CPackSerializer& CPackSerializer::Text(char* field, size_t size) {
    if (m_failed || size == 0 || !field)
        return *this;
    if (IsWriting()) {
        const size_t length = strnlen(field, size);
        if (length >= size || length > 0xFFFF || Remaining() < int(2 + length)) {
            m_failed = true;
            return *this;
        }
        uint16_t wireLength = uint16_t(length);
        Int(wireLength);
        std::memcpy(m_buffer + m_position, field, length);
        m_position += int(length);
        return *this;
    }
    if (Remaining() < 2) {
        // The body ends before this text: a missing trailing field.
        m_short = true;
        m_position = m_capacity;
        return *this;
    }
    uint16_t length = 0;
    Int(length);
    if (length >= size || int(length) > Remaining()) {
        m_failed = true;
        return *this;
    }
    std::memcpy(field, m_buffer + m_position, length);
    field[length] = '\0';
    m_position += length;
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
        if (text.size() >= size || text.size() > 0xFFFF || text.find('\0') != std::string::npos ||
            Remaining() < int(2 + text.size())) {
            m_failed = true;
            return *this;
        }
        uint16_t length = uint16_t(text.size());
        Int(length);
        std::memcpy(m_buffer + m_position, text.data(), text.size());
        m_position += int(text.size());
        return *this;
    }
    if (Remaining() < 2) {
        m_short = true;
        m_position = m_capacity;
        return *this;
    }
    uint16_t length = 0;
    Int(length);
    if (length >= size || int(length) > Remaining()) {
        m_failed = true;
        return *this;
    }
    text.assign(reinterpret_cast<const char*>(m_buffer + m_position), length);
    m_position += length;
    return *this;
}
