/*
 * Passes over tagged values when reading and grows the output when writing. Writer fills its
 * inline array first and moves to the vector once; from then on a non-empty vector marks that all
 * bytes live there.
 */
#include "RoomKernel/base/pack/DpSerializer.h"

namespace Dp {

Reader& Reader::SkipValue(uint8_t kind) {
    size_t valueSize = 0;
    switch (kind & 7) {
    case 0: valueSize = 1; break;
    case 1: valueSize = 2; break;
    case 2: valueSize = 4; break;
    case 3: valueSize = 8; break;
    case 4: {
        // If the length prefix is cut short, the reader has already failed and the Skip below
        // moves nothing.
        uint32_t length = 0;
        *this >> length;
        valueSize = length;
        break;
    }
    default: valueSize = 0; break;
    }
    return Skip(valueSize);
}

Reader& Reader::SkipExtension() {
    uint32_t blockSize = 0;
    *this >> blockSize;
    if (!m_ok)
        return *this;
    const size_t end = m_position + blockSize;
    // Each turn consumes at least the tag byte or clears m_ok, so the loop ends whatever block
    // size is claimed.
    while (m_ok && m_position < end) {
        uint8_t tag = 0;
        *this >> tag;
        if (m_ok)
            SkipValue(tag);
    }
    return *this;
}

void Writer::MoveToHeap() {
    m_heap.reserve(16384);
    m_heap.assign(m_inline, m_inline + m_used);
}

void Writer::put(const void* bytes, size_t length) {
    if (length == 0)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // The comparison is strict: with 8190 bytes in use, one more stays inline, while two more move
    // everything to the heap.
    if (m_heap.empty() && m_used + length < kInlineSize) {
        std::memcpy(m_inline + m_used, source, length);
        m_used += length;
        return;
    }
    if (m_heap.empty())
        MoveToHeap();
    m_heap.insert(m_heap.end(), source, source + length);
}

void Writer::skip(size_t length) {
    if (length == 0)
        return;
    if (m_heap.empty() && m_used + length < kInlineSize) {
        std::memset(m_inline + m_used, 0, length);
        m_used += length;
        return;
    }
    if (m_heap.empty())
        MoveToHeap();
    m_heap.insert(m_heap.end(), length, 0);
}

}  // namespace Dp
