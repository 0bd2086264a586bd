/*
 * Works on whole message bodies: received bytes are cut into bodies, and replies are built field
 * by field and framed on the way out. A key comes from two calls in order: AnswerModulus stores
 * the client's modulus and a fresh secret, then TakePublicValue combines both with the client's
 * public value. Encrypted needs that key and only builds a body, which the caller passes to Send.
 */
#include "tests/roomkernel/ChatRoomPeer.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

namespace roomkernel_test {

// The secret may still be null here, which BN_clear_free accepts.
ChatRoomPeer::~ChatRoomPeer() { BN_clear_free(static_cast<BIGNUM*>(m_secret)); }

std::vector<std::string> ChatRoomPeer::Bodies() {
    ByteVector stream = m_server.Received(m_connection);
    std::vector<std::string> bodies;
    CutCrsFrames(stream, &bodies);
    return bodies;
}

std::vector<std::string> ChatRoomPeer::BodiesOfType(uint16_t type) {
    std::vector<std::string> found;
    for (const auto& body : Bodies()) {
        if (TypeOf(body) == type)
            found.push_back(body);
    }
    return found;
}

void ChatRoomPeer::Send(const std::string& body) {
    Le envelope;
    envelope.u16(5326).u32(0).u16(body.size()).raw(body);
    // The sequence number goes up once per framed message; SendRaw leaves it alone.
    m_server.Send(m_connection, CrsFrame(envelope.str(), m_sequence++));
}

bool ChatRoomPeer::AnswerModulus(const std::string& step1Body, const ByteVector* overrideValue) {
    LeReader reader(step1Body);
    if (reader.u(2) != 5507 || reader.u(4) != 1)
        return false;
    const int64_t userId = int64_t(reader.u(8));
    reader.u(4);
    const size_t length = size_t(reader.u(4));
    const std::string modulus = reader.raw(length);
    m_modulus.assign(modulus.begin(), modulus.end());
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* m = BN_lebin2bn(m_modulus.data(), int(m_modulus.size()), nullptr);
    // A repeated step 1 replaces the secret, so the old one is wiped and freed first.
    BN_clear_free(static_cast<BIGNUM*>(m_secret));
    BIGNUM* secret = BN_new();
    BN_rand_range(secret, m);
    m_secret = secret;
    BIGNUM* five = BN_new();
    BN_set_word(five, 5);
    BIGNUM* b = BN_new();
    BN_mod_exp(b, five, secret, m, ctx);
    // Left-padding has no place in little-endian: a short value gets zeros at its high end,
    // keeping the field at 16 bytes.
    ByteVector value(16);
    BN_bn2lebinpad(b, value.data(), 16);
    BN_free(b);
    BN_free(five);
    BN_free(m);
    BN_CTX_free(ctx);
    // Only the bytes sent change; m_secret stays, so a later key is still computed from the real
    // secret.
    if (overrideValue)
        value = *overrideValue;
    Le answer;
    answer.u16(5508).u32(1).i64(userId).u8(0).u32(0).u32(value.size()).raw(value);
    Send(answer.str());
    return true;
}

bool ChatRoomPeer::TakePublicValue(const std::string& step2Body) {
    LeReader reader(step2Body);
    // Without a secret from AnswerModulus there is nothing to raise A to, so the step is refused.
    if (reader.u(2) != 5507 || reader.u(4) != 2 || !m_secret)
        return false;
    reader.u(8);
    reader.u(4);
    const size_t length = size_t(reader.u(4));
    const std::string a = reader.raw(length);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* m = BN_lebin2bn(m_modulus.data(), int(m_modulus.size()), nullptr);
    BIGNUM* aBn = BN_lebin2bn(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()), nullptr);
    BIGNUM* k = BN_new();
    BN_mod_exp(k, aBn, static_cast<BIGNUM*>(m_secret), m, ctx);
    m_key.assign(16, 0);
    BN_bn2lebinpad(k, m_key.data(), 16);
    BN_free(k);
    BN_free(aBn);
    BN_free(m);
    BN_CTX_free(ctx);
    return true;
}

std::string ChatRoomPeer::Encrypted(const std::string& inner) const {
    ByteVector plain(inner.begin(), inner.end());
    // Zero-fills to whole AES blocks: 20 bytes become 32, while 16 stay 16.
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    ByteVector cipher(plain.size() + 16);
    int length = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, m_key.data(), nullptr);
    // The input is already block-aligned, so OpenSSL's own padding would add an extra block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, cipher.data(), &length, plain.data(), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, cipher.data() + length, &tail);
    EVP_CIPHER_CTX_free(ctx);
    cipher.resize(size_t(length + tail));
    Le message;
    message.u16(5509).u32(cipher.size()).raw(cipher);
    return message.str();
}

}  // namespace roomkernel_test
