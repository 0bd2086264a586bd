// Blowfish with the packet form shared by the kernels, the engine's relay frames and the
// word-list file.
//
// Two departures from the published cipher that every peer relies on:
//   - key words: each of the 18 key words is built from four key bytes (taken cyclically)
//     by OR-ing the byte, sign-extended, and then shifting left by 8; so the first of the
//     four bytes drops out and the low byte of the word is 0;
//   - block halves: bytes 0-3 of a block are the left half and bytes 4-7 the right half,
//     each read little-endian.
//
// Packet: [uint16 LE payload length L][payload][zeros to a multiple of 8], every 8-byte
// block enciphered on its own (ECB).
//
// An instance is read-only after SetKey, so threads may share it.
#pragma once

#include <cstdint>

class CBlowfish {
public:
    // The packet key of the service's protocols and files (a setting of each user).
    static constexpr const char* kDefaultPacketKey = "Kom;7vaT";

    CBlowfish();                               // keyed with kDefaultPacketKey
    CBlowfish(const char* key, int length);

    void SetKey(const char* key, int length);
    void EncryptBlock(uint32_t* left, uint32_t* right) const;
    void DecryptBlock(uint32_t* left, uint32_t* right) const;

    // Bytes of the enciphered packet of a payload of `length` bytes (-1 when it would not
    // fit in 16 bits).
    static int PacketSize(int length);

    // Writes PacketSize(length) bytes to destination and stores that count; 1, or -1 when
    // the length is negative or too large.
    int EncryptPacket(const char* source, int length, char* destination, uint16_t* outLength) const;
    // Deciphers a packet of `length` bytes (a non-zero multiple of 8) and copies its payload
    // to destination, which must hold length - 2 bytes; stores the payload length.
    // 1, or -1 for a bad length, a null source or a declared length beyond the packet.
    int DecryptPacket(const char* source, unsigned length, char* destination, uint16_t* outLength) const;

    // The key word rule above, exposed for checks against a standard implementation.
    static uint32_t KeyWord(const char* key, int length, int* index);

private:
    uint32_t F(uint32_t x) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
