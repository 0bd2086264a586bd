// Settings reader, relay frames and records, the proxy request and the SOCKS datagram header.
#include "avengine/net/AvsIni.h"
#include "avengine/net/AvsRelayFrame.h"
#include "avengine/net/AvsRelaySocket.h"
#include "avengine/net/AvsSocks5.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A literal passed here ends at its first zero byte, because it is converted to std::string on the
// way.
Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Packing reports success with a positive result. The failure is an EXPECT because a function that
// returns a value cannot use ASSERT.
Bytes Frame(const std::string& record, uint16_t sequence = 7)
{
    Bytes frame;
    EXPECT_GT(AvsRelayPack(reinterpret_cast<const uint8_t*>(record.data()), record.size(), sequence, &frame), 0);
    return frame;
}

std::string RecordOf(const Bytes& frame)
{
    Bytes record;
    EXPECT_EQ(AvsRelayUnpack(frame.data(), frame.size(), &record, nullptr), kAvsRelayFrameOk);
    return std::string(record.begin(), record.end());
}

}  // namespace

TEST(IniReader, FindsKeysInTheirSection)
{
    // The text mixes line endings, blanks inside the brackets and around the equals sign, a
    // commented-out Port ahead of the real one, and a duplicate key.
    const std::string text =
        "; relay settings\n"
        "[Client]\nIP=10.0.0.1\n"
        "[ server ]\r\n"
        "  ip =  192.168.1.20  \r\n"
        "# Port=1\n"
        "Port=8080\n"
        "Port=9090\n"
        "Empty=\n"
        "[Other]\nName=x\n";
    // Empty and Name differ on purpose: a key without a value counts as found, while a key that
    // exists only in another section does not.
    const struct {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"Server", "IP", true, "192.168.1.20"},  // names compare without case, blanks trimmed
        {"Server", "Port", true, "8080"},        // the first of duplicate keys
        {"Server", "Empty", true, ""},
        {"Server", "Name", false, ""},           // a key of another section
        {"Client", "Port", false, ""},
        {"Missing", "IP", false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(AvsIniFind(text, c.section, c.key, &value), c.found) << c.section << "." << c.key;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.section << "." << c.key;
        }
    }
}

TEST(IniReader, FileLookupsFallBackToDefaults)
{
    // mkstemp writes the final name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/carrier-ini-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The port is too large for an int, and Bad starts with digits but does not end with them.
    const std::string text = "[Server]\nIP=relay.example.test\nPort=70000000000\nBad=12abc\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    char out[8];
    // Filled with non-zero bytes so that a missing terminator would show in the string comparison.
    std::memset(out, 'x', sizeof out);
    // Seven characters plus the terminator fill the buffer, and the result is the length after
    // cutting, not the full length of the value.
    EXPECT_EQ(AvsIniGetString("Server", "IP", "d", out, sizeof out, path), 7);
    EXPECT_STREQ(out, "relay.e") << "bounded to size - 1";
    EXPECT_EQ(AvsIniGetString("Server", "Nope", "default", out, sizeof out, path), 7);
    EXPECT_STREQ(out, "default");
    // A null, empty or blank default all give an empty string, so the blank is trimmed from a
    // default too.
    for (const char* blankDefault : {static_cast<const char*>(nullptr), "", " "}) {
        EXPECT_EQ(AvsIniGetString("Server", "Nope", blankDefault, out, sizeof out, path), 0);
        EXPECT_STREQ(out, "");
    }
    // A missing file is treated like a missing key, and the default is cut to the buffer just as a
    // value is: eight letters become seven.
    EXPECT_EQ(AvsIniGetString("Server", "IP", "fallback", out, sizeof out, "/nonexistent/KQSocket.ini"), 7);
    EXPECT_STREQ(out, "fallbac");

    EXPECT_EQ(AvsIniGetInt("Server", "Port", 80, path), 2147483647) << "clamped, not wrapped";
    // Reading stops at the first character that is not a digit, so 12abc gives 12 and not the
    // default.
    EXPECT_EQ(AvsIniGetInt("Server", "Bad", 80, path), 12);
    EXPECT_EQ(AvsIniGetInt("Server", "Nope", 80, path), 80);
    EXPECT_EQ(AvsIniGetInt("Server", "Port", 443, "/nonexistent/KQSocket.ini"), 443);
    unlink(path);
}

TEST(RelayFrame, LayoutAndRoundTrip)
{
    // Sizes 6 and 7 lie on either side of a block boundary, and an empty record still needs one
    // block.
    for (size_t size : {0u, 1u, 6u, 7u, 1000u}) {
        const std::string record(size, 'r');
        const Bytes frame = Frame(record, 0x1234);
        // The packet is the record with a two-byte length in front, rounded up to blocks of eight:
        // 6 + 2 gives 8, while 7 + 2 gives 16. The other 13 bytes of the frame are an 8-byte
        // header and a 5-byte tail of end marker and repeated length.
        const size_t packet = (size + 2 + 7) / 8 * 8;
        ASSERT_EQ(frame.size(), packet + 13) << size;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 3), (Bytes{1, 2, 3}));
        // Lengths and sequence numbers are stored low byte first.
        EXPECT_EQ(frame[3] | frame[4] << 8, static_cast<int>(packet));
        EXPECT_EQ(frame[5], 1);
        EXPECT_EQ(frame[6] | frame[7] << 8, 0x1234);
        EXPECT_EQ(Bytes(frame.end() - 5, frame.end() - 2), (Bytes{4, 5, 6}));
        EXPECT_EQ(frame[frame.size() - 2] | frame[frame.size() - 1] << 8, static_cast<int>(packet));
        Bytes out;
        uint16_t sequence = 0;
        ASSERT_EQ(AvsRelayUnpack(frame.data(), frame.size(), &out, &sequence), kAvsRelayFrameOk);
        EXPECT_EQ(std::string(out.begin(), out.end()), record);
        EXPECT_EQ(sequence, 0x1234);
    }
    Bytes frame;
    // With its two-byte prefix this makes 65536, one more than the 16-bit length field can
    // express.
    const Bytes huge(65534, 0);
    EXPECT_EQ(AvsRelayPack(huge.data(), huge.size(), 0, &frame), -1) << "a packet of 65536 bytes";
    // The largest record that fits: 65526 + 2 is 65528, a multiple of eight, whereas one byte more
    // would round up to 65536.
    const Bytes largest(65526, 0);
    EXPECT_GT(AvsRelayPack(largest.data(), largest.size(), 0, &frame), 0);
}

TEST(RelayFrame, DamagedFramesAreRefused)
{
    const Bytes good = Frame("a record");
    // The record takes a 16-byte packet in a 29-byte frame, and the offsets follow from that.
    // Raising the header length to 24 calls for 37 bytes, so the frame counts as short before its
    // tail is looked at.
    const struct {
        const char* name;
        size_t at;
        uint8_t value;
        int result;
    } cases[] = {
        {"start marker", 1, 9, kAvsRelayFrameBadStart},
        {"end marker", good.size() - 4, 9, kAvsRelayFrameBadEnd},
        {"trailing length", good.size() - 2, 8, kAvsRelayFrameBadTrailer},
        {"header length", 3, 24, kAvsRelayFrameShort},
        {"packet", 8, 0x55, kAvsRelayFrameBadPacket},
    };
    for (const auto& c : cases) {
        Bytes frame = good;
        frame[c.at] = c.value;
        // Changing one byte of ciphertext would give an unpredictable length, so this case builds
        // a block whose deciphered content is known.
        if (c.result == kAvsRelayFrameBadPacket) {
            // a packet whose deciphered length prefix exceeds it
            Bytes plain(16, 0);
            // Read low byte first, the prefix becomes 255, far more than a 16-byte packet can
            // hold.
            plain[0] = 0xFF;
            uint32_t l, r;
            std::memcpy(&l, plain.data(), 4);
            std::memcpy(&r, plain.data() + 4, 4);
            // The block is enciphered in place as two 32-bit halves, then laid over the first
            // eight bytes after the header.
            AvsRelayCipher().EncryptBlock(&l, &r);
            std::memcpy(frame.data() + 8, &l, 4);
            std::memcpy(frame.data() + 12, &r, 4);
        }
        EXPECT_EQ(AvsRelayUnpack(frame.data(), frame.size(), nullptr, nullptr), c.result) << c.name;
    }
    // Twelve bytes are one less than the markers and fields of an empty frame.
    EXPECT_EQ(AvsRelayUnpack(good.data(), 12, nullptr, nullptr), kAvsRelayFrameShort);
}

TEST(RelayQueue, CutsFramesOutOfAByteStream)
{
    AvsRelayQueue queue;
    const Bytes a = Frame("first");
    const Bytes b = Frame("second");
    // The two last bytes look like the start of a marker, but the next byte is the 1 of the real
    // one; the search must drop the false start without losing the true one.
    Bytes stream = Of("junk\x01\x02");  // garbage, including a marker prefix
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), b.begin(), b.end());
    std::vector<std::string> records;
    Bytes frame;
    // Pieces of three bytes split markers, headers and packets across appends, so the queue has to
    // keep its place between calls.
    for (size_t i = 0; i < stream.size(); i += 3) {
        const size_t n = std::min<size_t>(3, stream.size() - i);
        ASSERT_EQ(queue.Append(stream.data() + i, static_cast<int>(n)), 0);
        while (queue.TakeFrame(&frame) == 1)
            records.push_back(RecordOf(frame));
    }
    EXPECT_EQ(records, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.Held(), 0);
}

TEST(RelayQueue, SkipsWhatCannotBeAFrame)
{
    const Bytes good = Frame("kept");
    // Every stream is something unusable followed by one good frame, and a single TakeFrame must
    // get past the first to return the second.
    auto withPrefix = [&](Bytes prefix) {
        prefix.insert(prefix.end(), good.begin(), good.end());
        return prefix;
    };
    Bytes zeroLength = {1, 2, 3, 0, 0, 1, 0, 0, 4, 5, 6, 0, 0};
    Bytes badTrailer = Frame("lost");
    // Turns the repeated length from 8 into 0, so it no longer agrees with the header.
    badTrailer[badTrailer.size() - 2] ^= 8;
    Bytes badEnd = Frame("lost");
    // Overwrites the first byte of the end marker, five bytes from the end.
    badEnd[badEnd.size() - 5] = 0;
    // Waiting for the rest of such a frame would hold back the good one behind it forever.
    Bytes tooLong = {1, 2, 3, 0xF8, 0xFF};  // 65528 + 13 exceeds the buffer
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"empty packet", withPrefix(zeroLength)},
        {"trailing length differs", withPrefix(badTrailer)},
        {"no end marker", withPrefix(badEnd)},
        {"longer than the buffer", withPrefix(tooLong)},
    };
    for (const auto& c : cases) {
        AvsRelayQueue queue;
        ASSERT_EQ(queue.Append(c.stream.data(), static_cast<int>(c.stream.size())), 0);
        Bytes frame;
        ASSERT_EQ(queue.TakeFrame(&frame), 1) << c.name;
        EXPECT_EQ(RecordOf(frame), "kept") << c.name;
    }
}

TEST(RelayQueue, WaitsForPartsAndBoundsTheBuffer)
{
    AvsRelayQueue queue;
    const Bytes frame = Frame(std::string(100, 'x'));
    Bytes out;
    // The whole frame is 104 + 13 = 117 bytes, so the first 20 include its header but not its end.
    ASSERT_EQ(queue.Append(frame.data(), 20), 0);
    EXPECT_EQ(queue.TakeFrame(&out), 0);
    // The header alone shows that 117 exceeds the limit of 50, so the frame is given up at once
    // and the bytes held are dropped.
    EXPECT_EQ(queue.TakeFrame(&out, 50), 0) << "longer than the caller allows: skipped";
    EXPECT_EQ(queue.Held(), 0);

    ASSERT_EQ(queue.Append(frame.data(), static_cast<int>(frame.size())), 0);
    // A frame of exactly the permitted size is still accepted.
    EXPECT_EQ(queue.TakeFrame(&out, frame.size()), 1);

    // Exactly the capacity of the buffer. Append accepts any content; sorting frames from noise is
    // left to TakeFrame.
    const Bytes junk(65535, 0xAA);
    EXPECT_EQ(queue.Append(junk.data(), static_cast<int>(junk.size())), 0);
    EXPECT_EQ(queue.Space(), 0);
    EXPECT_EQ(queue.Append(junk.data(), 1), -1);
    EXPECT_EQ(queue.Held(), 0) << "an overflowing append clears the buffer";
    EXPECT_EQ(queue.Append(nullptr, 1), -1);

    // One byte must be held first, so that adding the largest int to the count would overflow.
    ASSERT_EQ(queue.Append(junk.data(), 1), 0);
    EXPECT_EQ(queue.Append(junk.data(), std::numeric_limits<int>::max()), -1)
        << "a length that overflows the held count is refused, not copied";
    EXPECT_EQ(queue.Held(), 0);
}

TEST(RelayQueue, SequenceIsIncrementedBeforeUse)
{
    AvsRelayQueue queue;
    // The increment wraps at 16 bits, so the first frame after 0xFFFF carries 0 and the next one
    // 1.
    queue.SetSequence(0xFFFF);
    Bytes frame;
    ASSERT_GT(queue.Pack(Bytes{1}, &frame), 0);
    EXPECT_EQ(frame[6] | frame[7] << 8, 0);
    ASSERT_GT(queue.Pack(Bytes{1}, &frame), 0);
    EXPECT_EQ(frame[6] | frame[7] << 8, 1);
}

TEST(RelayRecords, LayoutsAndLengthChecks)
{
    // inet_addr returns network byte order, so the address appears in the records in its written
    // order, while ports are stored low byte first.
    const uint32_t loopback = inet_addr("127.0.0.1");
    EXPECT_EQ(AvsRelayHelloRecord(loopback), (Bytes{1, 0, 127, 0, 0, 1, 0, 0}));

    Bytes record;
    ASSERT_TRUE(AvsRelayDatagramRecord(loopback, 0x1F90, "ab", 2, &record));
    EXPECT_EQ(record, (Bytes{3, 127, 0, 0, 1, 0x90, 0x1F, 2, 0, 'a', 'b'}));
    ASSERT_TRUE(AvsRelayDatagramByNameRecord("host", 80, "z", 1, &record));
    EXPECT_EQ(record, (Bytes{6, 0, 0, 0, 0, 80, 0, 4, 0, 'h', 'o', 's', 't', 1, 0, 'z'}));
    // The datagram record has a tighter limit than the frame: with its nine-byte header this would
    // be 65519 bytes, which AvsRelayPack could still take.
    const Bytes tooBig(65510, 0);
    EXPECT_FALSE(AvsRelayDatagramRecord(loopback, 1, tooBig.data(), static_cast<int>(tooBig.size()), &record));
    // With a null name the record ends after address and port; with a name the address is zero,
    // and a two-byte length and the name follow.
    ASSERT_TRUE(AvsRelayStreamConnectRecord(loopback, nullptr, 80, &record));
    EXPECT_EQ(record, (Bytes{1, 1, 127, 0, 0, 1, 80, 0}));
    ASSERT_TRUE(AvsRelayStreamConnectRecord(0, "h", 80, &record));
    EXPECT_EQ(record, (Bytes{1, 1, 0, 0, 0, 0, 80, 0, 1, 0, 'h'}));

    AvsRelayDatagram d;
    // The low byte comes first again, so 0x50, 0 is port 80 and 3, 0 the length of the data.
    const Bytes received = {4, 10, 0, 0, 2, 0x50, 0, 3, 0, 'x', 'y', 'z'};
    ASSERT_TRUE(AvsRelayReadDatagram(received, &d));
    EXPECT_EQ(d.address, inet_addr("10.0.0.2"));
    EXPECT_EQ(d.port, 80);
    EXPECT_EQ(std::string(d.data, d.data + d.length), "xyz");
    // The header promises four bytes and only three follow.
    EXPECT_FALSE(AvsRelayReadDatagram(Bytes{4, 10, 0, 0, 2, 0x50, 0, 4, 0, 'x', 'y', 'z'}, &d))
        << "length beyond the record";
    EXPECT_FALSE(AvsRelayReadDatagram(Bytes{4, 10, 0, 0, 2, 0x50, 0, 0}, &d)) << "header cut short";

    AvsRelayHelloReply reply;
    // The port bytes 0x39, 0x30 read as 0x3039, which is 12345.
    ASSERT_TRUE(AvsRelayReadHelloReply(Bytes{1, 1, 127, 0, 0, 1, 0x39, 0x30}, &reply));
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.port, 12345);
    EXPECT_FALSE(AvsRelayReadHelloReply(Bytes{1, 1, 127, 0, 0, 1, 0x39}, &reply));
    uint8_t result = 9;
    EXPECT_FALSE(AvsRelayReadStreamReply(Bytes{1}, &result));
    // Bytes after the result are tolerated, but a reply too short to contain it is not.
    EXPECT_TRUE(AvsRelayReadStreamReply(Bytes{1, 1, 0xEE}, &result));
    EXPECT_EQ(result, 1);
}

TEST(HttpTunnel, Base64AndTheConnectRequest)
{
    // The lengths run through every remainder modulo three, and so through two, one and no padding
    // characters.
    const struct {
        const char* in;
        const char* out;
    } vectors[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors)
        EXPECT_EQ(AvsBase64Encode(v.in, std::strlen(v.in)), v.out);
    // The output is 268 characters, long enough to reveal an encoder that wraps its lines.
    const std::string longText(200, 'a');
    EXPECT_EQ(AvsBase64Encode(longText.data(), longText.size()).find('\r'), std::string::npos)
        << "a header value stays on one line";

    std::string request;
    ASSERT_TRUE(AvsHttpConnectRequest("relay.test", 443, "user", "secret", &request));
    EXPECT_EQ(request,
              "CONNECT relay.test:443 HTTP/1.1\r\n"
              "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
              "Accept: */*\r\n"
              "Content-Type: text/html\r\n"
              "Proxy-Connection: Keep-Alive\r\n"
              "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(AvsHttpConnectRequest("h", 1, nullptr, nullptr, &request));
    // Missing credentials are encoded as a lone colon, which is Og== in Base64.
    EXPECT_NE(request.find("Basic Og==\r\n"), std::string::npos) << "sent even without credentials";
    // A line break in the host would add a header of its own, and a blank would split the request
    // line.
    for (const char* bad : {"", "relay.test\r\nX: y", "two words"})
        EXPECT_FALSE(AvsHttpConnectRequest(bad, 443, "", "", &request)) << bad;
}

TEST(HttpTunnel, StatusOfTheAnswer)
{
    // Zero means that no status was found. Extra blanks before the number are skipped, but the
    // search does not go on to the next line, and an overlong number is capped instead of
    // overflowing.
    const struct {
        const char* reply;
        int status;
    } cases[] = {{"HTTP/1.0 200 Connection established\r\n\r\n", 200},
                 {"HTTP/1.1 407 Proxy Authentication Required\r\n", 407},
                 {"HTTP/1.1  403\r\n", 403},
                 {"HTTP/1.1\r\n200", 0},
                 {"garbage", 0},
                 {"", 0},
                 {"HTTP/1.1 99999999999999 x", 999999999}};
    for (const auto& c : cases)
        EXPECT_EQ(AvsHttpStatus(c.reply), c.status) << c.reply;
}

TEST(Socks5Datagram, HeaderAndItsRemoval)
{
    std::vector<uint8_t> header;
    ASSERT_TRUE(AvsSocks5DatagramHeader("10.1.2.3", 0x1234, &header));
    // SOCKS puts the high byte of the port first, the opposite of the relay records.
    EXPECT_EQ(header, (Bytes{0, 0, 0, 1, 10, 1, 2, 3, 0x12, 0x34}));
    ASSERT_TRUE(AvsSocks5DatagramHeader("media", 80, &header));
    EXPECT_EQ(header, (Bytes{0, 0, 0, 3, 5, 'm', 'e', 'd', 'i', 'a', 0, 80}));
    // The length of a name is stored in one byte, so 255 characters is the most it can describe.
    EXPECT_FALSE(AvsSocks5DatagramHeader(std::string(256, 'n').c_str(), 80, &header));

    // The result is the number of data bytes left: 12 bytes less a 10-byte header gives 2. Type 4
    // is passed through whole, header included, and a header cut short gives -1.
    const struct {
        const char* name;
        Bytes datagram;
        int result;
        const char* data;
        uint16_t port;
    } cases[] = {
        {"address", {0, 0, 0, 1, 10, 1, 2, 3, 0x12, 0x34, 'h', 'i'}, 2, "hi", 0x1234},
        {"name", {0, 0, 0, 3, 1, 'm', 0, 80, 'x'}, 1, "x", 80},
        {"name cut short", {0, 0, 0, 3, 9, 'm', 0, 80}, -1, "", 0},
        {"address cut short", {0, 0, 0, 1, 10, 1, 2, 3, 0x12}, -1, "", 0},
        {"no header", {0, 0}, -1, "", 0},
        {"other type unchanged", {0, 0, 0, 4, 'r'}, 5, "", 0},
    };
    for (const auto& c : cases) {
        // The header is removed in place, so each case works on a copy and the original stays
        // available for comparison.
        Bytes buf = c.datagram;
        AvsSocks5Source source;
        const int n = AvsSocks5StripHeader(buf.data(), static_cast<int>(buf.size()), &source);
        EXPECT_EQ(n, c.result) << c.name;
        // The data is expected at the front of the buffer, where the removal moves it; whatever
        // lies beyond n is not looked at.
        if (n > 0 && source.type != 4) {
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), c.data) << c.name;
            EXPECT_EQ(source.port, c.port) << c.name;
        }
        if (n > 0 && source.type == 4) {
            EXPECT_EQ(buf, c.datagram) << c.name;
        }
    }
    // The name in the datagram has no terminator, so the comparison below shows that the reader
    // adds one after its two characters.
    Bytes named = {0, 0, 0, 3, 2, 'a', 'b', 0, 1, 'd'};
    AvsSocks5Source source;
    ASSERT_EQ(AvsSocks5StripHeader(named.data(), static_cast<int>(named.size()), &source), 1);
    EXPECT_STREQ(source.name, "ab");
}
