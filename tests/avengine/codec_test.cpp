/*
 * Checks the colour conversion, the H.264 decoder, the module-backed video codec and the AAC
 * codec. Colour tests use hand-made planes with known values. The stream tests produce files with
 * ffmpeg or an FDK encoder, decode them here and compare the result with ffmpeg's decoding by PSNR
 * or SNR. The module-backed codec runs on FakeModule, which passes pictures through unchanged, so
 * those tests look at the framing: a key flag and a counter before each frame, and the wait for a
 * key frame after a gap.
 */
#include "avengine/codec/AACCodec.h"
#include "avengine/codec/X264CodecNew.h"
#include "avengine/codec/YuvRgb.h"
#include "tests/avengine/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace avstest;

namespace {

// A picture of one flat colour in I420 layout. The chroma sizes round up, so a 3 x 3 picture has 2
// x 2 samples in each chroma plane. v takes its size from u, which works because u is declared
// first.
struct Picture {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Picture(int width, int height, uint8_t Y, uint8_t U, uint8_t V)
        : w(width), h(height), y(static_cast<size_t>(width * height), Y),
          u(static_cast<size_t>((width + 1) / 2 * ((height + 1) / 2)), U), v(u.size(), V)
    {
    }
    // The planes only borrow the vectors' memory, so the Picture must outlive them. The last three
    // values are the row strides, with chroma rounded up like the planes.
    AvsYuvPlanes Planes() const { return {y.data(), u.data(), v.data(), w, (w + 1) / 2, (w + 1) / 2}; }
};

}  // namespace

TEST(YuvToRgb, WhiteAndBlackPoints)
{
    struct Case {
        uint8_t y;
        uint8_t rgb;
    };
    // Luma runs from 16 (black) to 235 (white), and values outside are clamped. In between it is
    // stretched: 126 gives (126 - 16) x 255 / 219 = 128.08, so 128.
    for (const Case c : {Case{235, 255}, Case{16, 0}, Case{255, 255}, Case{0, 0}, Case{126, 128}}) {
        Picture p(2, 2, c.y, 128, 128);
        std::vector<uint8_t> out(12);
        ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), 2, 2, out.data(), out.size()));
        EXPECT_EQ(out, std::vector<uint8_t>(12, c.rgb)) << "Y = " << int(c.y);
    }
}

TEST(YuvToRgb, RowsComeOutBottomUp)
{
    Picture p(4, 4, 16, 128, 128);
    for (int x = 0; x < 4; ++x)
        p.y[static_cast<size_t>(x)] = 235;  // picture row 0 white
    std::vector<uint8_t> out(48);
    ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), 4, 4, out.data(), out.size()));
    // A row is 4 x 3 = 12 bytes, so the last of the four rows starts at byte 36. The white picture
    // row 0 must land there and the black picture row 3 at byte 0.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 36, out.end()), std::vector<uint8_t>(12, 255)) << "last output row";
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(12, 0));
}

TEST(YuvToRgb, PrimaryColoursOfBt601)
{
    // Pure red in limited range: Y 81, U 90, V 240.
    Picture p(2, 2, 81, 90, 240);
    std::vector<uint8_t> out(12);
    ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), 2, 2, out.data(), out.size()));
    // The first output byte is red, then come green and blue. A tolerance of 2 is needed because
    // the 8-bit Y, U and V values are themselves rounded.
    EXPECT_NEAR(out[0], 255, 2);
    EXPECT_NEAR(out[1], 0, 2);
    EXPECT_NEAR(out[2], 0, 2);
}

TEST(YuvToRgb, OddSizesStayInsideTheirBuffers)
{
    for (auto [w, h] : {std::pair{3, 3}, {5, 1}, {1, 5}, {7, 2}, {1, 1}}) {
        Picture p(w, h, 100, 120, 140);
        std::vector<uint8_t> out(static_cast<size_t>(w * h * 3));  // exact: ASan sees any overrun
        EXPECT_TRUE(AvsI420ToRgb24(p.Planes(), w, h, out.data(), out.size())) << w << "x" << h;
        // One byte less than w x h x 3 must be refused: a 3 x 3 picture needs 27 bytes, and 26 are
        // not enough.
        EXPECT_FALSE(AvsI420ToRgb24(p.Planes(), w, h, out.data(), out.size() - 1)) << "capacity is checked";
    }
}

TEST(RgbToYuv, EncodeDirectionRoundTrip)
{
    // A flat colour keeps chroma averaging out of the result, so only rounding separates the
    // values before and after the two conversions.
    Picture p(4, 2, 180, 100, 150);
    std::vector<uint8_t> rgb(24), yuv(12);
    ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), 4, 2, rgb.data(), rgb.size()));
    ASSERT_TRUE(AvsRgb24ToI420(rgb.data(), rgb.size(), 4, 2, yuv.data(), yuv.size()));
    // For 4 x 2 the buffer holds 8 luma bytes, then 2 for U and 2 for V, which is 12 in all. Bytes
    // 0, 8 and 10 are therefore the first sample of each plane.
    EXPECT_NEAR(yuv[0], 180, 2);
    EXPECT_NEAR(yuv[8], 100, 3);
    EXPECT_NEAR(yuv[10], 150, 3);
    // This direction refuses an odd width, whereas AvsI420ToRgb24 accepts one.
    EXPECT_FALSE(AvsRgb24ToI420(rgb.data(), rgb.size(), 3, 2, yuv.data(), yuv.size()));
}

TEST(H264Codec, SizeQueryAndRefusals)
{
    CX264CodecNew codec;
    codec.SetFormat(176, 144, 24);
    EXPECT_EQ(codec.Open(1), 0) << "no encoder";
    int len = -1;
    // A call without input or output asks for the picture size. It is answered from the format
    // alone, even before a successful Open: 176 x 144 x 3 = 76032 bytes.
    EXPECT_EQ(codec.Decode(nullptr, 0, nullptr, 0, &len, 1), 1);
    EXPECT_EQ(len, 176 * 144 * 3);
    const uint8_t junk[] = {0, 0, 0, 1, 9, 0xF0};
    std::vector<uint8_t> out(176 * 144 * 3);
    // The same six bytes are refused twice for different reasons: here no decoder is open, and
    // after Open they contain no picture.
    EXPECT_EQ(codec.Decode(junk, sizeof junk, out.data(), static_cast<int>(out.size()), &len, 1), 0) << "not opened";
    ASSERT_EQ(codec.Open(0), 1);
    EXPECT_EQ(codec.Decode(junk, sizeof junk, out.data(), static_cast<int>(out.size()), &len, 1), 0) << "no picture";
    CX264Codec module(352, 288, 24);
    EXPECT_EQ(module.Open(0), 0) << "no external module is ever loaded";
    // The flag is reported although Open has just failed, so it does not depend on an open codec.
    EXPECT_EQ(module.GetFlags() & CCodec::kFlagConceal, CCodec::kFlagConceal);
}

TEST(H264Codec, DecodesLikeFfmpegAndFollowsASizeChange)
{
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(MakeH264(dir.Path("a.h264"), 176, 144, 1.0));
    ASSERT_TRUE(DecodeRgbReference(dir.Path("a.h264"), dir.Path("a.rgb")));
    const auto units = SplitAccessUnits(ReadFile(dir.Path("a.h264")));
    const auto ref = ReadFile(dir.Path("a.rgb"));
    const size_t frame = 176 * 144 * 3;
    // One reference picture per access unit is what lets the loop below compare unit i with the
    // bytes at i x frame.
    ASSERT_EQ(ref.size(), units.size() * frame);
    ASSERT_TRUE(units[0].keyFrame);

    CX264CodecNew codec;
    codec.SetFormat(352, 288, 24);  // configured for CIF; the stream is QCIF
    ASSERT_EQ(codec.Open(0), 1);
    std::vector<uint8_t> out(352 * 288 * 3);
    int len = -1;
    // The buffer would hold the smaller picture, yet the first one is not delivered. The call
    // succeeds with length 0 and the codec takes over the stream's size, as GetFormat then shows.
    ASSERT_EQ(codec.Decode(units[0].bytes.data(), static_cast<int>(units[0].bytes.size()), out.data(),
                           static_cast<int>(out.size()), &len, 1), 1);
    EXPECT_EQ(len, 0) << "a picture of another size costs one picture";
    int w = 0, h = 0;
    int16_t bits = 0;
    ASSERT_EQ(codec.GetFormat(&w, &h, &bits), 1);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    // Too small an output buffer: decoded, nothing written.
    ASSERT_EQ(codec.Decode(units[1].bytes.data(), static_cast<int>(units[1].bytes.size()), out.data(),
                           static_cast<int>(frame - 1), &len, 1), 1);
    EXPECT_EQ(len, 0);
    // Units 0 and 1 gave no output but were decoded, so the pictures that build on them still come
    // out right. From unit 2 on, every call must deliver a full picture.
    for (size_t i = 2; i < units.size(); ++i) {
        ASSERT_EQ(codec.Decode(units[i].bytes.data(), static_cast<int>(units[i].bytes.size()), out.data(),
                               static_cast<int>(out.size()), &len, 1), 1);
        ASSERT_EQ(len, static_cast<int>(frame));
        int maxDiff = 0;
        const double psnr = Psnr(out.data(), ref.data() + i * frame, frame, &maxDiff);
        // The output need not match ffmpeg's bit for bit: single bytes may differ by up to 4,
        // while the PSNR bound keeps such differences small over the whole picture.
        EXPECT_GE(psnr, 45.0) << "frame " << i;
        EXPECT_LE(maxDiff, 4) << "frame " << i;
    }
}

namespace {

// A stand-in codec module: the "coded" frame is the picture itself, and a picture whose
// first byte is 'K' is a key frame. Handles are these records.
struct FakeModule {
    int quality = -1, setting1 = -1, setting2 = -1;
    int decodeCalls = 0;
    std::vector<uint8_t> picture;
    bool ready = false;

    // Keeps the quality and the two settings in the handle's record, so that a test can read what
    // the codec passed when it opened an encoder.
    static void* EncoderOpen(int, int, int, int quality, int s1, int s2)
    {
        auto* m = new FakeModule;
        m->quality = quality;
        m->setting1 = s1;
        m->setting2 = s2;
        last = m;
        return m;
    }
    static void* DecoderOpen(int, int, int)
    {
        last = new FakeModule;
        return last;
    }
    static void CloseHandle(void* h) { delete static_cast<FakeModule*>(h); }
    static int Encode(void*, const uint8_t* in, int len, uint8_t* out, int capacity, int* key)
    {
        // A frame that does not fit is refused whole, with -1, rather than cut short. The encode
        // test uses this to see how the codec handles a module's failure.
        if (len > capacity)
            return -1;
        std::memcpy(out, in, static_cast<size_t>(len));
        *key = in[0] == 'K';
        return len;
    }
    static int Decode(void* h, const uint8_t* in, int len)
    {
        auto* m = static_cast<FakeModule*>(h);
        // Counted before the input is looked at, so the number shows each time the codec reached
        // the module. Tests use it to tell a frame that was held back from one that was decoded.
        ++m->decodeCalls;
        if (!in || len <= 0)
            return 0;
        m->picture.assign(in, in + len);
        m->ready = true;
        return 1;
    }
    static int SetFormat(void*, int, int, int) { return 1; }
    static int SetQuality(void*, int) { return 1; }
    static int PictureLength(void* h) { return static_cast<int>(static_cast<FakeModule*>(h)->picture.size()); }
    static int CopyPicture(void* h, uint8_t* out, int capacity)
    {
        auto* m = static_cast<FakeModule*>(h);
        const int n = std::min(capacity, static_cast<int>(m->picture.size()));
        std::memcpy(out, m->picture.data(), static_cast<size_t>(n));
        return n;
    }
    static void ReleasePicture(void* h) { static_cast<FakeModule*>(h)->ready = false; }

    // Points at the newest record, whether encoder or decoder, and is valid only until CloseHandle
    // deletes it. A test that opens several codecs must read it right after the Open it is
    // interested in.
    static inline FakeModule* last = nullptr;
    // The entries are matched by position, so they must follow the order of the members of
    // AvsX264Module. CloseHandle appears twice because encoder and decoder handles are the same
    // kind of record.
    static constexpr AvsX264Module kEntries = {&EncoderOpen, &CloseHandle, &Encode,       &DecoderOpen,
                                               &CloseHandle, &Decode,      &SetFormat,    &SetQuality,
                                               &PictureLength, &CopyPicture, &ReleasePicture};
};

// Builds a frame as the codec expects it from the wire: a key flag byte, a counter byte, then the
// coded bytes. Framed(1, 0, {'K'}) is the three bytes 1, 0, 'K'.
std::vector<uint8_t> Framed(uint8_t key, uint8_t counter, std::vector<uint8_t> body)
{
    body.insert(body.begin(), {key, counter});
    return body;
}

}  // namespace

TEST(ModuleCodec, OpenNeedsTwentyFourBitsAndEveryEntryPoint)
{
    // A copy of the full table with one entry taken out, to show that a single missing entry point
    // is enough for Open to fail.
    AvsX264Module noQuality = FakeModule::kEntries;
    noQuality.setQuality = nullptr;
    struct Case {
        int width, bits;
        const AvsX264Module* module;
        int opened;
    };
    for (const Case c : {Case{352, 24, nullptr, 0}, Case{352, 16, &FakeModule::kEntries, 0}, Case{352, 24, &noQuality, 0},
                         Case{352, 24, &FakeModule::kEntries, 1}}) {
        for (int encode : {0, 1}) {
            CX264Codec codec(c.width, 288, c.bits);
            codec.LoadModule(c.module);
            EXPECT_EQ(codec.Open(encode), c.opened) << "bits " << c.bits << " encode " << encode;
            int len = -1;
            const auto frame = Framed(1, 0, {'K'});
            // An open decoder accepts the frame but has no buffer to copy into, so it returns 1
            // with length 0. A codec that is not open, or is open for encoding, returns 0.
            EXPECT_EQ(codec.Decode(frame.data(), 3, nullptr, 0, &len, 1), c.opened && !encode ? 1 : 0);
            EXPECT_EQ(len, 0);
        }
    }
    // The encoder gets the quality capped at 64 below 352 wide, and the settings 5 and 1.
    for (const int width : {176, 352}) {
        CX264Codec codec(width, 144, 24);
        codec.LoadModule(&FakeModule::kEntries);
        ASSERT_EQ(codec.Open(1), 1);
        EXPECT_EQ(FakeModule::last->quality, width < 352 ? 64 : 80);
        EXPECT_EQ(FakeModule::last->setting1, 5);
        EXPECT_EQ(FakeModule::last->setting2, 1);
    }
}

TEST(ModuleCodec, EncodePrefixesKeyFlagAndCounterModulo250)
{
    CX264Codec codec(176, 144, 24);
    codec.LoadModule(&FakeModule::kEntries);
    ASSERT_EQ(codec.Open(1), 1);
    std::vector<uint8_t> out(16);
    int len = -1;
    const uint8_t key[] = {'K', 1, 2};
    const uint8_t delta[] = {'d', 3};
    ASSERT_EQ(codec.Encode(key, 3, out.data(), 16, &len), 1);
    EXPECT_EQ(len, 5) << "the length includes the prefix";
    // Two prefix bytes and three coded bytes make 5. The key flag is 1, taken from the module's
    // answer to the leading 'K', and the first counter sent is 2.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{1, 2, 'K', 1, 2}))
        << "the counter is incremented first, then sent plus one";
    std::vector<int> counters;
    // Frame n carries (n + 1) modulo 250: frame 2 carries 3, frame 248 carries 249, and frames 249
    // to 251 carry 0, 1 and 2. The range is just long enough to cross the wrap.
    for (int frame = 2; frame <= 251; ++frame) {
        ASSERT_EQ(codec.Encode(delta, 2, out.data(), 16, &len), 1);
        ASSERT_EQ(len, 4);
        EXPECT_EQ(out[0], 0);
        if (frame == 2 || frame >= 248)
            counters.push_back(out[1]);
    }
    EXPECT_EQ(counters, (std::vector<int>{3, 249, 0, 1, 2}));
    // The prefix takes 2 bytes. A buffer of 1 cannot hold it, and a buffer of 4 leaves 2 bytes for
    // a coded frame of 3.
    EXPECT_EQ(codec.Encode(delta, 2, out.data(), 1, &len), 0) << "no room for the prefix";
    EXPECT_EQ(codec.Encode(key, 3, out.data(), 4, &len), 0) << "no room for the coded frame";
    EXPECT_EQ(len, 0);
}

// A frame is passed on only if its counter follows the last one modulo 250. After a gap, delta
// frames are held back until a key frame comes, because they build on a picture that was lost. The
// key frame's own counter becomes the new starting point, whatever its value.
TEST(ModuleCodec, DecodeWaitsForAKeyFrameAfterACounterGap)
{
    CX264Codec codec(176, 144, 24);
    codec.LoadModule(&FakeModule::kEntries);
    ASSERT_EQ(codec.Open(0), 1);
    // Taken right after Open, while the newest record is this decoder's.
    FakeModule* module = FakeModule::last;
    struct Step {
        uint8_t key, counter, body;
        bool waiting;
    };
    const Step steps[] = {
        {0, 1, 'a', false},   // before any key frame the expected counter starts at 0
        {0, 3, 'b', true},    // 2 is missing
        {1, 7, 'K', false},   // a key frame sets the expected counter
        {0, 8, 'c', false},
        {0, 10, 'd', true},   // 9 is missing
        {0, 11, 'e', true},   // still waiting, even in sequence
        {1, 248, 'K', false},
        {0, 249, 'f', false},
        {0, 0, 'g', false},   // the counter wraps at 250
        {0, 1, 'h', false},
    };
    std::vector<uint8_t> out(64);
    for (const Step& s : steps) {
        // The count is taken before each step, so the difference shows whether this one frame
        // reached the module.
        const int calls = module->decodeCalls;
        const auto frame = Framed(s.key, s.counter, {s.body, 0x55});
        int len = -1;
        // Holding a frame back is not an error: the call still returns 1, and only the zero length
        // and the unchanged call count show it.
        EXPECT_EQ(codec.Decode(frame.data(), static_cast<int>(frame.size()), out.data(), 64, &len, 1), 1);
        EXPECT_EQ(codec.WaitingForKeyFrame(), s.waiting) << "counter " << int(s.counter);
        EXPECT_EQ(module->decodeCalls - calls, s.waiting ? 0 : 1) << "counter " << int(s.counter);
        if (s.waiting) {
            EXPECT_EQ(len, 0);
        } else {
            ASSERT_EQ(len, 2) << "counter " << int(s.counter);
            EXPECT_EQ(out[0], s.body) << "the module got the bytes after the prefix";
        }
    }
    int len = -1;
    const uint8_t oneByte[] = {1};
    EXPECT_EQ(codec.Decode(oneByte, 1, out.data(), 64, &len, 1), 0) << "shorter than the prefix";
    EXPECT_EQ(len, 0);
}

TEST(ModuleCodec, APictureIsHandedOutOnce)
{
    CX264Codec codec(176, 144, 24);
    codec.LoadModule(&FakeModule::kEntries);
    ASSERT_EQ(codec.Open(0), 1);
    std::vector<uint8_t> out(8);
    int len = -1;
    const auto frame = Framed(1, 0, {'K', 9});
    ASSERT_EQ(codec.Decode(frame.data(), 4, out.data(), 8, &len, 1), 1);
    EXPECT_EQ(len, 2);
    // A call without input asks for a picture again. The one from the first frame was already
    // handed out, so the length must be 0 and the old picture is not repeated.
    EXPECT_EQ(codec.Decode(nullptr, 0, out.data(), 8, &len, 1), 1);
    EXPECT_EQ(len, 0) << "no new picture, nothing copied again";
    // Nine coded bytes become a picture of nine bytes, one more than the buffer of 8. The call
    // succeeds, but nothing is delivered, not even a cut picture.
    const auto next = Framed(0, 1, {'x', 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(codec.Decode(next.data(), static_cast<int>(next.size()), out.data(), 8, &len, 1), 1);
    EXPECT_EQ(len, 0) << "a picture larger than the caller's buffer is not written";
}

// Runs frames through the encoder's prefix and the decoder's check together. The encoder's first
// counter is 2, while a new decoder would expect 1, so the sequence has to begin with a key frame;
// the first text starts with 'K' for that reason.
TEST(ModuleCodec, EncodedFramesDecodeInOrder)
{
    CX264Codec encoder(176, 144, 24), decoder(176, 144, 24);
    encoder.LoadModule(&FakeModule::kEntries);
    decoder.LoadModule(&FakeModule::kEntries);
    ASSERT_EQ(encoder.Open(1), 1);
    ASSERT_EQ(decoder.Open(0), 1);
    std::vector<uint8_t> coded(16), picture(16);
    for (const char* text : {"Kab", "cd", "ef", "Kgh"}) {
        int len = -1, got = -1;
        const auto* in = reinterpret_cast<const uint8_t*>(text);
        ASSERT_EQ(encoder.Encode(in, static_cast<int>(std::strlen(text)), coded.data(), 16, &len), 1);
        ASSERT_EQ(decoder.Decode(coded.data(), len, picture.data(), 16, &got, 1), 1);
        EXPECT_EQ(std::string(picture.begin(), picture.begin() + got), text);
    }
}

// Object types 2, 5 and 29 are AAC-LC, HE-AAC and HE-AAC v2. The pairs sit on both sides of each
// limit: for 44100 Hz stereo, 16000 to 44000 gives 29, while 15999 and 44001 give 5. At 48000 Hz
// the upper limit lies between 63999 and 64000. Mono stays at 5 even at 500000, and only the
// stereo case with 320000 gives 2.
TEST(AacCodec, ObjectTypeRule)
{
    struct Case {
        int bitrate, rate, channels, aot;
    };
    const Case cases[] = {{20000, 44100, 2, 29}, {16000, 44100, 2, 29}, {44000, 44100, 2, 29}, {44001, 44100, 2, 5},
                          {15999, 44100, 2, 5},  {63999, 48000, 2, 29}, {64000, 48000, 2, 5},  {96000, 48000, 2, 5},
                          {320000, 48000, 2, 2}, {32000, 44100, 1, 5},  {500000, 48000, 1, 5}, {20000, 32000, 2, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(AvsAacObjectType(c.bitrate, c.rate, c.channels), c.aot) << c.bitrate << " " << c.rate << " " << c.channels;
}

TEST(AacCodec, ConfigurationsSeenOnTheWire)
{
    const std::vector<uint8_t> heV2 = AvsAacConfigFor(20000, 44100, 2);
    const std::vector<uint8_t> he = AvsAacConfigFor(32000, 44100, 1);
    const std::vector<uint8_t> he48 = AvsAacConfigFor(96000, 48000, 2);
    ASSERT_GE(heV2.size(), 4u);
    ASSERT_GE(he.size(), 4u);
    ASSERT_GE(he48.size(), 4u);
    // Only the first four bytes are compared, so a configuration may be longer than that.
    EXPECT_EQ(std::vector<uint8_t>(heV2.begin(), heV2.begin() + 4), (std::vector<uint8_t>{0xeb, 0x8a, 0x08, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(he.begin(), he.begin() + 4), (std::vector<uint8_t>{0x2b, 0x8a, 0x08, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(he48.begin(), he48.begin() + 4), (std::vector<uint8_t>{0x2b, 0x11, 0x88, 0x00}));
}

TEST(AacCodec, FormatAndUnsupportedChannels)
{
    CAACCodec codec;
    // The bit rate is accepted in two units: 20 is taken as kbit/s and becomes 20000, while 96000
    // is taken as bit/s and stays as it is.
    codec.SetFormat(20, 44100, 2, 16);
    EXPECT_EQ(codec.Bitrate(), 20000);
    codec.SetFormat(96000, 48000, 2, 16);
    EXPECT_EQ(codec.Bitrate(), 96000);
    CAACCodec seven;
    seven.SetFormat(64, 48000, 7, 16);
    // The complaint about seven channels is written while the codec opens, so the capture must
    // start before Open. Open still returns 1: for a decoder the message is a warning, not a
    // failure.
    testing::internal::CaptureStderr();
    EXPECT_EQ(seven.Open(0), 1) << "the decoder opens without a configuration";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unsupported WAV channels 7"), std::string::npos);
    EXPECT_EQ(seven.Open(0), 0) << "already open";
    int len = -1;
    std::vector<uint8_t> pcm(8192);
    CAACCodec closed;
    EXPECT_EQ(closed.Decode(pcm.data(), 10, pcm.data(), 8192, &len, 1), 0);
}

namespace {

struct AacCase {
    const char* name;
    int rate, channels, bitrate, aot;  // aot 0: ffmpeg's own LC encoder
    bool adts;                         // ADTS frames as they are, else raw frames
    bool lg;                           // raw frames behind the "lg" header
};

// Builds an 8-byte header: the letters "lg", the length of the raw frame in two bytes with the low
// one first, and four zeros. A frame of 300 bytes has 0x2C, 0x01 as its length. The header itself
// is not counted.
std::vector<uint8_t> Lg(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> p{0x6C, 0x67, static_cast<uint8_t>(raw.size()), static_cast<uint8_t>(raw.size() >> 8), 0, 0, 0, 0};
    p.insert(p.end(), raw.begin(), raw.end());
    return p;
}

}  // namespace

class AacStreams : public ::testing::TestWithParam<AacCase> {};

// Each case makes a tone, encodes it to ADTS, lets ffmpeg decode that file as the reference, and
// decodes the same frames with CAACCodec. Both sides start from the same coded data, so coding
// loss cancels out and the SNR measures only how the two decoders differ.
TEST_P(AacStreams, DecodeLikeFfmpeg)
{
    const AacCase c = GetParam();
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    // In stereo the two channels differ in pitch and level, so swapped or merged channels would
    // show up as a low SNR.
    const std::string source = c.channels == 1 ? "sine=frequency=440:sample_rate=" + std::to_string(c.rate)
                                               : "aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=" + std::to_string(c.rate);
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + source + "' -t 3 -ac " +
                      std::to_string(c.channels) + " -f s16le '" + dir.Path("in.pcm") + "'"));
    if (c.aot)
        ASSERT_TRUE(Shell(FdkaacEncoder() + " '" + dir.Path("in.pcm") + "' " + std::to_string(c.rate) + " " +
                          std::to_string(c.channels) + " " + std::to_string(c.bitrate) + " " + std::to_string(c.aot) + " '" +
                          dir.Path("a.adts") + "'"));
    else
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f s16le -ar " + std::to_string(c.rate) + " -ac " +
                          std::to_string(c.channels) + " -i '" + dir.Path("in.pcm") + "' -c:a aac -b:a " +
                          std::to_string(c.bitrate) + " -f adts '" + dir.Path("a.adts") + "'"));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i '" + dir.Path("a.adts") + "' -f s16le -ac " +
                      std::to_string(c.channels) + " '" + dir.Path("ref.pcm") + "'"));
    const auto frames = SplitAdts(ReadFile(dir.Path("a.adts")));
    ASSERT_GT(frames.size(), 20u);

    CAACCodec codec;
    codec.SetFormat(c.bitrate / 1000, c.rate, c.channels, 16);
    ASSERT_EQ(codec.Open(0), 1);
    std::vector<uint8_t> pcm(44100), all;
    for (const auto& f : frames) {
        std::vector<uint8_t> payload = f;
        // Raw frames lose their ADTS header and with it the sample rate and channel count. The
        // decoder then has only the values given to SetFormat to go by.
        if (!c.adts)
            payload.erase(payload.begin(), payload.begin() + static_cast<long>(AdtsHeaderLength(f)));
        if (c.lg)
            payload = Lg(payload);
        int len = 0;
        // Calls that give no output add nothing. A decoder may need some frames before it delivers
        // sound, and the offset search below makes up for a different start.
        if (codec.Decode(payload.data(), static_cast<int>(payload.size()), pcm.data(), static_cast<int>(pcm.size()), &len, 1) == 1)
            all.insert(all.end(), pcm.begin(), pcm.begin() + len);
    }
    int channels = 0, rate = 0;
    ASSERT_EQ(codec.DecodedFormat(&channels, &rate), 1);
    // For HE-AAC these are the values after the decoder's extension stages, not those of the core
    // stream, which runs at half the rate and, in v2, carries one channel.
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.rate);
    int offset = 0;
    const double snr = SnrBestOffset(AsSamples(ReadFile(dir.Path("ref.pcm"))), AsSamples(all), c.channels, 4096, 4096, &offset);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, 60.0) << c.name << " offset " << offset;
}

TEST(AacCodec, AFrameLargerThanTheBufferIsRefusedNotWrittenPast)
{
    // Six channels of AAC-LC make 6144 samples (12288 bytes) a frame. Buffers of 8192 to
    // 16383 bytes once let the decoder write 8192 samples into them.
    ASSERT_TRUE(HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
    TempDir dir;
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=48000' -t 1 -ac 6 "
                      "-c:a aac -b:a 256k -f adts '" + dir.Path("six.adts") + "'"));
    const auto frames = SplitAdts(ReadFile(dir.Path("six.adts")));
    ASSERT_GT(frames.size(), 10u);
    // The cases close in on the limit of 12288 bytes: 12287 must give no output and 12288 must
    // work. A capacity well above 8192 bytes may still be too small.
    const struct {
        int capacity;
        bool decodes;
    } cases[] = {{8192, false}, {10000, false}, {12287, false}, {12288, true}, {16383, true}};
    for (const auto& c : cases) {
        CAACCodec codec;
        codec.SetFormat(256, 48000, 6, 16);
        ASSERT_EQ(codec.Open(0), 1);
        int decoded = 0;
        for (const auto& f : frames) {
            // The vector is as large as the stated capacity and no larger, so under a memory
            // checker a write past the end would show.
            std::vector<uint8_t> pcm(static_cast<size_t>(c.capacity));  // exactly this much room
            int len = 0;
            if (codec.Decode(f.data(), static_cast<int>(f.size()), pcm.data(), c.capacity, &len, 1) == 1) {
                ++decoded;
                EXPECT_LE(len, c.capacity);
            }
        }
        // One decoded frame is enough to count as working, because the first frames may yield
        // nothing. A buffer that is too small must not yield a single one.
        EXPECT_EQ(decoded > 0, c.decodes) << c.capacity << " bytes of room";
    }
}

// The raw-frame cases pair bit rate, sample rate and channels with the object type that
// ObjectTypeRule expects, for example 20000 stereo with 29. That match matters, because without a
// header the codec must work out the stream type from the format alone. The names become part of
// the test names, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, AacStreams,
                         ::testing::Values(AacCase{"he_aac_mono", 44100, 1, 32000, 5, false, false},
                                           AacCase{"he_aac_v2", 44100, 2, 20000, 29, false, false},
                                           AacCase{"he_aac_48k", 48000, 2, 96000, 5, false, false},
                                           AacCase{"adts_lc", 44100, 2, 128000, 0, true, false},
                                           AacCase{"lg_framed", 44100, 1, 32000, 5, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
