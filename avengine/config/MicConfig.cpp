/*
 * Translates codec names, codes and media formats between room-side and engine-side structures,
 * and reads per-microphone formats out of a configuration text. Parse strips the spaces, keeps the
 * text from the first "{m" and cuts it into brace groups. ReadAudio and ReadVideo then look up the
 * group that lists a microphone index and take their values from its "key=" entries. The parser
 * object has no lock of its own, so Parse must not run while another thread reads from the same
 * object.
 */
#include "avengine/config/MicConfig.h"

#include "avengine/base/ByteKit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The array index is the codec code, and slot 0 stays null because code 0 means unknown. A new
// name also needs the upper bound in AvsAudioCodecName and the count in AvsAudioCodecCode raised;
// the video table has the same pair.
const char* const kAudioNames[] = {nullptr, "mp3", "g7231", "g7221", "aac", "opus"};
const char* const kVideoNames[] = {nullptr, "mpeg4", "h263", "vcm", "divx", "h264", "vp8", "x264"};

int CodeOf(const char* const* names, int count, const char* name)
{
    if (!name)
        return 0;
    // Starts at 1 because slot 0 is null and strcasecmp must not be given a null string.
    for (int i = 1; i < count; ++i)
        if (strcasecmp(names[i], name) == 0)
            return i;
    return 0;
}

// Leading decimal digits, 0 when there are none; out-of-range values are clamped.
int ToInt(const std::string& v)
{
    // strtoll saturates instead of wrapping, so "99999999999" ends up as 2147483647 after the
    // clamp, and an empty string gives 0.
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

}  // namespace

const char* AvsAudioCodecName(int code) { return code >= 1 && code <= 5 ? kAudioNames[code] : nullptr; }
const char* AvsVideoCodecName(int code) { return code >= 1 && code <= 7 ? kVideoNames[code] : nullptr; }
int AvsAudioCodecCode(const char* name) { return CodeOf(kAudioNames, 6, name); }
int AvsVideoCodecCode(const char* name) { return CodeOf(kVideoNames, 8, name); }

// Both dimensions must match a row exactly. Anything else, such as 640 x 480, gets 3, the code of
// 352 x 288, so the result cannot tell an unknown size from that one.
int AvsVideoSizeCode(int width, int height)
{
    struct Size {
        int w, h, code;
    };
    static const Size sizes[] = {{128, 96, 1}, {176, 144, 2}, {352, 288, 3}, {264, 216, 4}, {576, 432, 5}};
    for (const auto& s : sizes)
        if (s.w == width && s.h == height)
            return s.code;
    return 3;
}

int AvsConvertAudioInfo(const RKN_STRU_AUDIO_INFO& in, STRU_AUDIO_INFO_EX* out)
{
    if (!out)
        return 0;
    out->sampleRate = in.samplesPerSecond;
    out->bitsPerSample = in.bitsPerSample;
    out->channels = in.channels;
    AvsCopyText(out->codec, sizeof out->codec, AvsAudioCodecName(in.codec));
    out->kbps = in.kbps;
    out->reserved = 0;
    out->channelId = in.channelId;
    return 1;
}

int AvsConvertVideoInfo(const RKN_STRU_VIDEO_INFO& in, STRU_VIDEO_INFO_EX* out)
{
    if (!out)
        return 0;
    // Clearing the whole structure first gives reserved1 and reserved2, which are not assigned
    // below, a defined value.
    std::memset(out, 0, sizeof *out);
    out->width = in.width;
    out->height = in.height;
    out->fps = in.framesPerSecond;
    AvsCopyText(out->codec, sizeof out->codec, AvsVideoCodecName(in.codec));
    out->bitCount = in.bitCount;
    out->channelId = in.channelId;
    return 1;
}

int AvsConvertAudioConfig(const STRU_AUDIO_CONFIG_EX& in, RKN_STRU_AUDIO_INFO* out)
{
    // The fixed-size codec field may be filled to its last byte without a terminator. The extra
    // zero byte ends the string for the name comparison.
    char name[sizeof in.codec + 1] = {};
    std::memcpy(name, in.codec, sizeof in.codec);
    const int code = AvsAudioCodecCode(name);
    if (!code || !out)
        return 0;
    // Nothing is written before the codec is known, so a failure leaves the output as it was. On
    // success channelId is still untouched and remains the caller's to set.
    out->codec = static_cast<uint8_t>(code);
    out->bitsPerSample = static_cast<uint8_t>(in.bitsPerSample);
    out->channels = static_cast<uint8_t>(in.channels);
    out->samplesPerSecond = in.sampleRate;
    out->kbps = static_cast<uint16_t>(in.bitrate);
    return 1;
}

int AvsConvertVideoConfig(const STRU_VIDEO_CONFIG_EX& in, AvsVideoConfig* out)
{
    char name[sizeof in.codec + 1] = {};
    std::memcpy(name, in.codec, sizeof in.codec);
    const int code = AvsVideoCodecCode(name);
    if (!code || !out)
        return 0;
    out->codec = static_cast<uint8_t>(code);
    out->sizeCode = static_cast<uint8_t>(AvsVideoSizeCode(in.width, in.height));
    out->fps = static_cast<uint8_t>(in.fps);
    out->bitrate = static_cast<uint32_t>(in.bitrate);
    return 1;
}

// Returns 1 when the text was taken. For "big=0;{m1,2;s=44}{m3;s=8}" the big-video flag is 0, the
// groups are "{m1,2;s=44}" and "{m3;s=8}", and the count is 2 + 1 = 3 listed microphones. A null
// text returns 0 and touches neither the outputs nor the earlier result.
int CRoomMicConfig::Parse(const char* text, int* outCount, char* outBigVideo)
{
    if (!text)
        return 0;
    std::string copy;
    for (const char* p = text; *p; ++p)
        if (*p != ' ')
            copy.push_back(*p);
    // Searched in the whole stripped text, so the setting also counts when it stands before the
    // first "{m", a part that is not kept.
    const char big = copy.find("big=0") != std::string::npos ? 0 : 1;
    const size_t start = copy.find("{m");
    // The limit applies from "{m" on, not to what precedes it. A text without "{m" fails but
    // leaves the groups of the last good parse readable; only an over-long one drops them.
    if (start == std::string::npos || copy.size() - start > kMaxKeptText) {
        if (outCount)
            *outCount = 0;
        if (outBigVideo)
            *outBigVideo = 0;
        if (start != std::string::npos) {  // too long: forget everything
            kept_.clear();
            groups_.clear();
            listed_ = 0;
            parsed_ = false;
        }
        return 0;
    }
    kept_ = copy.substr(start);
    parsed_ = true;
    groups_.clear();
    listed_ = 0;
    // The two positions advance separately, each past its last hit, so the next opening brace is
    // paired with the next closing one. A group whose closing brace is missing runs to the end of
    // the text.
    size_t open = 0, close = 0;
    while ((open = kept_.find('{', open)) != std::string::npos) {
        close = kept_.find('}', close);
        std::string group;
        if (close != std::string::npos && close >= open)
            group = kept_.substr(open, close - open + 1);
        else
            group = kept_.substr(open);
        if (close != std::string::npos)
            ++close;
        else
            close = kept_.size();
        const size_t semi = group.find(';');
        const std::string list = group.substr(0, semi);
        // One more than the commas before the first semicolon: "{m1,2" has one comma and counts 2.
        listed_ += 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
        groups_.push_back(std::move(group));
        ++open;
    }
    if (outCount)
        *outCount = listed_;
    if (outBigVideo)
        *outBigVideo = big;
    return 1;
}

// The result points into groups_ and is valid only until the next Parse. When several groups list
// the same index, the first one wins.
const std::string* CRoomMicConfig::GroupOf(uint32_t index) const
{
    if (index > 16)
        return nullptr;
    for (const auto& g : groups_) {
        if (g.compare(0, 2, "{m") != 0)
            continue;
        // Skips the two characters of "{m". In "{m1,2;s=44}" the semicolon is at 5, so 5 - 2 = 3
        // characters remain: "1,2".
        const std::string list = g.substr(2, g.find(';') == std::string::npos ? std::string::npos : g.find(';') - 2);
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t comma = list.find(',', pos);
            std::string number = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            // An item must be one or two digits: "7" and "07" both match index 7, while an empty
            // item or "007" is passed over.
            if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && number.size() <= 2 &&
                static_cast<uint32_t>(ToInt(number)) == index)
                return &g;
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
    }
    return nullptr;
}

// The value ends at the next semicolon or closing brace, or at the end of the group. A key with
// nothing after it still succeeds with an empty string, which ToInt reads as 0.
bool CRoomMicConfig::Value(const std::string& group, const char* key, std::string* value)
{
    const std::string needle = std::string(key) + "=";
    const size_t at = group.find(needle);
    if (at == std::string::npos)
        return false;
    const size_t from = at + needle.size();
    const size_t end = group.find_first_of(";}", from);
    std::string v = group.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // Fifteen characters and a terminator fit the 16-byte codec fields.
    if (v.size() > 15)
        v.resize(15);
    *value = v;
    return true;
}

// All six keys are required. Fields are stored as their keys are found, so after a 0 the output
// may be partly filled and should not be used.
int CRoomMicConfig::ReadAudio(uint32_t index, STRU_AUDIO_CONFIG_EX* out) const
{
    const std::string* g = GroupOf(index);
    if (!g || !out)
        return 0;
    std::string v;
    if (!Value(*g, "s", &v))
        return 0;
    const int s = ToInt(v);
    // The text gives the rate in thousands, and 44 is special because 44 * 1000 would miss 44100;
    // 48 becomes 48000. The product is formed in 64 bits, so 3000000 is clamped to 2147483647
    // instead of overflowing.
    out->sampleRate = s == 44 ? 44100 : static_cast<int32_t>(std::clamp<int64_t>(int64_t{s} * 1000, INT32_MIN, INT32_MAX));
    if (!Value(*g, "b", &v))
        return 0;
    out->bitsPerSample = ToInt(v);
    if (!Value(*g, "ch", &v))
        return 0;
    out->channels = ToInt(v);
    if (!Value(*g, "ca", &v))
        return 0;
    AvsCopyText(out->codec, sizeof out->codec, v.c_str());
    if (!Value(*g, "ba", &v))
        return 0;
    out->bitrate = ToInt(v);
    if (!Value(*g, "cbr", &v))
        return 0;
    out->cbr = ToInt(v);
    return 1;
}

// Works like ReadAudio with the video keys: one missing key gives 0 and may leave the earlier
// fields already written.
int CRoomMicConfig::ReadVideo(uint32_t index, STRU_VIDEO_CONFIG_EX* out) const
{
    const std::string* g = GroupOf(index);
    if (!g || !out)
        return 0;
    std::string v;
    if (!Value(*g, "w", &v))
        return 0;
    out->width = ToInt(v);
    if (!Value(*g, "h", &v))
        return 0;
    out->height = ToInt(v);
    if (!Value(*g, "f", &v))
        return 0;
    out->fps = ToInt(v);
    if (!Value(*g, "cv", &v))
        return 0;
    AvsCopyText(out->codec, sizeof out->codec, v.c_str());
    if (!Value(*g, "bv", &v))
        return 0;
    out->bitrate = ToInt(v);
    if (!Value(*g, "abr", &v))
        return 0;
    out->abr = ToInt(v);
    return 1;
}
