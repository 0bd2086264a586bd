/*
 * Checks CBlowfish against a reference cipher, fixed packets and hand-worked edge cases. Most
 * tests send the same key and payload through both ciphers and compare the bytes, with the packet
 * helper checking the return value and length on the way. The rest pin the packet format, a
 * two-byte length before the payload rounded up to 8-byte blocks, along with the refusals of
 * DecryptPacket and the effect of single key bytes. The random inputs come from a fixed seed, so a
 * failing round can be repeated.
 */
#include "RoomKernel/base/pack/Blowfish.h"
#include "tests/roomkernel/OpenSslReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using roomkernel_test::ReferenceBlowfish;
using roomkernel_test::StandardKeyFor;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// The payload must be one that PacketSize accepts: its -1 for an oversized payload would turn into
// a huge vector size and throw.
std::vector<uint8_t> EncryptPacket(const CBlowfish& cipher, const std::string& payload) {
    std::vector<uint8_t> out(CBlowfish::PacketSize(int(payload.size())));
    uint16_t length = 0;
    EXPECT_EQ(cipher.EncryptPacket(payload.data(), int(payload.size()), reinterpret_cast<char*>(out.data()), &length), 1);
    EXPECT_EQ(length, out.size());
    return out;
}

TEST(Blowfish, DefaultKeyMapsToItsStandardKeyAndPinnedPackets) {
    // In each group of four key bytes the first drops out, the other three move up and a zero
    // fills the end. Nine copies of these 8 bytes make 72, four for each of the 18 Blowfish
    // subkeys.
    const std::vector<uint8_t> standard8 = Bytes({0x6F, 0x6D, 0x3B, 0x00, 0x76, 0x61, 0x54, 0x00});
    std::vector<uint8_t> cycled;
    for (int i = 0; i < 9; ++i)
        cycled.insert(cycled.end(), standard8.begin(), standard8.end());
    EXPECT_EQ(StandardKeyFor("Kom;7vaT"), cycled);

    CBlowfish cipher;
    // Built from bytes, so this is the standard key itself. Eight bytes do the work of the 72
    // above because Blowfish repeats a short key by itself.
    ReferenceBlowfish reference(standard8);
    EXPECT_EQ(EncryptPacket(cipher, ""), Bytes({0x65, 0x27, 0xb4, 0xcd, 0x5b, 0x03, 0xc9, 0xa8}));
    EXPECT_EQ(EncryptPacket(cipher, "abc"), Bytes({0x80, 0x09, 0x37, 0x86, 0xf5, 0x4c, 0xf3, 0x75}));
    EXPECT_EQ(reference.Packet("abc"), Bytes({0x80, 0x09, 0x37, 0x86, 0xf5, 0x4c, 0xf3, 0x75}));
}

TEST(Blowfish, MatchesStandardCipherOnRandomKeysAndBlocks) {
    std::mt19937 random(20240501);
    for (int round = 0; round < 200; ++round) {
        // Lengths from 1 to 56 bytes, so many keys are not a multiple of four and wrap in the
        // middle of a subkey.
        std::string key(1 + random() % 56, '\0');
        for (char& c : key)
            c = char(random());  // includes bytes of 0x80 and above (sign-extended)
        CBlowfish cipher(key.data(), int(key.size()));
        ReferenceBlowfish reference(key);
        for (int block = 0; block < 8; ++block) {
            uint8_t bytes[8];
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            // The cipher takes its halves as little-endian words. The top byte is widened to
            // uint32_t first because shifting an int by 24 could reach the sign bit.
            uint32_t left = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
            uint32_t right = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
            cipher.EncryptBlock(&left, &right);
            uint8_t expected[8];
            std::memcpy(expected, bytes, 8);
            reference.Blocks(expected, 8, true);
            EXPECT_EQ(left, expected[0] | expected[1] << 8 | expected[2] << 16 | uint32_t(expected[3]) << 24);
            EXPECT_EQ(right, expected[4] | expected[5] << 8 | expected[6] << 16 | uint32_t(expected[7]) << 24);
            cipher.DecryptBlock(&left, &right);
            EXPECT_EQ(left, bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
        }
        // 0 to 39 bytes, so the empty payload and every remainder modulo 8 can come up.
        std::string payload(random() % 40, '\0');
        for (char& c : payload)
            c = char(random());
        EXPECT_EQ(EncryptPacket(cipher, payload), reference.Packet(payload)) << "key length " << key.size();
    }
}

TEST(Blowfish, PacketSizesAndRoundTrip) {
    // The size is payload plus 2 rounded up to a multiple of 8: 6 + 2 = 8 just fits one block,
    // while 7 + 2 = 9 needs 16 bytes.
    const struct {
        int payload;
        int packet;
    } cases[] = {{0, 8}, {1, 8}, {6, 8}, {7, 16}, {14, 16}, {15, 24}, {2558, 2560}};
    CBlowfish cipher;
    for (const auto& c : cases) {
        EXPECT_EQ(CBlowfish::PacketSize(c.payload), c.packet) << c.payload;
        std::string payload(c.payload, 'x');
        for (int i = 0; i < c.payload; ++i)
            payload[i] = char(i * 7);
        std::vector<uint8_t> packet = EncryptPacket(cipher, payload);
        ASSERT_EQ(int(packet.size()), c.packet);
        std::vector<char> out(packet.size());
        // Starts at a wrong value, so the comparison below holds only if DecryptPacket writes the
        // length.
        uint16_t length = 0xFFFF;
        ASSERT_EQ(cipher.DecryptPacket(reinterpret_cast<const char*>(packet.data()), unsigned(packet.size()), out.data(), &length), 1);
        EXPECT_EQ(std::string(out.data(), length), payload);
    }
    // 65526 + 2 = 65528 is the largest multiple of 8 that a 16-bit length can hold; 65534 + 2 =
    // 65536 no longer fits.
    EXPECT_EQ(CBlowfish::PacketSize(65526), 65528);
    EXPECT_EQ(CBlowfish::PacketSize(65534), -1);
    EXPECT_EQ(CBlowfish::PacketSize(-1), -1);
}

TEST(Blowfish, DecryptRefusesBadLengths) {
    CBlowfish cipher;
    ReferenceBlowfish reference("Kom;7vaT");
    char out[32];
    uint16_t length = 0;
    const char zeros[16] = {};
    EXPECT_EQ(cipher.DecryptPacket(zeros, 0, out, &length), -1);
    // 12 and 15 are not whole 8-byte blocks. The zero length above is refused too, since even an
    // empty payload takes one block.
    EXPECT_EQ(cipher.DecryptPacket(zeros, 12, out, &length), -1);
    EXPECT_EQ(cipher.DecryptPacket(zeros, 15, out, &length), -1);
    EXPECT_EQ(cipher.DecryptPacket(nullptr, 8, out, &length), -1);

    // One block whose deciphered prefix declares 7 or 6 payload bytes.
    for (int declared : {7, 6}) {
        // The first two bytes are the declared length, low byte first. One block leaves 8 - 2 = 6
        // bytes for the payload, so 6 is the largest length that fits and 7 must be refused.
        uint8_t block[8] = {uint8_t(declared), 0, 1, 2, 3, 4, 5, 6};
        reference.Blocks(block, 8, true);
        // The fill value makes any byte written by a refused call visible.
        std::memset(out, 0x55, sizeof(out));
        const int result = cipher.DecryptPacket(reinterpret_cast<const char*>(block), 8, out, &length);
        EXPECT_EQ(result, declared == 6 ? 1 : -1) << declared;
        if (declared == 7) {
            EXPECT_EQ(out[0], 0x55) << "nothing written on failure";
        }
    }
}

TEST(Blowfish, FirstAndFifthKeyBytesDoNotMatterAndBlocksAreIndependent) {
    CBlowfish base("Kom;7vaT", 8);
    CBlowfish first("Xom;7vaT", 8);
    CBlowfish fifth("Kom;XvaT", 8);
    CBlowfish second("KXm;7vaT", 8);
    const std::string payload = "same cipher for all of them";
    EXPECT_EQ(EncryptPacket(base, payload), EncryptPacket(first, payload));
    EXPECT_EQ(EncryptPacket(base, payload), EncryptPacket(fifth, payload));
    EXPECT_NE(EncryptPacket(base, payload), EncryptPacket(second, payload));

    // Payload chosen so that blocks 1 and 2 hold the same eight bytes.
    std::string repeated(6, 'a');
    // The two length bytes and six letters fill block 0, so the two runs of eight letters land
    // exactly on blocks 1 and 2: 2 + 22 = 24 bytes, with no padding.
    repeated += "ABCDEFGHABCDEFGH";
    std::vector<uint8_t> packet = EncryptPacket(base, repeated);
    ASSERT_EQ(packet.size(), 24u);
    // Equal plain blocks give equal cipher blocks, which would not hold if each block were chained
    // to the one before.
    EXPECT_TRUE(std::equal(packet.begin() + 8, packet.begin() + 16, packet.begin() + 16));
}

}  // namespace
