// The RTMP player's reading of the server's messages: which reach librtmp, which are
// dropped, and the stream state read from an onStatus command.
#include "avengine/rtmp/RtmpAmf.h"
#include "avengine/rtmp/RtmpReceiver.h"

#include <gtest/gtest.h>

#include <librtmp/rtmp.h>

#include <string>
#include <vector>

namespace {

// Reads two digits per byte, so "0200016f07" gives 02 00 01 6F 07. The bound i + 1 < size leaves
// out an odd last digit.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// AMF0 values and names.
std::string Str(const std::string& s) {
    // Marker 02, the length in two bytes with the high one first, then the text: "onStatus" starts
    // 02 00 08. A text longer than 65535 bytes would lose the upper bits of its length.
    return std::string{char(0x02), char(s.size() >> 8), char(s.size() & 0xFF)} + s;
}
std::string Name(const std::string& s) { return std::string{char(s.size() >> 8), char(s.size() & 0xFF)} + s; }
// The number 0.0: marker 00 and eight zero bytes. The counted constructors are needed because a
// plain literal would end at its first zero byte.
std::string Num() { return std::string(1, char(0x00)) + std::string(8, '\0'); }
// An empty name followed by marker 09 closes an object. The explicit 3 keeps the two leading
// zeros, at which the string would otherwise end.
std::string End() { return std::string("\0\0\x09", 3); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds the command name, a number, a null (05) and an object (03) that holds level and code. The
// tests change only the code.
std::string OnStatus(const std::string& code) {
    return Str("onStatus") + Num() + std::string(1, char(0x05)) + std::string(1, char(0x03)) + Name("level") +
           Str("status") + Name("code") + Str(code) + End();
}

TEST(RtmpAmf, TakesWholeAmf0ValuesOnly) {
    // Opens kMaxDepth + 1 objects, one inside the other, and closes each of them, so the depth is
    // the one thing wrong with this body.
    std::string deep;
    for (int i = 0; i < rtmp_amf::kMaxDepth + 1; ++i)
        deep += std::string(1, char(0x03)) + Name("k");
    deep += Num();
    for (int i = 0; i < rtmp_amf::kMaxDepth + 1; ++i)
        deep += End();
    // The text in why need only occur somewhere in the reason. An accepted case leaves it empty,
    // which find() meets at position 0 whatever the reason says. In the refused body
    // 0200086f6e537461 the string claims 8 bytes and only 5 follow.
    const struct {
        std::vector<uint8_t> body;
        bool ok;
        const char* why;
    } cases[] = {
        {Bytes(OnStatus("NetStream.Play.Start")), true, ""},
        {Bytes(Str("_result") + Num() + std::string(1, char(0x05)) + std::string("\x08\0\0\0\x01", 5) + Name("a") +
               std::string("\x01\x01", 2) + End()),
         true, ""},
        {Bytes(std::string("\x0A\0\0\0\x02", 5) + Num() + std::string("\x0C\0\0\0\x03xyz", 8) +
               std::string("\x0B", 1) + std::string(10, '\0')),
         true, ""},
        {{}, true, ""},
        // The two bodies longer fuzzing found: a reference after a string (a half-done
        // decode in librtmp leaked), and the AMF3 switch (librtmp's AMF3 decoder crashed).
        {Hex("0200016f07"), false, "not taken"},
        {Hex("11ffffbcffffbcffff3f0202ffff3f0202"), false, "AMF3"},
        {Hex("0200086f6e537461"), false, "runs past"},
        {Hex("000102"), false, "runs past"},
        {Bytes(std::string("\x03", 1) + Name("a") + Num()), false, "a property's name length"},
        {Bytes(std::string("\x03", 1) + Name("a") + Num() + std::string("\0\0\x05", 3)), false, "end marker"},
        {Hex("0affffffff00"), false, "strict array counts"},
        {Hex("0c7fffffff41"), false, "long string"},
        {Bytes(deep), false, "nest too deep"},
        {Hex("10000141"), false, "not taken"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(rtmp_amf::CheckAmf0(c.body.data(), c.body.size(), &reason), c.ok)
            << ::testing::PrintToString(c.body);
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
}

TEST(RtmpAmf, MessageTypesLibrtmpMayRead) {
    // The same status body is accepted under 0x14 and 0x12 and refused under 0x11, 0x0F, 0x10 and
    // 0x13, so there the type alone decides. With 0x14 and the body 11 it is the content that
    // decides.
    const std::vector<uint8_t> four(4, 0), six(6, 0), status = Bytes(OnStatus("x"));
    const struct {
        uint8_t type;
        std::vector<uint8_t> body;
        bool ok;
    } cases[] = {
        {0x01, four, true},    {0x01, {0, 0}, false}, {0x05, four, true},  {0x06, {1, 2, 3}, false},
        {0x04, six, true},     {0x04, {0, 3}, false}, {0x08, {}, true},    {0x09, four, true},
        {0x14, status, true},  {0x12, status, true},  {0x14, Hex("11"), false},
        {0x11, status, false}, {0x0F, status, false}, {0x10, status, false}, {0x13, status, false},
        {0x16, four, false},   {0x7F, four, false},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(rtmp_amf::ServerPacketAcceptable(c.type, c.body.data(), c.body.size(), &reason), c.ok)
            << int(c.type) << " " << c.body.size() << " " << reason;
    }
}

// Drives a receiver by hand on a session that is set up but never connected. GoogleTest builds a
// new fixture for each test, while statuses keeps adding up over the Take calls within one test.
class ReceiverMessages : public ::testing::Test {
protected:
    ReceiverMessages() : receiver(1, "", RtmpStatusSink{}, nullptr, nullptr), session(RTMP_Alloc()) { RTMP_Init(session); }
    ~ReceiverMessages() override { RTMP_Free(session); }

    // Hands the receiver one whole message, as the select thread does; the console output.
    std::string Take(uint8_t type, const std::vector<uint8_t>& body) {
        RTMPPacket packet{};
        EXPECT_TRUE(RTMPPacket_Alloc(&packet, static_cast<uint32_t>(body.size())));
        packet.m_packetType = type;
        packet.m_nBodySize = static_cast<uint32_t>(body.size());
        // RTMPPacket_Alloc sets the bytes read to zero, so this must come after it. Librtmp counts
        // a packet as complete when the bytes read equal the body size.
        packet.m_nBytesRead = packet.m_nBodySize;
        std::copy(body.begin(), body.end(), packet.m_body);
        // GoogleTest allows one stderr capture at a time, so each Take must fetch its output
        // before the next one starts.
        testing::internal::CaptureStderr();
        receiver.TakePacket(session, packet, &statuses);
        RTMPPacket_Free(&packet);
        return testing::internal::GetCapturedStderr();
    }

    RtmpMicReceiver receiver;
    RTMP* session;
    std::vector<RtmpPendingStatus> statuses;
};

TEST_F(ReceiverMessages, HostileCommandsAreDroppedBeforeLibrtmp) {
    // Under the address sanitizer these would crash or leak inside librtmp if they reached it.
    for (const auto& body : {Hex("0200016f07"), Hex("11ffffbcffffbcffff3f0202ffff3f0202")}) {
        // The log gives the type in decimal: 0x14 is looked for as 20 and 0x12 as 18.
        EXPECT_NE(Take(0x14, body).find("dropped a message of type 20"), std::string::npos);
        EXPECT_NE(Take(0x12, body).find("dropped a message of type 18"), std::string::npos);
    }
    EXPECT_NE(Take(0x11, Hex("00")).find("AMF3"), std::string::npos);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(ReceiverMessages, AnOnStatusCommandRaisesItsCodeAndMediaGoesToTheRing) {
    EXPECT_EQ(Take(0x14, Bytes(OnStatus("NetStream.Play.Start"))), "");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].code, kRtmpStatusStreamState);
    EXPECT_EQ(statuses[0].text, "NetStream.Play.Start");
    Take(kRtmpVideoPacket, {0x17, 0x01, 0, 0, 0});
    // Take runs on this thread, so the packet must already be in the ring when it returns and no
    // waiting is needed.
    const auto media = receiver.ring().Read();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->body.size(), 5u);
}

}  // namespace
