// The player's packet handling and decoders on FLV tags made by ffmpeg, compared with
// ffmpeg's own decode of the same file; key-frame gating; the parsers of the sequence
// headers.
#include "avengine/rtmp/RtmpCodecs.h"
#include "avengine/rtmp/RtmpReceiver.h"
#include "tests/avengine-carriers/support/Daemon.h"
#include "tests/avengine-carriers/support/MediaFixture.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fdk-aac/aacenc_lib.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace carrierstest;

namespace {

using Bytes = std::vector<uint8_t>;

// Digits are taken in pairs, so "0142c0" gives the three bytes 01 42 c0 and an empty string gives
// an empty vector. An odd last digit is dropped, and std::stoi throws on a pair that does not
// start with a hex digit.
Bytes Hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// What one microphone handed to its callbacks.
struct Delivered {
    std::vector<Bytes> frames;
    // Samples of all channels interleaved, joined over every OnAudio call; pcmChunks keeps the
    // byte length of each call, so the split into chunks can still be checked.
    std::vector<int16_t> pcm;
    std::vector<int> pcmChunks;
    std::vector<int> statuses;
    RtmpVideoInfo video{};
    RtmpAudioInfo audio{};
};

// The callbacks reach their results through this pointer, because the users registered by Harness
// are all null. Only one Harness may be alive at a time: a second would take over the first one's
// deliveries, and its destructor would leave null behind.
Delivered* g_delivered = nullptr;

void OnStatus(int32_t code, void*, const void* info, int32_t)
{
    g_delivered->statuses.push_back(code);
    // What info points to depends on the code, so it is cast only after the code has been matched.
    if (code == kRtmpStatusVideoSize)
        g_delivered->video = *static_cast<const RtmpVideoInfo*>(info);
    if (code == kRtmpStatusAudioReady)
        std::memcpy(&g_delivered->audio, info, sizeof(RtmpAudioInfo));
}

void OnVideo(const char*, const void* rgb, int32_t length)
{
    const auto* p = static_cast<const uint8_t*>(rgb);
    g_delivered->frames.emplace_back(p, p + length);
}

void OnAudio(int*, const void* pcm, int32_t length)
{
    const auto* p = static_cast<const int16_t*>(pcm);
    // length is in bytes and the vector holds 16-bit samples: a chunk of 4096 bytes adds 2048
    // values, which is 1024 per channel in stereo.
    g_delivered->pcm.insert(g_delivered->pcm.end(), p, p + length / 2);
    g_delivered->pcmChunks.push_back(length);
}

// A microphone whose packet handling runs on the test's thread (its own thread, started
// without an address, only stores the callbacks and ends).
struct Harness {
    Delivered delivered;
    // Declared before the receiver, which is given its address: members are built in this order
    // and destroyed in reverse, so the context outlives its user.
    RtmpSelectContext select;
    RtmpMicReceiver receiver{0, "", RtmpStatusSink{&OnStatus, nullptr}, &select, nullptr};
    explicit Harness(int32_t bitrate = 96)
    {
        // Must come before Start, which hands over callbacks that write through g_delivered.
        g_delivered = &delivered;
        receiver.Start(&OnAudio, nullptr, &OnVideo, nullptr, bitrate);
        receiver.Stop();
        // Kind 0 is sound and kind 1 is video. Both are switched on so that packets fed by a test
        // reach the decoders.
        receiver.SetState(0, 1);
        receiver.SetState(1, 1);
    }
    ~Harness() { g_delivered = nullptr; }
    void Feed(const std::vector<RtmpMediaPacket>& tags)
    {
        for (const auto& tag : tags)
            receiver.HandlePacket(tag);
    }
    void Feed(const RtmpMediaPacket& tag) { receiver.HandlePacket(tag); }
};

// The best SNR of delivered PCM against the reference over alignments of up to two frames
// either way (decoders differ in their start-up delay, not in what they decode).
double AlignedSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& delivered, int channels,
                  size_t* overlap)
{
    // If no alignment overlaps, for example because nothing was delivered, this value is returned
    // and *overlap stays as the caller set it. Callers therefore start overlap at 0.
    double best = -100;
    // Shifts count single 16-bit values and move by whole sample groups, so a left sample is never
    // compared with a right one. Stereo runs from -4096 to 4096 in steps of 2 and mono from -2048
    // to 2048 in steps of 1, 4097 alignments either way.
    const long maxShift = 2048L * channels;
    for (long shift = -maxShift; shift <= maxShift; shift += channels) {
        const size_t a = shift < 0 ? static_cast<size_t>(-shift) : 0;
        const size_t b = shift > 0 ? static_cast<size_t>(shift) : 0;
        // Without this check the unsigned subtractions below would wrap for a shift longer than
        // one of the recordings.
        if (a >= reference.size() || b >= delivered.size())
            continue;
        const size_t n = std::min(reference.size() - a, delivered.size() - b);
        const double snr = Snr(reference.data() + a, delivered.data() + b, n);
        // The overlap is recorded with the winning score, so a caller can tell a match over the
        // whole recording from a good score on a short piece.
        if (snr > best) {
            best = snr;
            *overlap = n;
        }
    }
    return best;
}

// Fixtures are made once and shared by the suite through static members, since each one needs a
// run of ffmpeg. The directory must exist before the first Media call, and pointers returned by
// Media end with the suite.
class RtmpDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = lumora::testing::makeTempDir("rtmp-decode"); }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(dir_);
        media_.clear();
    }
    // Looks up by name alone: a later call with a known name gets the first fixture, whatever spec
    // it passes. The pointer stays valid while more fixtures are added, because std::map does not
    // move its elements.
    static const MediaFixture* Media(const std::string& name, const MediaSpec& spec)
    {
        auto it = media_.find(name);
        if (it == media_.end()) {
            // Filled as a local and stored only on success, so a failed attempt leaves no entry
            // and the next call tries again.
            MediaFixture fixture;
            std::string error;
            if (!MakeMedia(dir_, name, spec, &fixture, &error)) {
                // ADD_FAILURE is used because the ASSERT macros return without a value and cannot
                // stand in a function that returns a pointer.
                ADD_FAILURE() << error;
                return nullptr;
            }
            it = media_.emplace(name, std::move(fixture)).first;
        }
        return &it->second;
    }
    static std::string dir_;
    static std::map<std::string, MediaFixture> media_;
};
std::string RtmpDecode::dir_;
std::map<std::string, MediaFixture> RtmpDecode::media_;

MediaSpec Spec(int width, int height, int rate, int channels, int slices, double seconds,
               const char* referenceScaler = "")
{
    MediaSpec s;
    s.referenceScaler = referenceScaler;
    s.width = width;
    s.height = height;
    s.sampleRate = rate;
    s.channels = channels;
    s.slices = slices;
    s.seconds = seconds;
    return s;
}

}  // namespace

TEST_F(RtmpDecode, PicturesAndSoundMatchFfmpegsDecode)
{
    const struct {
        const char* name;
        MediaSpec spec;
    } cases[] = {
        // two NAL units a picture; 48 kHz mono
        {"cif-mono48", Spec(320, 240, 48000, 1, 2, 2.0)},
        // larger than 576 x 432; 44.1 kHz stereo
        {"vga-stereo44", Spec(640, 480, 44100, 2, 1, 1.0)},
        // width and height not multiples of 8 (cropped), which are converted with accurate
        // rounding; 22.05 kHz stereo
        {"odd-stereo22", Spec(330, 250, 22050, 2, 3, 1.0, "fast_bilinear+accurate_rnd")},
    };
    for (const auto& c : cases) {
        const MediaFixture* media = Media(c.name, c.spec);
        ASSERT_TRUE(media);
        ASSERT_FALSE(media->frames.empty());
        // A new harness for each case starts with a fresh receiver and empty results. Packets are
        // handled on this thread, so the results can be read as soon as Feed returns.
        Harness h;
        h.Feed(ReadFlvTags(media->flv));

        EXPECT_EQ(h.delivered.statuses, (std::vector<int>{kRtmpStatusVideoSize, kRtmpStatusAudioReady}))
            << c.name << ": the size is known from the sequence header";
        EXPECT_EQ(h.delivered.video.width, c.spec.width) << c.name;
        EXPECT_EQ(h.delivered.video.height, c.spec.height) << c.name;
        EXPECT_EQ(h.delivered.video.word12, 12);
        EXPECT_EQ(h.delivered.video.word10, 10);
        // Has to be fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(h.delivered.frames.size(), media->frames.size()) << c.name;
        // The lowest PSNR of the pictures decides; an average could hide one badly decoded picture
        // among many good ones.
        double worst = 99;
        for (size_t i = 0; i < media->frames.size(); ++i) {
            ASSERT_EQ(h.delivered.frames[i].size(), media->frames[i].size()) << c.name << " frame " << i;
            worst = std::min(worst, Psnr(media->frames[i].data(), h.delivered.frames[i].data(), media->frames[i].size()));
        }
        EXPECT_GE(worst, 40.0) << c.name;

        EXPECT_EQ(h.delivered.audio.channels, c.spec.channels) << c.name;
        EXPECT_EQ(int{h.delivered.audio.sampleRate}, c.spec.sampleRate) << c.name;
        EXPECT_EQ(int{h.delivered.audio.bits}, 16);
        // The harness default of 96 becomes 96000, which does not fit in 16 bits: 96000 - 65536 =
        // 30464 is the value expected.
        EXPECT_EQ(int{h.delivered.audio.bitrate}, 96000 & 0xFFFF) << "kbit/s made bit/s, low 16 bits";
        // One AAC-LC frame holds 1024 samples per channel at two bytes each, so a chunk is 2048
        // bytes in mono and 4096 in stereo.
        for (int chunk : h.delivered.pcmChunks)
            ASSERT_EQ(chunk, 1024 * c.spec.channels * 2) << c.name;
        size_t overlap = 0;
        EXPECT_GE(AlignedSnr(media->pcm, h.delivered.pcm, c.spec.channels, &overlap), 40.0) << c.name;
        // The best alignment must cover the reference except for at most two frames (4096 values
        // in stereo), so a decode that stops early fails even if its beginning matches.
        EXPECT_GE(overlap + 2048u * c.spec.channels, media->pcm.size()) << c.name;
    }
}

TEST_F(RtmpDecode, KeyFramesGateVideoAndStateSwitchesStopDelivery)
{
    const MediaFixture* media = Media("cif-mono48", Spec(320, 240, 48000, 1, 2, 2.0));
    ASSERT_TRUE(media);
    const auto tags = ReadFlvTags(media->flv);
    std::vector<RtmpMediaPacket> video, audio;
    // Whatever is not video lands in the audio list, whose first entry is used below as the audio
    // sequence header.
    for (const auto& t : tags)
        (t.type == kRtmpVideoPacket ? video : audio).push_back(t);
    ASSERT_GE(video.size(), 4u);
    // These references, and the pointers in the table below, point into the vector, so nothing may
    // be added to it from here on.
    const RtmpMediaPacket& header = video[0];
    const RtmpMediaPacket& key = video[1];
    const RtmpMediaPacket& inter = video[2];
    // Confirms the order the cases rely on. In an FLV video tag a zero second byte marks the
    // sequence header, and the high four bits of the first byte are 1 for a key frame and 2 for an
    // inter frame.
    ASSERT_EQ(header.body[1], 0);
    ASSERT_EQ(key.body[0] >> 4, 1);
    ASSERT_EQ(inter.body[0] >> 4, 2);
    // A larger inter frame would open the gate by its size alone, and the first case would no
    // longer test its type.
    ASSERT_LE(inter.body.size(), 6000u);
    RtmpMediaPacket largeInter = inter;
    // One byte above the limit, padded with zeros. The type bits still say inter frame, so only
    // the size can open the gate; the table expects the gate open but no picture.
    largeInter.body.resize(6001, 0);

    const struct {
        const char* name;
        std::vector<const RtmpMediaPacket*> packets;
        bool seen;
        size_t frames;
    } cases[] = {
        {"a small non-key packet is discarded", {&header, &inter}, false, 0},
        {"a key frame opens the gate", {&header, &key, &inter}, true, 2},
        {"a packet over 6000 bytes counts as a key frame", {&header, &largeInter}, true, 0},
        {"nothing before a sequence header", {&key, &inter}, false, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        for (const auto* p : c.packets)
            h.Feed(*p);
        EXPECT_EQ(h.receiver.keyFrameSeen(), c.seen) << c.name;
        EXPECT_EQ(h.delivered.frames.size(), c.frames) << c.name;
    }

    Harness h;
    h.Feed(header);
    h.Feed(key);
    ASSERT_TRUE(h.receiver.keyFrameSeen());
    h.receiver.SetState(1, 0);
    EXPECT_FALSE(h.receiver.keyFrameSeen()) << "video off forgets the key frame";
    h.Feed(inter);
    h.receiver.SetState(1, 1);
    // Small and not a key frame, so it is dropped although video is on again: the gate closed when
    // video was switched off.
    h.Feed(inter);
    EXPECT_EQ(h.delivered.frames.size(), 1u) << "off, then waiting for a key frame";
    // No sequence header is fed again, so this also shows that the video decoder's configuration
    // survives switching off and on.
    h.Feed(key);
    EXPECT_EQ(h.delivered.frames.size(), 2u);

    h.Feed(audio[0]);
    h.receiver.SetState(0, 0);
    h.Feed(audio[1]);
    EXPECT_TRUE(h.delivered.pcm.empty()) << "audio off";
    h.receiver.SetState(0, 1);
    // Sound has no gate: the first packet after switching on is delivered, with the configuration
    // read from audio[0] before the switch.
    h.Feed(audio[2]);
    EXPECT_EQ(h.delivered.pcmChunks.size(), 1u);
}

namespace {

// HE-AAC made with FDK-AAC's encoder: the AudioSpecificConfig and raw frames of a tone.
bool EncodeHeAac(int aot, int channels, int rate, int frames, Bytes* asc, std::vector<Bytes>* out)
{
    HANDLE_AACENCODER encoder = nullptr;
    if (aacEncOpen(&encoder, 0, channels) != AACENC_OK)
        return false;
    aacEncoder_SetParam(encoder, AACENC_AOT, aot);
    aacEncoder_SetParam(encoder, AACENC_SAMPLERATE, rate);
    aacEncoder_SetParam(encoder, AACENC_CHANNELMODE, channels == 1 ? MODE_1 : MODE_2);
    aacEncoder_SetParam(encoder, AACENC_BITRATE, channels == 1 ? 32000 : 24000);
    // Raw access units carry no header of their own, which is the form an FLV audio tag holds; the
    // configuration travels separately in confBuf.
    aacEncoder_SetParam(encoder, AACENC_TRANSMUX, TT_MP4_RAW);
    AACENC_InfoStruct info{};
    // A call with null buffers makes the encoder apply the parameters set above. It has to come
    // before aacEncInfo, whose frameLength and confBuf depend on them.
    if (aacEncEncode(encoder, nullptr, nullptr, nullptr, nullptr) != AACENC_OK || aacEncInfo(encoder, &info) != AACENC_OK) {
        aacEncClose(&encoder);
        return false;
    }
    asc->assign(info.confBuf, info.confBuf + info.confSize);
    // frameLength is per channel, while the encoder's sample counts cover all channels: 2048 for
    // HE-AAC v2 becomes 4096 values.
    const int samples = static_cast<int>(info.frameLength) * channels;
    std::vector<INT_PCM> pcm(static_cast<size_t>(samples));
    std::vector<UCHAR> encoded(8192);
    // Runs on across frames, so the sine has no phase jump where one input frame meets the next.
    long t = 0;
    // The encoder may return nothing for its first inputs because of its delay, so up to eight
    // extra input frames are allowed: at most 28 calls for 20 frames.
    for (int f = 0; f < frames + 8 && static_cast<int>(out->size()) < frames; ++f) {
        for (int i = 0; i < samples; i += channels, ++t)
            for (int ch = 0; ch < channels; ++ch)
                pcm[static_cast<size_t>(i + ch)] = static_cast<INT_PCM>(8000 * std::sin(2 * M_PI * 440.0 * t / rate));
        void* inPtr = pcm.data();
        // Sizes are in bytes and the element sizes tell the encoder how to read them: two bytes
        // for a PCM sample, one for the bitstream.
        INT inId = IN_AUDIO_DATA, inSize = samples * 2, inElem = 2;
        void* outPtr = encoded.data();
        INT outId = OUT_BITSTREAM_DATA, outSize = static_cast<INT>(encoded.size()), outElem = 1;
        AACENC_BufDesc inDesc{1, &inPtr, &inId, &inSize, &inElem};
        AACENC_BufDesc outDesc{1, &outPtr, &outId, &outSize, &outElem};
        AACENC_InArgs inArgs{samples, 0};
        AACENC_OutArgs outArgs{};
        if (aacEncEncode(encoder, &inDesc, &outDesc, &inArgs, &outArgs) != AACENC_OK)
            break;
        if (outArgs.numOutBytes > 0)
            out->emplace_back(encoded.begin(), encoded.begin() + outArgs.numOutBytes);
    }
    aacEncClose(&encoder);
    return static_cast<int>(out->size()) == frames;
}

RtmpMediaPacket AudioTag(uint8_t packetType, const Bytes& data)
{
    RtmpMediaPacket tag;
    tag.type = kRtmpAudioPacket;
    tag.body.resize(2 + data.size());
    // The high four bits, 10, mean AAC in FLV. The byte is the same for every stream, mono or
    // stereo, so the format reported in the tests has to come from the AudioSpecificConfig.
    // packetType is 0 for that configuration and 1 for a raw frame.
    tag.body[0] = 0xAF;
    tag.body[1] = packetType;
    std::copy(data.begin(), data.end(), tag.body.begin() + 2);
    return tag;
}

}  // namespace

TEST(RtmpAudioConfig, DecoderFollowsTheStreamsOwnConfiguration)
{
    // The info columns describe the decoded output. SBR doubles the 1024 samples of the core
    // frame, hence 2048 for both HE-AAC cases.
    const struct {
        const char* name;
        int aot, channels, rate;
        int infoChannels, infoRate, samplesPerFrame;
    } cases[] = {
        {"HE-AAC mono", 5, 1, 44100, 1, 44100, 2048},
        {"HE-AAC v2 (parametric stereo)", 29, 2, 44100, 2, 44100, 2048},
        {"AAC-LC 32 kHz mono", 2, 1, 32000, 1, 32000, 1024},
    };
    for (const auto& c : cases) {
        Bytes asc;
        std::vector<Bytes> frames;
        ASSERT_TRUE(EncodeHeAac(c.aot, c.channels, c.rate, 20, &asc, &frames)) << c.name;
        Harness h(48);
        h.Feed(AudioTag(0, asc));
        ASSERT_EQ(h.delivered.statuses, (std::vector<int>{kRtmpStatusAudioReady})) << c.name;
        EXPECT_EQ(h.delivered.audio.channels, c.infoChannels) << c.name;
        EXPECT_EQ(int{h.delivered.audio.sampleRate}, c.infoRate) << c.name;
        EXPECT_EQ(int{h.delivered.audio.bitrate}, 48000) << c.name;
        for (const auto& frame : frames)
            h.Feed(AudioTag(1, frame));
        // Allows two frames for decoder start-up, so 18 chunks are enough for 20 frames. The
        // subtraction cannot wrap, because EncodeHeAac succeeds only with exactly the count asked
        // for.
        ASSERT_GE(h.delivered.pcmChunks.size(), frames.size() - 2) << c.name;
        for (int chunk : h.delivered.pcmChunks)
            EXPECT_EQ(chunk, c.samplesPerFrame * c.infoChannels * 2) << c.name;
        // The tone comes through: its level settles near the encoder's input level.
        const auto& pcm = h.delivered.pcm;
        double energy = 0;
        // Only the second half is measured, which keeps the start-up silence of encoder and
        // decoder out of the level.
        for (size_t i = pcm.size() / 2; i < pcm.size(); ++i)
            energy += static_cast<double>(pcm[i]) * pcm[i];
        const double rms = std::sqrt(energy / static_cast<double>(pcm.size() - pcm.size() / 2));
        // A sine with peak 8000 has an RMS of about 5657, so the accepted range is roughly 2828 to
        // 8485.
        EXPECT_GT(rms, 8000 / std::sqrt(2.0) * 0.5) << c.name;
        EXPECT_LT(rms, 8000 / std::sqrt(2.0) * 1.5) << c.name;
    }
}

TEST(RtmpAudioConfig, BrokenHeadersLeaveNoDecoder)
{
    // "11" ends inside the rate index, "1e88" holds the reserved rate index 13, and "f8" begins an
    // extended object type whose remaining bits are absent.
    for (const char* asc : {"", "11", "1e88", "f8"}) {
        Harness h;
        h.Feed(AudioTag(0, Hex(asc)));
        EXPECT_TRUE(h.delivered.statuses.empty()) << asc;
        h.Feed(AudioTag(1, Hex("21100503a0")));
        EXPECT_TRUE(h.delivered.pcm.empty()) << asc;
    }
}

TEST(RtmpParsers, AudioSpecificConfig)
{
    const struct {
        const char* asc;
        bool ok;
        // sampleRate is the core rate and outputRate the rate after SBR. "1188" splits into 00010
        // 0011 0001: type 2, index 3 for 48000 Hz, one channel. "2b8a0800" adds a second index, 4,
        // which raises 22050 to 44100.
        int objectType, sampleRate, channels, outputRate;
    } cases[] = {
        {"1188", true, 2, 48000, 1, 48000},
        {"1210", true, 2, 44100, 2, 44100},
        {"2b8a0800", true, 5, 22050, 1, 44100},
        {"eb8a0800", true, 29, 22050, 1, 44100},
        {"2b118800", true, 5, 24000, 2, 48000},
        {"17802b1108", true, 2, 22050, 1, 22050},  // explicit 24-bit rate
        {"1688", false, 0, 0, 0, 0},               // rate index 13 is reserved
        {"2b", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes data = Hex(c.asc);
        RtmpAudioConfig config;
        ASSERT_EQ(RtmpParseAudioConfig(data.data(), data.size(), &config), c.ok) << c.asc;
        if (!c.ok)
            continue;
        EXPECT_EQ(config.objectType, c.objectType) << c.asc;
        EXPECT_EQ(config.sampleRate, c.sampleRate) << c.asc;
        EXPECT_EQ(config.channelConfig, c.channels) << c.asc;
        EXPECT_EQ(config.outputRate, c.outputRate) << c.asc;
    }
}

TEST(RtmpParsers, AvcConfigurationAndNalUnits)
{
    // version 1, profile 66, length size 4, one SPS "67 42", one PPS "68"
    const Bytes good = Hex("0142c01effe100026742010001" "68");
    RtmpAvcConfig config;
    ASSERT_TRUE(RtmpParseAvcConfig(good.data(), good.size(), &config));
    // Stored as one less in the low two bits of the fifth byte: ff gives 3 + 1 = 4. The broken
    // record with fe gives 2 + 1 = 3, which is refused.
    EXPECT_EQ(config.lengthSize, 4);
    EXPECT_EQ(config.sps, (std::vector<Bytes>{Hex("6742")}));
    EXPECT_EQ(config.pps, (std::vector<Bytes>{Hex("68")}));
    // Variations of the good record. In the second, the SPS claims nine bytes where only six are
    // left.
    const struct {
        const char* name;
        const char* hex;
    } broken[] = {
        {"version 0", "0042c01effe100026742010001" "68"},
        {"SPS longer than the record", "0142c01effe100096742010001" "68"},
        {"no PPS", "0142c01effe10002674200"},
        {"PPS count without PPS", "0142c01effe1000267420101"},
        {"length size 3", "0142c01efee100026742010001" "68"},
        {"cut short", "0142c0"},
    };
    for (const auto& b : broken) {
        const Bytes data = Hex(b.hex);
        EXPECT_FALSE(RtmpParseAvcConfig(data.data(), data.size(), &config)) << b.name;
    }

    std::vector<uint8_t> annexB;
    const Bytes two = Hex("00000002" "0911" "00000001" "65");
    ASSERT_TRUE(RtmpNalUnitsToAnnexB(two.data(), two.size(), 4, &annexB));
    EXPECT_EQ(annexB, Hex("000000010911" "0000000165"));
    // Two-byte lengths become four-byte start codes, so 7 bytes grow to 11. The vector still holds
    // the previous result, so the comparison also shows that the output is replaced and not
    // appended to.
    const Bytes shortLength = Hex("0002" "0911" "0001" "65");
    ASSERT_TRUE(RtmpNalUnitsToAnnexB(shortLength.data(), shortLength.size(), 2, &annexB));
    EXPECT_EQ(annexB, Hex("000000010911" "0000000165"));
    // A length of nine with two bytes left, input shorter than the length field, and empty input,
    // which counts as a failure and not as zero units.
    for (const char* bad : {"00000009" "0911", "000000", ""}) {
        const Bytes data = Hex(bad);
        EXPECT_FALSE(RtmpNalUnitsToAnnexB(data.data(), data.size(), 4, &annexB)) << bad;
    }
}

TEST_F(RtmpDecode, ParameterSetPictureSizes)
{
    // H.264 codes whole 16 x 16 macroblocks, so 330 x 250 is stored as 336 x 256 with cropping.
    // Scaling lists stand before the size fields and must be stepped over, and interlaced streams
    // count their height in field pairs.
    const struct {
        const char* name;
        int width, height;
        std::vector<std::string> x264;
    } cases[] = {
        {"baseline", 176, 144, {"-profile:v", "baseline"}},
        {"cropped", 330, 250, {"-profile:v", "baseline"}},
        {"high", 1280, 720, {"-profile:v", "high"}},
        {"high with scaling lists", 200, 120, {"-profile:v", "high", "-x264-params", "cqm=jvt"}},
        {"interlaced", 352, 288, {"-profile:v", "main", "-flags", "+ilme+ildct"}},
    };
    const std::string ffmpeg = FindProgram("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is not installed (scripts/install-deps)";
    for (const auto& c : cases) {
        const std::string flv = dir_ + "/sps-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".flv";
        std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=" + std::to_string(c.width) + "x" + std::to_string(c.height),
                                         "-frames:v", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
        argv.insert(argv.end(), c.x264.begin(), c.x264.end());
        argv.insert(argv.end(), {"-f", "flv", flv});
        ASSERT_EQ(RunProgram(argv, dir_ + "/sps.log"), 0) << c.name << ": " << ReadFile(dir_ + "/sps.log");
        const auto tags = ReadFlvTags(flv);
        ASSERT_FALSE(tags.empty());
        RtmpAvcConfig config;
        // Skips the five bytes before the record in an FLV video tag: frame type and codec, packet
        // type, and a three-byte composition time. The input has no sound, so the first tag is
        // expected to be the video sequence header.
        ASSERT_TRUE(RtmpParseAvcConfig(tags[0].body.data() + 5, tags[0].body.size() - 5, &config)) << c.name;
        int w = 0, h = 0;
        ASSERT_TRUE(RtmpSpsPictureSize(config.sps[0].data(), config.sps[0].size(), &w, &h)) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // Tries every shorter length from one byte up. The results are ignored, since a cut after
        // the size fields may still leave enough to read them.
        for (size_t cut = 1; cut < config.sps[0].size(); ++cut)
            RtmpSpsPictureSize(config.sps[0].data(), cut, &w, &h);  // never reads past the end
    }
    int w = 0, h = 0;
    // The low five bits of 0x68 are 8, a picture parameter set; a sequence parameter set has 7, as
    // in 0x67.
    const Bytes pps = Hex("68ee3c80");
    EXPECT_FALSE(RtmpSpsPictureSize(pps.data(), pps.size(), &w, &h)) << "not a parameter set";
}
