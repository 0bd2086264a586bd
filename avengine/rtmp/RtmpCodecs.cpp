/*
 * Reads the H.264 and AAC setup data of a stream and rewrites length-prefixed NAL units with start
 * codes. The AVC configuration yields the parameter sets and the length size that
 * RtmpNalUnitsToAnnexB needs for the pictures that follow; the picture size comes from a single
 * SPS. Bit-level fields, in the SPS and the audio configuration, go through BitReader. The
 * functions share no state, and the parsing ones write their results only on success.
 */
#include "avengine/rtmp/RtmpCodecs.h"

#include "avengine/base/ByteKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Reads from the highest bit of each byte down. A Read that would pass the end fails without
// moving the position or touching *out.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    // Exp-Golomb codes of H.264 parameter sets.
    bool Ue(uint32_t* out)
    {
        int zeros = 0;
        uint32_t bit = 0;
        // Counts the leading zeros, then reads as many bits after the 1: 00101 has two zeros and
        // the rest 01, so 4 - 1 + 1 = 4. At most 31 zeros are taken, which keeps the result within
        // 32 bits.
        while (Read(1, &bit) && bit == 0)
            if (++zeros > 31)
                return false;
        // bit is still 0 when the data ran out before a 1 was found.
        if (bit != 1)
            return false;
        uint32_t rest = 0;
        if (!Read(zeros, &rest))
            return false;
        *out = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
        return true;
    }
    bool Se(int32_t* out)
    {
        uint32_t v = 0;
        if (!Ue(&v))
            return false;
        *out = v & 1 ? static_cast<int32_t>((v + 1) / 2) : -static_cast<int32_t>(v / 2);
        return true;
    }
    bool Read(int n, uint32_t* out)
    {
        if (n < 0 || n > 32 || pos_ + static_cast<size_t>(n) > bits_)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_)
            v = (v << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
        *out = v;
        return true;
    }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
};

bool ReadObjectType(BitReader& r, uint32_t* type)
{
    if (!r.Read(5, type))
        return false;
    // 31 is an escape: six more bits follow and count from 32.
    if (*type == 31) {
        uint32_t extension = 0;
        if (!r.Read(6, &extension))
            return false;
        *type = 32 + extension;
    }
    return true;
}

bool ReadRate(BitReader& r, int* rate)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                 16000, 12000, 11025, 8000, 7350};
    uint32_t index = 0;
    if (!r.Read(4, &index))
        return false;
    // Index 15 announces a rate written out in 24 bits; 13 and 14 have no table entry and are
    // refused below.
    if (index == 15) {
        uint32_t explicitRate = 0;
        if (!r.Read(24, &explicitRate))
            return false;
        *rate = static_cast<int>(explicitRate);
        return true;
    }
    if (index >= sizeof kRates / sizeof kRates[0])
        return false;
    *rate = kRates[index];
    return true;
}

}  // namespace

bool RtmpParseAvcConfig(const uint8_t* data, size_t size, RtmpAvcConfig* out)
{
    // version, profile, compatibility, level, 6 bits reserved + length size - 1,
    // 3 bits reserved + SPS count, SPS (uint16 length, bytes)..., PPS count, PPS...
    AvsBeReader r(data, size);
    uint8_t version = 0, lengthByte = 0, spsCount = 0, ppsCount = 0;
    r.u8(version);
    r.skip(3);
    r.u8(lengthByte);
    r.u8(spsCount);
    if (!r.ok() || version != 1)
        return false;
    RtmpAvcConfig config;
    // The low two bits hold the size minus one, so FF gives 4. A size of 3 is refused, which
    // leaves 1, 2 and 4.
    config.lengthSize = (lengthByte & 3) + 1;
    if (config.lengthSize == 3)
        return false;
    auto readSets = [&](int count, std::vector<std::vector<uint8_t>>* sets) {
        for (int i = 0; i < count; ++i) {
            uint16_t length = 0;
            // The length is checked against the remaining bytes before the cursor range is copied.
            // An empty parameter set refuses the whole configuration.
            if (!r.u16(length) || length == 0 || length > r.remaining())
                return false;
            sets->emplace_back(r.cursor(), r.cursor() + length);
            r.skip(length);
        }
        return true;
    };
    // Only the low five bits count the SPS, so E1 means one, whereas the PPS count uses its whole
    // byte. At least one of each is required, and bytes after the last PPS are ignored.
    if (!readSets(spsCount & 0x1F, &config.sps) || !r.u8(ppsCount) || !readSets(ppsCount, &config.pps) ||
        config.sps.empty() || config.pps.empty())
        return false;
    *out = std::move(config);
    return true;
}

bool RtmpSpsPictureSize(const uint8_t* nal, size_t size, int* width, int* height)
{
    if (!nal || size < 4 || (nal[0] & 0x1F) != 7)
        return false;
    // Without emulation-prevention bytes (00 00 03 -> 00 00).
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size);
    // Starts after the NAL header byte, so the first bits read below are the profile.
    for (size_t i = 1; i < size; ++i) {
        if (i >= 3 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0 && rbsp.size() >= 2 &&
            rbsp[rbsp.size() - 1] == 0 && rbsp[rbsp.size() - 2] == 0)
            continue;
        rbsp.push_back(nal[i]);
    }
    BitReader r(rbsp.data(), rbsp.size());
    // chroma starts as 1 (4:2:0), the value that holds for profiles whose SPS does not carry the
    // field.
    uint32_t profile = 0, skip = 0, chroma = 1, separatePlanes = 0, v = 0;
    int32_t s = 0;
    if (!r.Read(8, &profile) || !r.Read(16, &skip) || !r.Ue(&v))
        return false;
    static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // These profiles insert chroma format, bit depths and scaling lists here; reading them for
    // another profile, or missing them, would shift every later field.
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        uint32_t scaling = 0;
        if (!r.Ue(&chroma) || chroma > 3 || (chroma == 3 && !r.Read(1, &separatePlanes)) || !r.Ue(&v) || !r.Ue(&v) ||
            !r.Read(1, &v) || !r.Read(1, &scaling))
            return false;
        // The scaling lists are not used, but their length varies, so they must be decoded to find
        // the fields behind them.
        for (int list = 0; scaling && list < (chroma != 3 ? 8 : 12); ++list) {
            uint32_t present = 0;
            if (!r.Read(1, &present))
                return false;
            int last = 8, next = 8;
            for (int j = 0; present && j < (list < 6 ? 16 : 64); ++j) {
                if (next != 0) {
                    if (!r.Se(&s) || s < -128 || s > 127)  // delta_scale's range
                        return false;
                    // Once next is 0 no more deltas are stored for this list: with last 8, a delta
                    // of -8 gives 0 and the remaining entries read nothing.
                    next = (last + s + 256) % 256;
                }
                last = next == 0 ? last : next;
            }
        }
    }
    uint32_t pocType = 0;
    if (!r.Ue(&v) || !r.Ue(&pocType))
        return false;
    if (pocType == 0) {
        if (!r.Ue(&v))
            return false;
    } else if (pocType == 1) {
        uint32_t cycle = 0;
        // The limit of 255 also bounds the loop over the offsets that follow.
        if (!r.Read(1, &v) || !r.Se(&s) || !r.Se(&s) || !r.Ue(&cycle) || cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            if (!r.Se(&s))
                return false;
    } else if (pocType != 2) {
        return false;
    }
    uint32_t widthMbs = 0, heightUnits = 0, frameMbsOnly = 0, cropping = 0;
    if (!r.Ue(&v) || !r.Read(1, &v) || !r.Ue(&widthMbs) || !r.Ue(&heightUnits) || !r.Read(1, &frameMbsOnly))
        return false;
    // The extra flag exists only when frameMbsOnly is 0.
    if ((!frameMbsOnly && !r.Read(1, &v)) || !r.Read(1, &v) || !r.Read(1, &cropping))
        return false;
    uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
    for (int i = 0; cropping && i < 4; ++i)
        if (!r.Ue(&crop[i]))
            return false;
    // Keeps the 32-bit sum and product in the width below from wrapping; the width is at most
    // 16384.
    if (widthMbs >= 1024 || heightUnits >= 1024)
        return false;
    // Without frameMbsOnly the height counts in units of two macroblock rows, so both the height
    // and the vertical crop step double.
    const int64_t fieldFactor = 2 - frameMbsOnly;
    const bool subsampled = chroma != 0 && chroma != 3 && !separatePlanes;
    const int64_t cropX = subsampled ? 2 : 1;
    const int64_t cropY = (chroma == 1 && !separatePlanes ? 2 : 1) * fieldFactor;
    // Crop values count in chroma-dependent steps. For 4:2:0 frames, widthMbs 119 gives 1920, and
    // heightUnits 67 with a bottom crop of 4 gives 1088 - 2 * 4 = 1080.
    const int64_t w = (widthMbs + 1) * 16 - cropX * (int64_t{crop[0]} + crop[1]);
    const int64_t h = fieldFactor * (heightUnits + 1) * 16 - cropY * (int64_t{crop[2]} + crop[3]);
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// With a lengthSize of 2, 00 02 65 88 becomes 00 00 00 01 65 88. lengthSize must be 1 to 4, as
// RtmpParseAvcConfig delivers it; with 0 the loop would never advance. After a failure, out can
// still hold the units converted before it.
bool RtmpNalUnitsToAnnexB(const uint8_t* data, size_t size, int lengthSize, std::vector<uint8_t>* out)
{
    out->clear();
    AvsBeReader r(data, size);
    while (r.remaining() > 0) {
        uint32_t length = 0;
        for (int i = 0; i < lengthSize; ++i) {
            uint8_t b = 0;
            if (!r.u8(b))
                return false;
            length = (length << 8) | b;
        }
        if (length > r.remaining())
            return false;
        out->insert(out->end(), kStartCode, kStartCode + 4);
        out->insert(out->end(), r.cursor(), r.cursor() + length);
        r.skip(length);
    }
    // Empty input counts as a failure.
    return !out->empty();
}

bool RtmpParseAudioConfig(const uint8_t* data, size_t size, RtmpAudioConfig* out)
{
    BitReader r(data, size);
    RtmpAudioConfig c;
    uint32_t type = 0, channels = 0;
    // The bytes 12 10 read as type 2, rate index 4 (44100) and channel configuration 2.
    if (!ReadObjectType(r, &type) || !ReadRate(r, &c.sampleRate) || !r.Read(4, &channels))
        return false;
    c.objectType = static_cast<int>(type);
    c.channelConfig = static_cast<int>(channels);
    c.outputRate = c.sampleRate;
    // outputRate then differs from the core rate, for example 24000 coded and 48000 played.
    // objectType stays 5 or 29; the core's own type is not read.
    if (type == 5 || type == 29) {  // explicit SBR (and PS): the extension rate follows
        if (!ReadRate(r, &c.outputRate))
            return false;
    }
    *out = c;
    return true;
}
