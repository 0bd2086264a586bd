// The client's side of the chat room's key agreement: Diffie-Hellman with generator 5 over
// a 128-bit probable prime that the client makes once, then AES-128 over the shared value.
// Numbers cross the interface as 16 bytes, little-endian.
#pragma once

#include "RoomKernel/crypto/MyCryptLib.h"
#include "RoomKernel/crypto/Rijndael.h"

class CKeyExchange : public MyCryptLib {
public:
    static constexpr unsigned kWords = 4;
    static constexpr int kBytes = 16;
    static constexpr uint32_t kGenerator = 5;

    CKeyExchange();
    ~CKeyExchange() override;

    // Makes the modulus and hands out a copy of its words (release with FreeBuffer);
    // 0, or -1 when it could not be made.
    int MakeModulus(unsigned** out, unsigned* wordCount);
    // From the server's public value (4 words): draws a secret exponent e uniformly from
    // [2, m - 2], keys the cipher with K = peer^e mod m and hands out A = 5^e mod m as 16
    // bytes (release with FreeBuffer). 0; -1 when there is no modulus or the value is not in
    // [2, m - 2]; a null peer value changes nothing.
    int ComputeKey(const unsigned* peerValue, unsigned char** out, int* length);
    // Deciphers (ECB) `*length` bytes completed with zeros to a multiple of 16, which is
    // stored back; returns a new buffer (FreeBuffer), or null for null data, no key or a
    // length that is negative or above INT_MAX - 15.
    unsigned char* Decrypt(const unsigned char* data, int* length);
    static void FreeBuffer(void* buffer);

    bool HasModulus() const { return m_modulusMade; }
    bool HasKey() const { return m_cipher.IsKeySet(); }

    // Little-endian 16 bytes <-> 4 words.
    static void BytesToWords(const unsigned char* bytes, uint32_t* words);
    static void WordsToBytes(const uint32_t* words, unsigned char* bytes);

private:
    // Four words of system randomness from the pool, refilled when spent; taken bytes are wiped.
    bool DrawSecret(uint32_t* words);

    CRijndael m_cipher;
    uint32_t m_modulus[kWords];
    bool m_modulusMade = false;
    uint32_t m_exponent[kWords];
    unsigned char m_pool[256];
    unsigned m_poolLeft = 0;
};
