/*
 * Runs a block cipher byte by byte on tables computed at first use. MakeKey must succeed first: it
 * expands the key into one block-sized round key per round plus an initial one, and until then the
 * block functions and Decrypt return without writing output. Decrypt keeps its chaining block
 * between calls, so a long CBC or CFB stream can be passed in pieces, in order; ResetChain returns
 * to the starting value given to MakeKey.
 */
#include "RoomKernel/crypto/Rijndael.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Tables {
    uint8_t sbox[256];
    uint8_t inverse[256];
    uint8_t mul[256][16];  // mul[x][k] = x * k in GF(2^8) for k in {1, 2, 3, 9, 11, 13, 14}

    // Shift-and-add product in GF(2^8): a bit shifted out of the top is folded back as 0x1B. For
    // 0x80 times 2, the first pass turns a into 0x1B and the second adds it, giving 0x1B.
    static uint8_t Multiply(uint8_t a, uint8_t b) {
        uint8_t product = 0;
        while (b) {
            if (b & 1)
                product ^= a;
            a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
            b >>= 1;
        }
        return product;
    }

    Tables() {
        // The S-box: the multiplicative inverse followed by the affine map.
        for (int x = 0; x < 256; ++x) {
            // Zero has no inverse; the loop is skipped for it and inv stays 0, so sbox[0] becomes
            // 0x63.
            uint8_t inv = 0;
            for (int y = 1; y < 256 && x; ++y) {
                if (Multiply(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
            }
            uint8_t s = inv;
            uint8_t result = 0x63;
            // XORs s rotated left by 0 to 4 bits into 0x63. For x = 1 the rotations combine to
            // 0x1F, and sbox[1] is 0x7C.
            for (int i = 0; i < 5; ++i) {
                result ^= s;
                s = uint8_t((s << 1) | (s >> 7));
            }
            sbox[x] = result;
            inverse[result] = uint8_t(x);
        }
        for (int x = 0; x < 256; ++x) {
            for (int k : {1, 2, 3, 9, 11, 13, 14})
                mul[x][k] = Multiply(uint8_t(x), uint8_t(k));
        }
    }
};

const Tables& T() {
    static const Tables tables;
    return tables;
}

// Shift offsets of rows 1 to 3 by block width in words.
int ShiftOf(int row, int columns) {
    if (row == 0)
        return 0;
    if (columns == 8)
        return row == 1 ? 1 : row == 2 ? 3 : 4;
    return row;
}

// Multiplies each column by the circulant matrix whose first row is `row` (the column
// mix of encryption or its inverse).
void MixColumns(const Tables& t, uint8_t* state, int columns, const uint8_t (&row)[4]) {
    for (int c = 0; c < columns; ++c) {
        uint8_t* column = state + 4 * c;
        // The copy is needed because each output byte depends on all four old bytes of the column
        // being overwritten.
        const uint8_t a[4] = {column[0], column[1], column[2], column[3]};
        for (int r = 0; r < 4; ++r)
            column[r] = uint8_t(t.mul[a[r]][row[0]] ^ t.mul[a[(r + 1) % 4]][row[1]] ^
                                t.mul[a[(r + 2) % 4]][row[2]] ^ t.mul[a[(r + 3) % 4]][row[3]]);
    }
}

constexpr uint8_t kMixRow[4] = {2, 3, 1, 1};
constexpr uint8_t kInverseMixRow[4] = {14, 11, 13, 9};

void AddRoundKey(uint8_t* out, const uint8_t* in, const uint8_t* roundKey, int size) {
    for (int i = 0; i < size; ++i)
        out[i] = uint8_t(in[i] ^ roundKey[i]);
}

}  // namespace

CRijndael::CRijndael() : m_keySet(false), m_roundKeys{}, m_keyLength(0), m_blockSize(0), m_rounds(0), m_chain0{}, m_chain{} {}

CRijndael::~CRijndael() = default;

void CRijndael::MakeKey(const unsigned char* key, const unsigned char* chain, int keyLength, int blockSize) {
    auto valid = [](int n) { return n == 16 || n == 24 || n == 32; };
    // A rejected call returns before any member changes, so an earlier key stays in force.
    if (!key || !valid(keyLength) || !valid(blockSize))
        return;
    const Tables& t = T();
    m_keyLength = keyLength;
    m_blockSize = blockSize;
    if (chain)
        std::memcpy(m_chain0, chain, size_t(blockSize));
    else
        std::memset(m_chain0, 0, sizeof(m_chain0));
    std::memcpy(m_chain, m_chain0, sizeof(m_chain));
    const int nk = keyLength / 4, nb = blockSize / 4;
    // The longer of key and block decides: 4 words give 10 rounds, 8 words give 14, which is
    // kMaxRounds.
    m_rounds = (nk > nb ? nk : nb) + 6;
    const int totalWords = nb * (m_rounds + 1);
    uint8_t words[kMaxBlockWords * (kMaxRounds + 1)][4];
    std::memcpy(words, key, size_t(keyLength));
    uint8_t rcon = 1;
    for (int i = nk; i < totalWords; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, words[i - 1], 4);
        // Once per key length the previous word is rotated by a byte, substituted and mixed with
        // rcon, which doubles in the field each time: 1, 2, 4 up to 0x80, then 0x1B.
        if (i % nk == 0) {
            const uint8_t first = temp[0];
            temp[0] = uint8_t(t.sbox[temp[1]] ^ rcon);
            temp[1] = t.sbox[temp[2]];
            temp[2] = t.sbox[temp[3]];
            temp[3] = t.sbox[first];
            rcon = Tables::Multiply(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys (nk = 8) get here, for an extra substitution halfway between two
            // rcon steps.
            for (uint8_t& b : temp)
                b = t.sbox[b];
        }
        for (int b = 0; b < 4; ++b)
            words[i][b] = uint8_t(words[i - nk][b] ^ temp[b]);
    }
    for (int round = 0; round <= m_rounds; ++round)
        std::memcpy(m_roundKeys[round], words[round * nb], size_t(blockSize));
    m_keySet = true;
}

void CRijndael::ResetChain() { std::memcpy(m_chain, m_chain0, sizeof(m_chain)); }

// State bytes in input order: column c holds bytes 4c to 4c + 3 (row r at 4c + r).
void CRijndael::DefEncryptBlock(const unsigned char* in, unsigned char* out) {
    if (!m_keySet)
        return;
    const Tables& t = T();
    const int nb = m_blockSize / 4;
    uint8_t state[32], next[32];
    AddRoundKey(state, in, m_roundKeys[0], m_blockSize);
    for (int round = 1; round <= m_rounds; ++round) {
        // Substitutes bytes and shifts rows in one pass. It needs a second buffer, since the
        // columns wrap: with nb = 4, row 1 of column 3 comes from column 0.
        for (int c = 0; c < nb; ++c) {
            for (int r = 0; r < 4; ++r)
                next[4 * c + r] = t.sbox[state[4 * ((c + ShiftOf(r, nb)) % nb) + r]];
        }
        // The last round has no column mix; DefDecryptBlock relies on this by starting with the
        // row shift directly after the last round key.
        if (round != m_rounds)
            MixColumns(t, next, nb, kMixRow);
        AddRoundKey(state, next, m_roundKeys[round], m_blockSize);
    }
    std::memcpy(out, state, size_t(m_blockSize));
}

void CRijndael::DefDecryptBlock(const unsigned char* in, unsigned char* out) {
    if (!m_keySet)
        return;
    const Tables& t = T();
    const int nb = m_blockSize / 4;
    uint8_t state[32], next[32];
    AddRoundKey(state, in, m_roundKeys[m_rounds], m_blockSize);
    for (int round = m_rounds - 1; round >= 0; --round) {
        for (int c = 0; c < nb; ++c) {
            for (int r = 0; r < 4; ++r)
                next[4 * ((c + ShiftOf(r, nb)) % nb) + r] = t.inverse[state[4 * c + r]];
        }
        AddRoundKey(state, next, m_roundKeys[round], m_blockSize);
        // Encryption mixed before adding the round key, so the key comes off first and the mix is
        // undone after it. Round key 0 was added with no mix before it.
        if (round != 0)
            MixColumns(t, state, nb, kInverseMixRow);
    }
    std::memcpy(out, state, size_t(m_blockSize));
}

void CRijndael::EncryptBlock(const unsigned char* in, unsigned char* out) {
    // Any other block size would read and write more or less than the 16 bytes callers of this
    // function provide.
    if (m_keySet && m_blockSize == 16)
        DefEncryptBlock(in, out);
}

void CRijndael::DecryptBlock(const unsigned char* in, unsigned char* out) {
    if (m_keySet && m_blockSize == 16)
        DefDecryptBlock(in, out);
}

void CRijndael::Decrypt(const unsigned char* in, unsigned char* out, int length, int mode) {
    if (!m_keySet || !in || !out || length <= 0 || length % m_blockSize != 0)
        return;
    uint8_t block[32];
    for (int offset = 0; offset < length; offset += m_blockSize) {
        std::memcpy(block, in + offset, size_t(m_blockSize));  // in and out may be the same
        if (mode == CBC) {
            DefDecryptBlock(block, out + offset);
            for (int i = 0; i < m_blockSize; ++i)
                out[offset + i] ^= m_chain[i];
            // The next block chains on this ciphertext, taken from the copy because an in-place
            // call has already overwritten the input.
            std::memcpy(m_chain, block, size_t(m_blockSize));
        } else if (mode == CFB) {
            uint8_t keystream[32];
            // CFB enciphers the chain even when deciphering; the ciphertext then becomes the next
            // chain.
            DefEncryptBlock(m_chain, keystream);
            for (int i = 0; i < m_blockSize; ++i)
                out[offset + i] = uint8_t(block[i] ^ keystream[i]);
            std::memcpy(m_chain, block, size_t(m_blockSize));
        } else {
            // Any mode value other than CBC or CFB is handled as ECB and leaves the chain alone.
            DefDecryptBlock(block, out + offset);
        }
    }
}
