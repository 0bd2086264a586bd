#include "RoomKernel/crypto/KeyExchange.h"
#include "RoomKernel/crypto/SystemRandom.h"

#include <climits>
#include <cstring>
#include <new>

CKeyExchange::CKeyExchange() : m_modulus{}, m_exponent{}, m_pool{} {}

CKeyExchange::~CKeyExchange() {
    std::memset(m_exponent, 0, sizeof(m_exponent));
    std::memset(m_pool, 0, sizeof(m_pool));
}

bool CKeyExchange::DrawSecret(uint32_t* words) {
    constexpr unsigned kBytesWanted = kWords * 4;
    if (m_poolLeft < kBytesWanted) {
        if (!SystemRandom(m_pool, sizeof(m_pool)))
            return false;
        m_poolLeft = sizeof(m_pool);
    }
    unsigned char* taken = m_pool + (m_poolLeft - kBytesWanted);
    std::memcpy(words, taken, kBytesWanted);
    std::memset(taken, 0, kBytesWanted);
    m_poolLeft -= kBytesWanted;
    return true;
}

void CKeyExchange::BytesToWords(const unsigned char* bytes, uint32_t* words) {
    for (unsigned i = 0; i < kWords; ++i) {
        words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                   uint32_t(bytes[4 * i + 3]) << 24;
    }
}

void CKeyExchange::WordsToBytes(const uint32_t* words, unsigned char* bytes) {
    for (unsigned i = 0; i < kWords; ++i) {
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(words[i] >> (8 * b));
    }
}

int CKeyExchange::MakeModulus(unsigned** out, unsigned* wordCount) {
    if (wordCount)
        *wordCount = kWords;
    m_modulusMade = false;
    if (BNMakePrime(m_modulus, kWords, nullptr, 0) < 0)
        return -1;
    m_modulusMade = true;
    if (out) {
        *out = static_cast<unsigned*>(::operator new[](kWords * sizeof(unsigned), std::nothrow));
        if (!*out)
            return -1;
        for (unsigned i = 0; i < kWords; ++i)
            (*out)[i] = m_modulus[i];
    }
    return 0;
}

int CKeyExchange::ComputeKey(const unsigned* peerValue, unsigned char** out, int* length) {
    if (!peerValue)
        return 0;
    if (!m_modulusMade)
        return -1;
    uint32_t peer[kWords], two[kWords] = {2}, upper[kWords];
    for (unsigned i = 0; i < kWords; ++i)
        peer[i] = peerValue[i];
    // Values outside [2, m - 2] would give a key anyone can guess.
    BNSubtract(upper, m_modulus, two, kWords);
    if (BNCompare(peer, two, kWords) < 0 || BNCompare(peer, upper, kWords) > 0)
        return -1;
    // e uniformly from [2, m - 2]: draw below 2^bitlength(m) and reject the rest.
    const unsigned topBits = BNBitLength(m_modulus, kWords) % 32;
    do {
        if (!DrawSecret(m_exponent))
            return -1;
        if (topBits)
            m_exponent[kWords - 1] &= (1u << topBits) - 1;
    } while (BNCompare(m_exponent, two, kWords) < 0 || BNCompare(m_exponent, upper, kWords) > 0);

    // Both powers of the one exponent in a single pass where the fixed-size path applies (the
    // modulus is an odd 128-bit prime).
    uint32_t shared[kWords], generator[kWords] = {kGenerator}, publicValue[kWords];
    const int both = BNModExp128Pair(shared, peer, publicValue, generator, m_exponent, m_modulus, kWords);
    if (both == kNotFixedSize) {
        if (BNModExp(shared, peer, m_exponent, m_modulus, kWords) != 0 ||
            BNModExp(publicValue, generator, m_exponent, m_modulus, kWords) != 0)
            return -1;
    } else if (both != 0) {
        return -1;
    }
    unsigned char key[kBytes];
    WordsToBytes(shared, key);
    const unsigned char chain[kBytes] = {};
    m_cipher.MakeKey(key, chain, kBytes, kBytes);
    std::memset(key, 0, sizeof(key));
    std::memset(shared, 0, sizeof(shared));
    if (out) {
        *out = static_cast<unsigned char*>(::operator new[](kBytes, std::nothrow));
        if (!*out)
            return -1;
        WordsToBytes(publicValue, *out);
    }
    if (length)
        *length = kBytes;
    return 0;
}

unsigned char* CKeyExchange::Decrypt(const unsigned char* data, int* length) {
    // Lengths near INT_MAX would overflow the rounding up to whole blocks.
    if (!data || !length || *length < 0 || *length > INT_MAX - 15 || !m_cipher.IsKeySet())
        return nullptr;
    const int rounded = (*length + 15) / 16 * 16;
    unsigned char* plain = static_cast<unsigned char*>(::operator new[](size_t(rounded > 0 ? rounded : 1), std::nothrow));
    if (!plain)
        return nullptr;
    std::memset(plain, 0, size_t(rounded > 0 ? rounded : 1));
    std::memcpy(plain, data, size_t(*length));
    m_cipher.Decrypt(plain, plain, rounded, CRijndael::ECB);
    *length = rounded;
    return plain;
}

// Every buffer handed out is raw storage from operator new[].
void CKeyExchange::FreeBuffer(void* buffer) { ::operator delete[](buffer); }
