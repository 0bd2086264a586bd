/*
 * Checks the gateway protocol's parts without a network: packing and reading datagrams, the
 * sequence counter, the duplicate filter and the choice of the next gateway. The builders make
 * datagrams by hand, from body to padded packet to enciphered blocks to outer frame, so that one
 * length at a time can be made wrong while the rest stays valid. They share the cipher with the
 * code under test, but lay out the bytes independently of it. Time comes from a manual clock and
 * random parity is passed in, so outcomes are fixed.
 */
#include "omgSDK/GatewayFailover.h"
#include "omgSDK/OMGKernel.h"
#include "omgSDK/RecvPackFilter.h"
#include "omgSDK/SendPack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be shifted
// into the sign bit.
uint32_t LE32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

// Appends bytes one by one (gcc 12 warns falsely on vector range inserts at -O3).
void Append(Bytes& to, const Bytes& from) {
    to.reserve(to.size() + from.size());
    for (uint8_t byte : from)
        to.push_back(byte);
}

// Enciphers clear bytes (a multiple of 8) block by block, as a packet is enciphered.
Bytes EncipherBlocks(const CBlowfish& cipher, Bytes clear) {
    // A tail shorter than 8 bytes would stay clear, so callers pad first.
    for (size_t at = 0; at + 8 <= clear.size(); at += 8) {
        uint32_t left = LE32(&clear[at]);
        uint32_t right = LE32(&clear[at + 4]);
        cipher.EncryptBlock(&left, &right);
        for (int i = 0; i < 4; ++i) {
            clear[at + i] = uint8_t(left >> (8 * i));
            clear[at + 4 + i] = uint8_t(right >> (8 * i));
        }
    }
    return clear;
}

// [N][enciphered][trailer] around already enciphered bytes.
Bytes Frame(const Bytes& enciphered, uint32_t trailer = 101010) {
    // N counts the enciphered bytes and the 4-byte trailer but not its own 2 bytes: 48 enciphered
    // bytes give N = 52 and a datagram of 54.
    const size_t outer = enciphered.size() + 4;
    Bytes datagram{uint8_t(outer), uint8_t(outer >> 8)};
    Append(datagram, enciphered);
    for (int i = 0; i < 4; ++i)
        datagram.push_back(uint8_t(trailer >> (8 * i)));
    return datagram;
}

// A packet's clear form: [L][body][zeros to a multiple of 8].
Bytes ClearPacket(const Bytes& body, uint16_t declared) {
    // The declared length is a separate argument so that a test can make it disagree with the
    // body.
    Bytes clear{uint8_t(declared), uint8_t(declared >> 8)};
    Append(clear, body);
    // Rounds up to whole blocks, the 2 length bytes included: a 21-byte body makes 23 bytes and is
    // padded to 24.
    clear.resize((clear.size() + 7) / 8 * 8, 0);
    return clear;
}

// Fixed fields take 15 bytes: a lead byte and the payload length in front, then sequence, kind,
// need-reply flag 0 and the 8-byte user id 1 behind. The payload length is given apart from the
// payload so that it can be wrong.
Bytes Body(uint16_t payloadLength, const Bytes& payload, uint16_t sequence, uint8_t kind) {
    Bytes body{0, uint8_t(payloadLength), uint8_t(payloadLength >> 8)};
    Append(body, payload);
    Append(body, {uint8_t(sequence), uint8_t(sequence >> 8), kind, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    return body;
}

CSendPack Request(size_t payloadBytes) {
    CSendPack record;
    record.needReply = 1;
    // Both 32-bit halves of the id are non-zero, and the two bytes of the sequence differ, so a
    // swapped or lost part shows.
    record.userId = int64_t(0x123456789ALL);
    record.sequence = 0xBEEF;
    for (size_t i = 0; i < payloadBytes; ++i)
        record.payload.push_back(uint8_t(i * 7 + 1));
    return record;
}

Bytes Pack(const CSendPack& record, const CBlowfish& cipher) {
    char buffer[omg::kSendBufferSize];
    const int length = PackGatewayDatagram(record, cipher, buffer, sizeof(buffer));
    EXPECT_GT(length, 0);
    // A refused record gives -1, which is no valid range end; the failure is reported above and an
    // empty datagram is returned.
    return Bytes(buffer, buffer + (length > 0 ? length : 0));
}

TEST(GatewayDatagram, WireLayoutOfARequest) {
    const CBlowfish cipher;
    const CSendPack record = Request(26);
    const Bytes datagram = Pack(record, cipher);

    // 26-byte payload: 41-byte body, 48-byte packet, 54-byte datagram with N = 52.
    ASSERT_EQ(datagram.size(), 54u);
    // 26 + 15 = 41 bytes of body and 2 of length make 43, padded to 48; with the trailer N is 52.
    EXPECT_EQ(datagram[0] | datagram[1] << 8, 52);
    EXPECT_EQ(Bytes(datagram.end() - 4, datagram.end()), (Bytes{0x92, 0x8A, 0x01, 0x00}));

    char clear[48];
    uint16_t bodyLength = 0;
    // Deciphering starts after the 2 bytes of N and stops before the trailer. It hands back the
    // body without its length and padding, so the offsets below count from the lead byte.
    ASSERT_EQ(cipher.DecryptPacket(reinterpret_cast<const char*>(&datagram[2]), 48, clear, &bodyLength), 1);
    ASSERT_EQ(bodyLength, 41);
    const auto* body = reinterpret_cast<const uint8_t*>(clear);
    EXPECT_EQ(body[0], 0) << "lead byte";
    EXPECT_EQ(body[1] | body[2] << 8, 26);
    EXPECT_EQ(Bytes(body + 3, body + 29), record.payload);
    EXPECT_EQ(body[29] | body[30] << 8, 0xBEEF);
    EXPECT_EQ(body[31], 0) << "kind";
    EXPECT_EQ(body[32], 1) << "need-reply flag";
    EXPECT_EQ(LE32(body + 33), 0x3456789Au) << "user id, low word first";
    EXPECT_EQ(LE32(body + 37), 0x12u);
}

TEST(GatewayDatagram, ReadsBackEveryHeaderFieldWhateverTheTrailer) {
    const CBlowfish cipher;
    CSendPack sent = Request(40);
    sent.kind = 7;
    // A negative id shows that all 8 bytes and the sign survive the trip.
    sent.userId = -2;
    Bytes datagram = Pack(sent, cipher);
    datagram.back() = 0x55;  // the trailer is not checked

    CSendPack read;
    ASSERT_TRUE(ReadGatewayDatagram(cipher, reinterpret_cast<const char*>(datagram.data()), datagram.size(), read));
    EXPECT_EQ(read.kind, 7);
    EXPECT_EQ(read.needReply, 1);
    EXPECT_EQ(read.userId, -2);
    EXPECT_EQ(read.sequence, 0xBEEF);
    EXPECT_EQ(read.payload, sent.payload);
}

TEST(GatewayDatagram, PayloadLimitOfTheSendBuffer) {
    const CBlowfish cipher;
    char buffer[omg::kSendBufferSize];
    // 1022 is 2 + 1016 + 4, with 1016 being 127 whole blocks. One more payload byte is refused
    // with -1 and not cut short.
    EXPECT_EQ(PackGatewayDatagram(Request(omg::kMaxSendPayload), cipher, buffer, sizeof(buffer)), 1022);
    EXPECT_EQ(PackGatewayDatagram(Request(omg::kMaxSendPayload + 1), cipher, buffer, sizeof(buffer)), -1);
}

TEST(GatewayDatagram, BrokenDatagramsAreRefused) {
    const CBlowfish cipher;
    const Bytes payload{0x91, 0x01, 1, 2, 3, 4};
    // The 21-byte body gives a 24-byte packet, N = 28 and 30 bytes in all. This datagram has to be
    // readable, or the refusals below would prove nothing.
    const Bytes good = Frame(EncipherBlocks(cipher, ClearPacket(Body(6, payload, 9, 1), 21)));
    {
        CSendPack read;
        ASSERT_TRUE(ReadGatewayDatagram(cipher, reinterpret_cast<const char*>(good.data()), good.size(), read))
            << "the builders below make readable datagrams";
        EXPECT_EQ(read.payload, payload);
    }
    Bytes outerOver = good;
    // N becomes 36 although only 28 bytes follow it.
    outerOver[0] += 8;
    Bytes packetAfterPadding = good;  // outer length 4 leaves no enciphered part
    packetAfterPadding[0] = 4;
    packetAfterPadding[1] = 0;
    Bytes oversize = Frame(EncipherBlocks(cipher, ClearPacket(Body(6, payload, 9, 1), 21)));
    // N still says 28 and the front is unchanged, so the size of the whole is the one thing wrong.
    oversize.resize(size_t(omg::kMaxRecvDatagram) + 1, 0);
    // The lengths agree with each other here: a body of 2100 + 15 = 2115, padded with its length
    // to 2120, gives N = 2124. Size alone is the reason to refuse it.
    Bytes outerTooLong = Frame(EncipherBlocks(cipher, ClearPacket(Body(2100, Bytes(2100, 0x41), 9, 1), 2115)));

    // In the other rows 12 bytes are not whole blocks, a declared 40 exceeds the 22 bytes after
    // the length field, a body of 10 cannot hold the 15 bytes of fixed fields, and a payload
    // length of 26 does not fit a 21-byte body.
    struct Case {
        const char* name;
        Bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x05}},
        {"outer length past the bytes", outerOver},
        {"no enciphered part", packetAfterPadding},
        {"enciphered part of 12 bytes", Frame(Bytes(12, 0x33))},
        {"declared length beyond the packet", Frame(EncipherBlocks(cipher, ClearPacket(Body(6, payload, 9, 1), 40)))},
        {"body of 10 bytes", Frame(EncipherBlocks(cipher, ClearPacket(Bytes(10, 0), 10)))},
        {"payload length past the body", Frame(EncipherBlocks(cipher, ClearPacket(Body(26, payload, 9, 1), 21)))},
        {"longer than the receive buffer", oversize},
        {"outer record above its buffer", outerTooLong},
    };
    for (const auto& c : cases) {
        CSendPack read;
        // A marker value: a refused datagram must not leave a half-filled record behind.
        read.sequence = 77;
        EXPECT_FALSE(ReadGatewayDatagram(cipher, reinterpret_cast<const char*>(c.datagram.data()), c.datagram.size(),
                                         read))
            << c.name;
        EXPECT_EQ(read.sequence, 77) << c.name << ": record left as it was";
    }
}

TEST(SequenceCounter, SkipsZeroWhenItWraps) {
    const struct {
        uint16_t start;
        uint16_t next;
    } cases[] = {{0, 1}, {41, 42}, {0xFFFE, 0xFFFF}, {0xFFFF, 1}};
    // The counter steps before it answers, so the start value itself is not handed out; after
    // 0xFFFF the 16-bit value would be 0, and 1 is given.
    for (const auto& c : cases) {
        CSequenceCounter counter(c.start);
        EXPECT_EQ(counter.Next(), c.next) << c.start;
    }
}

TEST(DuplicateFilter, SameDatagramWithin48SecondsIsDroppedAndRefreshed) {
    CManualKernelClock clock;
    CRecvPackFilter filter(&clock);
    CSendPack first = Request(10);
    first.port = 4001;
    const uint32_t address = 0x0100007F;

    // 1 means the datagram is new, -1 that it is a duplicate.
    EXPECT_EQ(filter.Check(first, address), 1);
    clock.Advance(30000);
    EXPECT_EQ(filter.Check(first, address), -1);
    clock.Advance(40000);  // 70 s after the first copy, 40 s after the second
    EXPECT_EQ(filter.Check(first, address), -1) << "a duplicate refreshes the entry's time";

    struct Case {
        const char* name;
        CSendPack pack;
        uint32_t address;
    };
    // Each copy differs from the first in one field, so a field left out of the comparison would
    // show as a false duplicate. For the payload it is the length that is changed.
    CSendPack otherPort = first, otherLength = first, otherUser = first, otherSequence = first;
    otherPort.port = 4002;
    otherLength.payload.push_back(0);
    otherUser.userId += 1;
    otherSequence.sequence += 1;
    const Case fresh[] = {
        {"another sender address", first, 0x0200007F},
        {"another port", otherPort, address},
        {"another payload length", otherLength, address},
        {"another user id", otherUser, address},
        {"another sequence in the same bucket", otherSequence, address},
    };
    for (const auto& c : fresh)
        EXPECT_EQ(filter.Check(c.pack, c.address), 1) << c.name;

    // One millisecond past 48 seconds, counted from the last refresh at 70 s and not from the
    // first arrival.
    clock.Advance(48001);
    EXPECT_EQ(filter.Check(first, address), 1) << "the entry outlived its 48 seconds";
}

// If just one of the other two hosts is untried, it is chosen whatever the parity. If both or
// neither are untried, parity decides: from 0, odd gives 1 and even 2; from 1, odd gives 2 and
// even 0; from 2, odd gives 1 and even 0. An unknown host, -1, leads to 0.
TEST(GatewayFailover, ChoiceTable) {
    // from, tried marks (from's own set), random parity -> next
    const struct {
        int from;
        bool tried[3];
        bool odd;
        int next;
    } cases[] = {
        {0, {true, false, true}, false, 1},  {0, {true, true, false}, true, 2},
        {0, {true, false, false}, true, 1},  {0, {true, false, false}, false, 2},
        {1, {true, true, false}, false, 2},  {1, {false, true, true}, true, 0},
        {1, {false, true, false}, true, 2},  {1, {false, true, false}, false, 0},
        {2, {true, false, true}, false, 1},  {2, {false, true, true}, true, 0},
        {2, {false, false, true}, true, 1},  {2, {false, false, true}, false, 0},
        {2, {true, true, true}, true, 1},    {-1, {false, false, false}, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COMGFailover::Choose(c.from, c.tried, c.odd), c.next)
            << "from " << c.from << " tried " << c.tried[0] << c.tried[1] << c.tried[2] << " odd " << c.odd;
}

TEST(GatewayFailover, WalksAllThreeHostsThenStartsOverFromTheCurrentOne) {
    const std::string hosts[3] = {"g1", "g2", "g3"};
    COMGFailover failover;
    // No current host is set yet, so the host passed in is the one that fails. It is marked, both
    // others are untried, and odd parity picks g2.
    const std::string second = failover.Next("g1", hosts, true);
    EXPECT_EQ(second, "g2");
    // The record still names g1; the current host is what fails over.
    EXPECT_EQ(failover.Next("g1", hosts, true), "g3") << "only g3 is untried";
    // g3 gets its mark too; both others are tried, so the choice is free.
    EXPECT_EQ(failover.Next("g1", hosts, false), "g1");
    EXPECT_EQ(failover.Current(), "g1");
    // All three tried: the marks are cleared first and only g1 is marked again, so after
    // the free choice of g2 the next step must go to g3.
    EXPECT_EQ(failover.Next("g1", hosts, true), "g2");
    // Even parity would lead from g2 to g1 in a free choice, so g3 shows that g1 kept its new
    // mark.
    EXPECT_EQ(failover.Next("g1", hosts, false), "g3");

    // Reset forgets the current host, so the host passed in counts again in the next call.
    failover.Reset();
    EXPECT_EQ(failover.Current(), "");
    EXPECT_EQ(failover.Next("10.9.9.9", hosts, true), "g1") << "an unknown host fails over to the first gateway";
}

}  // namespace
