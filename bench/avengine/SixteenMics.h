// What the sixteen-microphone benchmarks share: the media (CIF H.264 and HE-AAC v2 at
// 44.1 kHz stereo), its RTP packets for every microphone in media order, the engine's
// microphone setup and the login count.
#pragma once

#include "avengine/AvsApi.h"
#include "tests/avengine/support/RtpBuild.h"
#include "tests/avengine/support/TestMedia.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The FDK-AAC encoder tool (tools/fdkaac_encode) in this build.
extern const char kAvsFdkaacEncode[];

namespace avsbench {

constexpr int kMics = 16;

struct MicMedia {
    std::vector<avstest::AccessUnit> video;
    std::vector<std::vector<uint8_t>> audio;  // AAC frames without their ADTS headers
};

// Makes the media in `dir`; false when a tool failed.
inline bool MakeMicMedia(avstest::TempDir& dir, MicMedia& media)
{
    using avstest::Shell;
    if (!avstest::MakeH264(dir.Path("cif.h264"), 352, 288, 10.0) ||
        !Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100' -t 10 "
               "-ac 2 -f s16le '" + dir.Path("in.pcm") + "'") ||
        !Shell(std::string(kAvsFdkaacEncode) + " '" + dir.Path("in.pcm") + "' 44100 2 20000 29 '" + dir.Path("a.adts") + "'"))
        return false;
    media.video = avstest::SplitAccessUnits(avstest::ReadFile(dir.Path("cif.h264")));
    media.audio.clear();
    for (const auto& f : avstest::SplitAdts(avstest::ReadFile(dir.Path("a.adts"))))
        media.audio.emplace_back(f.begin() + static_cast<long>(avstest::AdtsHeaderLength(f)), f.end());
    return true;
}

// The RTP packets of every microphone, looping the media: video at 15 fps (SSRC 2000 +
// microphone), audio every 2048 samples (SSRC 1000 + microphone).
class MicPackets {
public:
    explicit MicPackets(const MicMedia& media) : media_(media) {}

    // Hands `send` every packet not sent yet that is due before `ms` from the start:
    // the video first, then the audio.
    template <class Send>
    void Before(double ms, Send&& send)
    {
        while (nextVideo_ * 1000.0 / 15.0 < ms) {
            const auto& u = media_.video[static_cast<size_t>(nextVideo_) % media_.video.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(nextVideo_ * 1000 / 15);
            for (int mic = 0; mic < kMics; ++mic)
                for (auto& p : avstest::Packetise(u.bytes, 29, 2000u + mic, &vseq_[static_cast<size_t>(mic)], ts,
                                                  u.keyFrame))
                    send(std::move(p));
            ++nextVideo_;
            ++videoSent_;
        }
        while (nextAudio_ * kAudioMs < ms) {
            const auto& a = media_.audio[static_cast<size_t>(nextAudio_) % media_.audio.size()];
            const uint32_t ts = 10000u + static_cast<uint32_t>(std::llround(nextAudio_ * kAudioMs));
            for (int mic = 0; mic < kMics; ++mic) {
                avstest::RtpFields f;
                f.payloadType = 11;
                f.ssrc = 1000u + mic;
                f.seq = aseq_[static_cast<size_t>(mic)]++;
                f.timestamp = ts;
                send(avstest::BuildRtp(f, a));
            }
            ++nextAudio_;
            ++audioSent_;
        }
    }

    // Pictures and audio blocks sent so far, per microphone.
    long VideoSent() const { return videoSent_; }
    long AudioSent() const { return audioSent_; }

private:
    static constexpr double kAudioMs = 2048.0 * 1000.0 / 44100.0;

    const MicMedia& media_;
    std::vector<uint16_t> vseq_ = std::vector<uint16_t>(kMics, 1);
    std::vector<uint16_t> aseq_ = std::vector<uint16_t>(kMics, 30000);
    long nextVideo_ = 0;
    long nextAudio_ = 0;
    long videoSent_ = 0;
    long audioSent_ = 0;
};

// Opens microphone `mic` with the formats of the media's streams.
inline void OpenMicWithMediaFormats(int mic)
{
    AvsOpenMic(mic);
    const RKN_STRU_AUDIO_INFO a{4, 44100, 20, 2, 16, static_cast<uint32_t>(1000 + mic)};
    const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, static_cast<uint32_t>(2000 + mic)};
    AvsSetMicAudioInfo(mic, &a);
    AvsSetMicVideoInfo(mic, &v);
}

// Logins to the media server the engine reported (event 3, result 1).
inline std::atomic<int> g_logins{0};
inline int CountLogins(int32_t, int32_t code, const void* data)
{
    if (code == 3 && *static_cast<const uint16_t*>(data) == 1)
        ++g_logins;
    return 0;
}

}  // namespace avsbench
