/*
 * Checks the two framings, chat room and push, by packing bodies and cutting frames out of byte
 * streams. Packed frames are compared with ones built independently by the WireFrames helpers, and
 * accepted sizes are also unpacked again. Cutting has three outcomes: 1 for a whole frame, 0 when
 * more bytes are needed, and an error code when the stream is broken. The caller owns the stream
 * buffer and must drop the consumed bytes before cutting the next frame.
 */
#include "RoomKernel/base/pack/NetPack.h"
#include "tests/roomkernel/WireFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace roomkernel_test;

namespace {

// One call's outcome. The body is filled in only when result is 1, so an error or an incomplete
// frame leaves it empty.
struct Cut {
    int result;
    std::string body;
    int consumed;
};

Cut Unpack(CNetPack& pack, const ByteVector& in) {
    std::vector<char> out(DEF_MAX_BUFFER_LEN, 0);
    int outLength = DEF_MAX_BUFFER_LEN;
    // A value no real cut gives, so a consumed count that was not written shows up.
    int consumed = -1;
    const int result = pack.Unpack(reinterpret_cast<const char*>(in.data()), int(in.size()), out.data(), &outLength, &consumed);
    Cut cut{result, {}, consumed};
    if (result == 1)
        cut.body.assign(out.data(), outLength);
    return cut;
}

// Returns the frame, or nothing when packing was refused; the refusal code is then available
// through result. A smaller capacity lets a test provoke refusals for lack of room.
ByteVector Pack(CNetPack& pack, const std::string& body, int capacity = DEF_MAX_BUFFER_LEN, int* result = nullptr) {
    std::vector<char> out(capacity);
    int outLength = capacity;
    const int r = pack.Pack(body.data(), int(body.size()), out.data(), &outLength);
    if (result)
        *result = r;
    if (r <= 0)
        return {};
    EXPECT_EQ(r, outLength);
    return ByteVector(out.begin(), out.begin() + outLength);
}

TEST(ChatRoomFrame, MatchesTheWireLayoutWithSequenceNumbers) {
    CNetPackCRS pack;
    EXPECT_EQ(Pack(pack, "abc"), CrsFrame("abc", 0));
    EXPECT_EQ(Pack(pack, "abc"), CrsFrame("abc", 1));
    // Jumps to the last 16-bit number, so that the wrap to 0 is reached with two more frames.
    pack.SetNextSequence(65535);
    EXPECT_EQ(Pack(pack, "x"), CrsFrame("x", 65535));
    EXPECT_EQ(Pack(pack, "x"), CrsFrame("x", 0)) << "the counter wraps";
}

TEST(ChatRoomFrame, BodySizeLimits) {
    // A frame is 13 bytes around a packet that holds a two-byte length and the body, rounded up to
    // a multiple of 8. Body 6 gives 8 + 13 = 21 and body 7 gives 16 + 13 = 29. Body 2542 fills
    // 2544 and makes 2557, while 2543 needs 2552 + 13 = 2565, past the 2560 limit. From 2559 on,
    // the body and its length alone exceed 2560, which has its own code.
    const struct {
        int body;
        int result;  // frame length, or the refusal code
    } cases[] = {
        {0, 21}, {1, 21}, {6, 21}, {7, 29}, {2542, 2557}, {2543, CNetPack::kFrameTooLong},
        {2558, CNetPack::kFrameTooLong}, {2559, CNetPack::kBodyTooLong}, {2560, CNetPack::kBodyTooLong},
        {2561, CNetPack::kBodyTooLong},
    };
    for (const auto& c : cases) {
        CNetPackCRS pack;
        int result = 0;
        ByteVector frame = Pack(pack, std::string(c.body, 'b'), DEF_MAX_BUFFER_LEN, &result);
        EXPECT_EQ(result, c.result) << c.body;
        if (result > 0) {
            EXPECT_EQ(Unpack(pack, frame).body, std::string(c.body, 'b'));
        }
    }
    CNetPackCRS pack;
    int result = 0;
    Pack(pack, "abcdef", 5, &result);
    EXPECT_EQ(result, CNetPack::kBodyTooLong) << "output smaller than the body";
    // Six bytes need a frame of 21, so 20 is one short even though the body itself would fit.
    Pack(pack, "abcdef", 20, &result);
    EXPECT_EQ(result, CNetPack::kFrameTooLong);
}

TEST(ChatRoomFrame, CutsFromDribblesAndBackToBackFrames) {
    CNetPackCRS pack;
    ByteVector first = CrsFrame("first body", 0);
    ByteVector second = CrsFrame(std::string(300, 's'), 1);
    ByteVector stream = first;
    stream.insert(stream.end(), second.begin(), second.end());

    Cut cut = Unpack(pack, stream);
    ASSERT_EQ(cut.result, 1);
    EXPECT_EQ(cut.body, "first body");
    EXPECT_EQ(cut.consumed, int(first.size()));
    // Only the first frame, 29 bytes, was consumed; without this step the same frame would be cut
    // again.
    stream.erase(stream.begin(), stream.begin() + cut.consumed);
    cut = Unpack(pack, stream);
    ASSERT_EQ(cut.result, 1);
    EXPECT_EQ(cut.body, std::string(300, 's'));

    ByteVector buffered;
    for (size_t i = 0; i < second.size(); ++i) {
        buffered.push_back(second[i]);
        cut = Unpack(pack, buffered);
        if (i + 1 < second.size()) {
            // Each proper prefix must ask for more bytes and never report an error.
            ASSERT_EQ(cut.result, 0) << "after " << i + 1 << " bytes";
        }
    }
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(cut.consumed, int(second.size()));
}

TEST(ChatRoomFrame, BrokenStreamsAreReported) {
    CNetPackCRS pack;
    const ByteVector good = CrsFrame("hello", 0);
    // Changes one byte in a copy and leaves good as it is, so each case is broken in a single
    // place.
    auto with = [&](size_t index, uint8_t value) {
        ByteVector frame = good;
        frame[index] = value;
        return frame;
    };
    // Markers and both lengths agree on a packet of 0 bytes, so the frame passes the outer checks
    // and fails only at deciphering.
    ByteVector zeroPacket = {1, 2, 3, 0, 0, 1, 0, 0, 4, 5, 6, 0, 0};
    ByteVector hugeHeader = {1, 2, 3, 0x01, 0x0B};  // 2817 > 2560, noticed from the header alone
    ByteVector declaredTooLong = good;
    {
        // A packet whose deciphered length prefix exceeds the packet.
        ReferenceBlowfish cipher("Kom;7vaT");
        // The prefix declares 7 body bytes, but an 8-byte packet has room for 6 after the two-byte
        // prefix.
        uint8_t block[8] = {7, 0, 0, 0, 0, 0, 0, 0};
        cipher.Blocks(block, 8, true);
        declaredTooLong = {1, 2, 3, 8, 0, 1, 0, 0};
        for (uint8_t byte : block)
            declaredTooLong.push_back(byte);
        // The trailer repeats the packet length of 8, so that the trailer check passes and the
        // inner length is what fails.
        for (uint8_t byte : {4, 5, 6, 8, 0})
            declaredTooLong.push_back(byte);
    }
    const struct {
        const char* what;
        ByteVector in;
        int result;
    } cases[] = {
        {"12 bytes", ByteVector(good.begin(), good.begin() + 12), 0},
        {"bad start", with(1, 9), CNetPack::kBadStart},
        {"bad start seen in the first byte", {7}, CNetPack::kBadStart},
        {"length beyond the limit", hugeHeader, CNetPack::kBadLength},
        {"bad end marker", with(good.size() - 4, 9), CNetPack::kBadEnd},
        {"trailer differs", with(good.size() - 2, 9), CNetPack::kTrailerMismatch},
        {"empty packet", zeroPacket, CNetPack::kDecipherFailed},
        {"declared length beyond the packet", declaredTooLong, CNetPack::kDecipherFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unpack(pack, c.in).result, c.result) << c.what;
}

TEST(PushFrame, LayoutLimitsAndCutting) {
    CNetPackMPS pack;
    EXPECT_EQ(Pack(pack, std::string(10, 'x')), MpsFrame(ByteVector(10, 'x')));
    EXPECT_EQ(Pack(pack, std::string(10, 'x'))[2], 16) << "big-endian length 00 10";
    // The capacity is exactly the body plus the 6 bytes of framing, the tightest fit that must
    // still succeed.
    EXPECT_EQ(Pack(pack, std::string(2560, 'x'), 2566).size(), 2566u);
    int result = 0;
    Pack(pack, std::string(2561, 'x'), 4000, &result);
    EXPECT_EQ(result, CNetPack::kBodyTooLong);

    Cut empty = Unpack(pack, {3, 0, 6, 0, 0, 7});
    EXPECT_EQ(empty.result, 1);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(empty.consumed, 6);

    // The length counts the whole frame, so anything below 6 is impossible, and 0x0A07 = 2567
    // means a body of 2561. Both are refused before the rest of the frame arrives.
    const struct {
        const char* what;
        ByteVector in;
        int result;
    } cases[] = {
        {"nothing", {}, 0},
        {"start byte only", {3}, 0},
        {"incomplete", {3, 0, 8, 0, 0, 'a'}, 0},
        {"bad start", {4, 0, 6, 0, 0, 7}, CNetPack::kBadStart},
        {"length below 6", {3, 0, 5, 0, 0}, CNetPack::kBadLength},
        {"body above 2560", {3, 0x0A, 0x07}, CNetPack::kBadLength},
        {"bad end", {3, 0, 7, 0, 0, 'a', 8}, CNetPack::kBadEnd},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unpack(pack, c.in).result, c.result) << c.what;

    ByteVector frame = MpsFrame(ByteVector{'p', 'u', 's', 'h'});
    ByteVector buffered;
    Cut cut{};
    for (uint8_t byte : frame) {
        // Looks at the result of the previous byte before adding the next one; the result after
        // the last byte is checked below the loop.
        EXPECT_EQ(cut.result, 0);
        buffered.push_back(byte);
        cut = Unpack(pack, buffered);
    }
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(cut.body, "push");
}

}  // namespace
