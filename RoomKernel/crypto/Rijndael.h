// Rijndael with 16-, 24- or 32-byte keys and blocks; with 16-byte keys and blocks it is
// AES-128. Decrypts in ECB, CBC or CFB mode.
#pragma once

#include <cstdint>

class CRijndael {
public:
    enum { ECB = 0, CBC = 1, CFB = 2 };

    CRijndael();
    virtual ~CRijndael();

    // Does nothing for a null key or a key or block length other than 16, 24 or 32.
    void MakeKey(const unsigned char* key, const unsigned char* chain, int keyLength = 16, int blockSize = 16);
    bool IsKeySet() const { return m_keySet; }

    // One 16-byte block; nothing while no key is set or the block size is not 16.
    void EncryptBlock(const unsigned char* in, unsigned char* out);
    void DecryptBlock(const unsigned char* in, unsigned char* out);
    // One block of the configured size.
    void DefEncryptBlock(const unsigned char* in, unsigned char* out);
    void DefDecryptBlock(const unsigned char* in, unsigned char* out);
    // Deciphers `length` bytes (a non-zero multiple of the block size); nothing otherwise.
    void Decrypt(const unsigned char* in, unsigned char* out, int length, int mode = ECB);
    void ResetChain();

private:
    static constexpr int kMaxRounds = 14;
    static constexpr int kMaxBlockWords = 8;

    bool m_keySet;
    uint8_t m_roundKeys[kMaxRounds + 1][4 * kMaxBlockWords];  // round keys as state bytes
    int m_keyLength;
    int m_blockSize;
    int m_rounds;
    unsigned char m_chain0[32];
    unsigned char m_chain[32];
};
