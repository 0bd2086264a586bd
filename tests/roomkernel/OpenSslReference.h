// Independent references built on OpenSSL, for checking the kernel's own code.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <algorithm>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace roomkernel_test {

// The standard Blowfish key equivalent to a key under the kernel's key-word rule: the 18
// key words, each as four big-endian bytes.
inline std::vector<uint8_t> StandardKeyFor(const std::string& key) {
    std::vector<uint8_t> standard;
    size_t index = 0;
    for (int word = 0; word < 18; ++word) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[index])));
            value <<= 8;
            index = (index + 1) % key.size();
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            standard.push_back(uint8_t(value >> shift));
    }
    return standard;
}

// Enciphers or deciphers 8-byte blocks in place as the kernel's cipher does: halves are
// little-endian, so each half is byte-reversed around the standard cipher.
class ReferenceBlowfish {
public:
    explicit ReferenceBlowfish(const std::vector<uint8_t>& standardKey) {
        BF_set_key(&m_key, int(standardKey.size()), standardKey.data());
    }
    explicit ReferenceBlowfish(const std::string& kernelKey) : ReferenceBlowfish(StandardKeyFor(kernelKey)) {}

    void Blocks(uint8_t* data, size_t length, bool encrypt) const {
        for (size_t offset = 0; offset + 8 <= length; offset += 8) {
            uint8_t block[8];
            for (int i = 0; i < 4; ++i) {
                block[i] = data[offset + 3 - i];
                block[4 + i] = data[offset + 7 - i];
            }
            uint8_t result[8];
            BF_ecb_encrypt(block, result, &m_key, encrypt ? BF_ENCRYPT : BF_DECRYPT);
            for (int i = 0; i < 4; ++i) {
                data[offset + i] = result[3 - i];
                data[offset + 4 + i] = result[7 - i];
            }
        }
    }

    // The kernel's packet form: uint16 LE length, payload, zero padding, ECB.
    std::vector<uint8_t> Packet(const std::string& payload) const {
        std::vector<uint8_t> packet((payload.size() + 2 + 7) / 8 * 8, 0);
        packet[0] = uint8_t(payload.size());
        packet[1] = uint8_t(payload.size() >> 8);
        std::copy(payload.begin(), payload.end(), packet.begin() + 2);
        Blocks(packet.data(), packet.size(), true);
        return packet;
    }

    // Payload of a packet; false when its declared length does not fit.
    bool Open(std::vector<uint8_t> packet, std::string* payload) const {
        if (packet.empty() || packet.size() % 8)
            return false;
        Blocks(packet.data(), packet.size(), false);
        const size_t length = packet[0] | packet[1] << 8;
        if (length > packet.size() - 2)
            return false;
        payload->assign(reinterpret_cast<const char*>(packet.data()) + 2, length);
        return true;
    }

private:
    BF_KEY m_key;
};

}  // namespace roomkernel_test
