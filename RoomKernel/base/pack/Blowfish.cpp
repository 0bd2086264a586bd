/*
 * Enciphers and deciphers 8-byte blocks in 16 rounds and wraps payloads of varying length in
 * packets made of such blocks. SetKey must fill the subkeys and tables before a block is
 * processed, so both constructors call it. The packet methods work in a scratch buffer, on the
 * stack up to 4096 bytes and on the heap above that, and write the destination last, so source and
 * destination may overlap.
 */
#include "RoomKernel/base/pack/Blowfish.h"

#include <cstring>
#include <vector>

namespace {
#include "RoomKernel/base/pack/BlowfishTables.inc"

inline uint32_t LoadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr int kStackPacket = 4096;
}  // namespace

CBlowfish::CBlowfish() { SetKey(kDefaultPacketKey, 8); }

CBlowfish::CBlowfish(const char* key, int length) { SetKey(key, length); }

// Key bytes 01 02 03 04 make the word grow through 0x100, 0x10200 and 0x1020300 to 0x02030400. A
// byte of 0x80 or more sign-extends into ones that cover the bytes gathered before it. The index
// carries over to the next call, so the next word starts where this one stopped; length must be
// positive because it is the divisor.
uint32_t CBlowfish::KeyWord(const char* key, int length, int* index) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[*index])));
        word <<= 8;
        *index = (*index + 1) % length;
    }
    return word;
}

void CBlowfish::SetKey(const char* key, int length) {
    std::memcpy(m_s, kInitialS, sizeof(m_s));
    int index = 0;
    for (int i = 0; i < 18; ++i) {
        // A null or empty key gives zero words, which leave the initial subkeys as they are.
        const uint32_t word = (key && length > 0) ? KeyWord(key, length, &index) : 0;
        m_p[i] = kInitialP[i] ^ word;
    }
    // Starting from a zero block, each result is enciphered again and replaces the next two
    // entries. The order matters, because every pass already uses the entries replaced before it.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(&left, &right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(&left, &right);
            m_s[box][i] = left;
            m_s[box][i + 1] = right;
        }
    }
}

inline uint32_t CBlowfish::F(uint32_t x) const {
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xff]) ^ m_s[2][(x >> 8) & 0xff]) + m_s[3][x & 0xff];
}

void CBlowfish::EncryptBlock(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    // Each pass does two rounds with l and r trading roles instead of being swapped, which is why
    // the results are assigned crosswise after the loop.
    for (int round = 0; round < 16; round += 2) {
        l ^= m_p[round];
        r ^= F(l);
        r ^= m_p[round + 1];
        l ^= F(r);
    }
    *left = r ^ m_p[17];
    *right = l ^ m_p[16];
}

// The same rounds with the subkeys taken from 17 down to 0 undo EncryptBlock. F needs no inverse,
// since its result is only XORed in.
void CBlowfish::DecryptBlock(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    for (int round = 17; round > 1; round -= 2) {
        l ^= m_p[round];
        r ^= F(l);
        r ^= m_p[round - 1];
        l ^= F(r);
    }
    *left = r ^ m_p[0];
    *right = l ^ m_p[1];
}

int CBlowfish::PacketSize(int length) {
    if (length < 0)
        return -1;
    // Adds the two length bytes and rounds up to a multiple of 8: a payload of 6 gives 8, 7 gives
    // 16, and an empty one still takes a block of 8.
    const int size = (length + 2 + 7) / 8 * 8;
    return size > 0xFFFF ? -1 : size;
}

int CBlowfish::EncryptPacket(const char* source, int length, char* destination, uint16_t* outLength) const {
    const int size = PacketSize(length);
    if (size < 0 || !destination || (length > 0 && !source))
        return -1;
    unsigned char stackBuffer[kStackPacket];
    std::vector<unsigned char> heapBuffer;
    unsigned char* packet = stackBuffer;
    if (size > kStackPacket) {
        heapBuffer.resize(size);
        packet = heapBuffer.data();
    }
    // The scratch buffer may hold leftover stack bytes, which would otherwise end up in the
    // padding.
    std::memset(packet, 0, size);
    packet[0] = uint8_t(length);
    packet[1] = uint8_t(length >> 8);
    if (length > 0)
        std::memcpy(packet + 2, source, length);
    for (int offset = 0; offset < size; offset += 8) {
        uint32_t left = LoadLe32(packet + offset), right = LoadLe32(packet + offset + 4);
        EncryptBlock(&left, &right);
        StoreLe32(packet + offset, left);
        StoreLe32(packet + offset + 4, right);
    }
    std::memcpy(destination, packet, size);
    if (outLength)
        *outLength = uint16_t(size);
    return 1;
}

int CBlowfish::DecryptPacket(const char* source, unsigned length, char* destination, uint16_t* outLength) const {
    if (!source || length == 0 || length % 8 != 0 || length > 0xFFFF + 1u)
        return -1;
    unsigned char stackBuffer[kStackPacket];
    std::vector<unsigned char> heapBuffer;
    unsigned char* packet = stackBuffer;
    if (length > unsigned(kStackPacket)) {
        heapBuffer.resize(length);
        packet = heapBuffer.data();
    }
    std::memcpy(packet, source, length);
    for (unsigned offset = 0; offset < length; offset += 8) {
        uint32_t left = LoadLe32(packet + offset), right = LoadLe32(packet + offset + 4);
        DecryptBlock(&left, &right);
        StoreLe32(packet + offset, left);
        StoreLe32(packet + offset + 4, right);
    }
    const unsigned declared = unsigned(packet[0]) | unsigned(packet[1]) << 8;
    // Stored before the check below, so the caller's length changes even when a bad declared
    // length returns -1.
    if (outLength)
        *outLength = uint16_t(declared);
    // The length field itself takes two bytes, so a packet of 8 can declare at most 6.
    if (declared > length - 2)
        return -1;
    if (declared > 0) {
        if (!destination)
            return -1;
        std::memcpy(destination, packet + 2, declared);
    }
    return 1;
}
