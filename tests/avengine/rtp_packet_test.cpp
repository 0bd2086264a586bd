/*
 * Checks the layout of RTP packets as the engine reads and writes them, on raw bytes and without
 * any network. CRtpPacket is driven both ways: Assign takes a received datagram and refuses one
 * whose header does not fit, while the setters build a packet whose bytes are then inspected. The
 * free helpers for sequence order and for telling RTCP from media are tested on their own.
 */
#include "avengine/rtp/RtpPacket.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using avstest::BuildRtp;
using avstest::RtpFields;

TEST(RtpPacket, HeaderLengthIsCheckedAgainstTheDatagram)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        size_t header;
    };
    RtpFields csrc;
    csrc.csrcCount = 2;
    RtpFields ext;
    ext.extension = true;
    auto longExt = BuildRtp(ext, {1, 2, 3, 4});
    // The extension starts after the 12 fixed bytes, with its kind in bytes 12 and 13 and its
    // length, low byte first, from byte 14.
    longExt[14] = 8;  // extension claims 8 bytes; 4 present
    auto hugeCsrc = BuildRtp(RtpFields{}, std::vector<uint8_t>(8));
    // The low four bits of the first byte hold the CSRC count; the upper bits stay at version 2.
    hugeCsrc[0] = 0x8F;  // 15 CSRCs, 60 bytes, only 8 present
    const Case cases[] = {
        {"plain", BuildRtp(RtpFields{}, {9, 9}), true, 12},
        {"csrc list", BuildRtp(csrc, {9}), true, 20},
        {"extension", BuildRtp(ext, {9}), true, 16},
        {"short", std::vector<uint8_t>(11, 0x80), false, 0},
        {"extension past the end", longExt, false, 0},
        {"csrc past the end", hugeCsrc, false, 0},
        {"extension header cut", std::vector<uint8_t>{0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, false, 0},
    };
    for (const auto& c : cases) {
        // HeaderLengthOf and Assign must agree on every case. The lengths are compared only for
        // valid packets, as nothing is expected of them after a refusal.
        size_t header = 0;
        EXPECT_EQ(CRtpPacket::HeaderLengthOf(c.bytes.data(), c.bytes.size(), &header), c.valid) << c.name;
        CRtpPacket p;
        EXPECT_EQ(p.Assign(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(header, c.header) << c.name;
            EXPECT_EQ(p.HeaderLength(), static_cast<int>(c.header)) << c.name;
            EXPECT_EQ(p.PayloadLength(), static_cast<int>(c.bytes.size() - c.header)) << c.name;
        }
    }
}

TEST(RtpPacket, FieldsAreLittleEndian)
{
    CRtpPacket p(8);
    p.SetSequence(0x1234);
    p.SetTimestamp(0xA1B2C3D4);
    p.SetSsrc(0x01020304);
    p.SetPayloadType(104);
    p.SetMarker(true);
    EXPECT_EQ(p.Bytes()[0], 0x80);
    // The marker is the top bit of the same byte as the payload type, so each setter must leave
    // the other's bits alone.
    EXPECT_EQ(p.Bytes()[1], 0x80 | 104);
    EXPECT_EQ(p.Bytes()[2], 0x34);
    EXPECT_EQ(p.Bytes()[4], 0xD4);
    EXPECT_EQ(p.Bytes()[8], 0x04);
    EXPECT_EQ(p.PayloadType(), 104);
    EXPECT_TRUE(p.Marker());
}

TEST(RtpPacket, ExtensionMovesThePayload)
{
    CRtpPacket p(4);
    p.SetPayloadLength(4);
    std::memcpy(p.Payload(), "ECHO", 4);
    p.SetExtensionKind(1);
    // 12 fixed bytes plus the 4-byte extension header. The payload written earlier has to move up
    // by 4 to make room, which the text check confirms.
    EXPECT_EQ(p.HeaderLength(), 16);
    EXPECT_EQ(p.ExtensionKind(), 1);
    EXPECT_EQ(p.ExtensionLength(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Payload()), 4), "ECHO");
    EXPECT_EQ(p.TotalLength(), 20);
    p.SetPayloadLength(2000);  // grows, keeping header and payload
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Payload()), 4), "ECHO");
    EXPECT_GE(p.Capacity(), 2016);
}

TEST(RtpPacket, SequenceComparisonIsModulo)
{
    // Modulo 65536, 3 lies 9 steps ahead of 65530, so it counts as newer although the number is
    // smaller.
    EXPECT_TRUE(AvsSeqNewer(3, 65530));
    EXPECT_FALSE(AvsSeqNewer(65530, 3));
    EXPECT_TRUE(AvsSeqNewer(11, 10));
    EXPECT_FALSE(AvsSeqNewer(10, 10));
    EXPECT_TRUE(AvsSeqNewerOrEqual(10, 10));
}

TEST(RtpPacket, RtcpIsVersionTwoWithTypes200To204)
{
    // The version is in the top two bits of the first byte: 0x81 and 0x80 are version 2, 0x41 is
    // version 1.
    const uint8_t rr[] = {0x81, 201, 0, 7};
    const uint8_t v1[] = {0x41, 201, 0, 7};
    const uint8_t app[] = {0x80, 204};
    // 199 lies just below the accepted range and must be treated as media.
    const uint8_t media[] = {0x80, 199};
    EXPECT_TRUE(AvsIsRtcp(rr, 4));
    EXPECT_FALSE(AvsIsRtcp(v1, 4));
    EXPECT_TRUE(AvsIsRtcp(app, 2));
    EXPECT_FALSE(AvsIsRtcp(media, 2));
}
