/*
 * Ties received microphones and the client's send devices to an end point and hands decoded audio
 * and video to application callbacks. A CMicrophone keeps the announced stream infos and, once it
 * has both an end point and an audio channel, registers itself and opens its receive streams.
 * Their descriptions carry AudioEntry or VideoEntry with the device as user pointer, and these
 * entries run the callback under the device's audio or video lock. Because the streams hold that
 * raw pointer, they must be closed before the device goes away. CSendDevice opens no streams; it
 * works on a codec mask and reports the end on detach.
 */
#include "avengine/device/MediaDevice.h"

#include "avengine/base/ByteKit.h"
#include "avengine/codec/Codec.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {
std::mutex g_primaryLock;
AvsPrimaryServerInfo g_primary{};
// One value per thread, so Calling() answers for the asking thread only; a callback running on
// another thread does not show.
thread_local CMediaDevice* t_calling = nullptr;

// Marks the thread as inside an application callback of one device.
class CallingScope {
public:
    // The old value is saved before the body overwrites it, so a callback nested in another
    // device's callback restores the outer device when it ends.
    explicit CallingScope(CMediaDevice* dev) : previous_(t_calling) { t_calling = dev; }
    ~CallingScope() { t_calling = previous_; }
    CallingScope(const CallingScope&) = delete;
    CallingScope& operator=(const CallingScope&) = delete;

private:
    AvsMediaCallbackScope scope_;
    CMediaDevice* previous_;
};
}  // namespace

CMediaDevice* CMediaDevice::Calling()
{
    return t_calling;
}

// Returns a copy made under the lock, so address and port belong to the same AvsSetPrimaryServer
// call.
AvsPrimaryServerInfo AvsPrimaryServer()
{
    std::lock_guard<std::mutex> lock(g_primaryLock);
    return g_primary;
}

void AvsSetPrimaryServer(const char* address, uint16_t port)
{
    std::lock_guard<std::mutex> lock(g_primaryLock);
    AvsCopyText(g_primary.address, sizeof g_primary.address, address);
    g_primary.port = port;
}

// ---- CMediaDevice ----

int CMediaDevice::SetAudioCallback(AvsAudioCallback cb, const void* user)
{
    // AudioEntry runs the callback under this same lock, so a call from another thread waits for a
    // running callback, and the old function is not entered after this returns.
    CAvsAutoLock lock(audioLock_);
    audioCb_ = cb;
    audioUser_ = user;
    silenced_ = false;
    return 1;
}

int CMediaDevice::SetVideoCallback(AvsVideoCallback cb, const void* user)
{
    CAvsAutoLock lock(videoLock_);
    videoCb_ = cb;
    videoUser_ = user;
    silenced_ = false;
    return 1;
}

// Returns 1 whether or not the record was delivered, so the engine cannot tell a filtered or
// silenced record from a delivered one.
int CMediaDevice::AudioEntry(void* self, const void* pcmRecord)
{
    auto* dev = static_cast<CMediaDevice*>(self);
    if (!dev || !pcmRecord)
        return 1;
    const AvsPcmRecord record = *static_cast<const AvsPcmRecord*>(pcmRecord);
    CAvsAutoLock lock(dev->audioLock_);
    // The filter stands first in the condition, so an override sees records even when no callback
    // is set or the device is silenced.
    if (dev->FilterAudio(&record) == 1 && dev->audioCb_ && !dev->silenced_) {
        CallingScope scope(dev);
        // An exception from application code stops here instead of unwinding into the engine code
        // that called the entry.
        try {
            dev->audioCb_(dev->audioUser_, record.pcm, static_cast<int32_t>(record.length));
        } catch (...) {
        }
    }
    return 1;
}

int CMediaDevice::VideoEntry(void* self, const void* frame)
{
    auto* dev = static_cast<CMediaDevice*>(self);
    if (!dev || !frame)
        return 1;
    const auto* f = static_cast<const AvsVideoFrame*>(frame);
    CAvsAutoLock lock(dev->videoLock_);
    if (dev->FilterVideo(f) == 1 && dev->videoCb_ && !dev->silenced_) {
        CallingScope scope(dev);
        try {
            dev->videoCb_(dev->videoUser_, f);
        } catch (...) {
        }
    }
    return 1;
}

// A null buffer of length 0 tells the application that the audio has ended. The silenced flag is
// not consulted, so this last call also reaches the callback of a silenced device.
void CMediaDevice::EndAudio()
{
    CAvsAutoLock lock(audioLock_);
    if (audioCb_)
        audioCb_(audioUser_, nullptr, 0);
}

void CMediaDevice::EndVideo()
{
    CAvsAutoLock lock(videoLock_);
    if (videoCb_)
        videoCb_(videoUser_, nullptr);
}

// ---- CMicrophone ----

CMicrophone::CMicrophone(int32_t index) : index_(index) {}

// The open streams hold this object as their user pointer, so they are closed while it is still
// whole. The end point is not owned and must still be alive here.
CMicrophone::~CMicrophone()
{
    if (endPoint_)
        CloseStreams();
    audio_ = STRU_AUDIO_INFO_EX{};
    video_ = STRU_VIDEO_INFO_EX{};
}

// These are the engine's codec codes, not the room codes of AvsAudioCodecCode. "g7231" has a room
// code but no row here, so OpenAudio opens nothing for it.
int CMicrophone::EngineAudioCode(const char* name)
{
    struct Row {
        const char* name;
        int code;
    };
    static const Row rows[] = {{"mp3", kAvsCodecMp3}, {"g7221", kAvsCodecG7221}, {"aac", kAvsCodecAac}, {"opus", kAvsCodecOpus}};
    for (const auto& r : rows)
        if (name && strcasecmp(r.name, name) == 0)
            return r.code;
    return 0;
}

int CMicrophone::EngineVideoCode(const char* name)
{
    struct Row {
        const char* name;
        int code;
    };
    static const Row rows[] = {{"mpeg4", kAvsCodecMpeg4}, {"h263", kAvsCodecH263}, {"vcm", kAvsCodecVcm},
                               {"divx", kAvsCodecDivx},   {"h264", kAvsCodecH264}, {"vp8", kAvsCodecVp8},
                               {"x264", kAvsCodecX264}};
    for (const auto& r : rows)
        if (name && strcasecmp(r.name, name) == 0)
            return r.code;
    return 0;
}

// Does nothing when already registered: a nonzero endPointId_ is the mark of that, which is why it
// is set only after AddEndPoint succeeded.
bool CMicrophone::Register()
{
    if (endPointId_ != 0)
        return true;
    if (!endPoint_)
        return false;
    // The end point refuses id 0, which marks a free slot in its table, so microphone 0 registers
    // as 1000. The other microphones use their index as id.
    const int64_t id = index_ == 0 ? 1000 : index_;
    if (endPoint_->AddEndPoint(AvsIdLow(id), AvsIdHigh(id)) != 1)
        return false;
    endPointId_ = id;
    // The address can be set only after AddEndPoint, because it is stored in the entry made there.
    // It is read at this moment, so a later change of the primary server does not reach a
    // registered microphone.
    const AvsPrimaryServerInfo primary = AvsPrimaryServer();
    endPoint_->SetEndPointAddress(AvsIdLow(id), AvsIdHigh(id), primary.address, primary.port, 0);
    return true;
}

// Needs a successful Register first, since OpenReceiveStream looks the end-point id up in its
// table. The callers pass switchState 1 for switched on and 2 for off.
int CMicrophone::OpenAudio(uint8_t switchState)
{
    if (audio_.channelId == 0 || !endPoint_)
        return 0;
    char name[sizeof audio_.codec + 1] = {};
    std::memcpy(name, audio_.codec, sizeof audio_.codec);
    const int code = EngineAudioCode(name);
    if (!code)
        return 0;
    STRU_STREAM_DESC desc{};
    desc.codec = static_cast<uint8_t>(code);
    desc.kind = 0;
    // Microphone 0 gets 200 with a maximum of 800, the others 1200 with a maximum of 4800.
    const int delay = index_ == 0 ? 200 : 1200;
    desc.audio.jitterDelay = delay;
    desc.audio.jitterMax = 4 * delay;
    desc.audio.entry = &CMediaDevice::AudioEntry;
    // AudioEntry casts the void pointer back to CMediaDevice, so exactly that type must go in; a
    // pointer to the derived class is not guaranteed to survive the round trip.
    desc.audio.user = static_cast<CMediaDevice*>(this);
    // This codec is opened with fixed parameters; the announced rate, channels, bits and kbps are
    // ignored.
    if (code == kAvsCodecG7221) {
        desc.audio.sampleRate = 16000;
        desc.audio.channels = 1;
        desc.audio.bits = 16;
        desc.audio.kbps = 24;
    } else {
        desc.audio.sampleRate = audio_.sampleRate;
        desc.audio.channels = static_cast<int16_t>(audio_.channels);
        desc.audio.bits = static_cast<int16_t>(audio_.bitsPerSample);
        desc.audio.kbps = static_cast<int16_t>(audio_.kbps);
    }
    desc.audio.framesPerPacket = 8;
    return endPoint_->OpenReceiveStream(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), audio_.channelId, 0, &desc,
                                        switchState);
}

int CMicrophone::OpenVideo(uint8_t switchState)
{
    if (video_.channelId == 0 || !endPoint_)
        return 0;
    char name[sizeof video_.codec + 1] = {};
    std::memcpy(name, video_.codec, sizeof video_.codec);
    const int code = EngineVideoCode(name);
    if (!code)
        return 0;
    STRU_STREAM_DESC desc{};
    desc.codec = static_cast<uint8_t>(code);
    desc.kind = 1;
    desc.video.width = static_cast<int16_t>(video_.width);
    desc.video.height = static_cast<int16_t>(video_.height);
    desc.video.bitCount = static_cast<int16_t>(video_.bitCount);
    desc.video.entry = &CMediaDevice::VideoEntry;
    desc.video.user = static_cast<CMediaDevice*>(this);
    return endPoint_->OpenReceiveStream(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), video_.channelId, 1, &desc,
                                        switchState);
}

// The streams go first because CloseReceiveStream adds their statistics to the end point's totals,
// while RemoveEndPoint drops leftover streams without counting them. Closing a channel that has no
// stream does nothing. The id is zeroed last, since the removal still needs it.
void CMicrophone::CloseStreams()
{
    if (!endPoint_ || endPointId_ == 0)
        return;
    endPoint_->CloseReceiveStream(video_.channelId, 1);
    endPoint_->CloseReceiveStream(audio_.channelId, 1);
    endPoint_->RemoveEndPoint(AvsIdLow(endPointId_), AvsIdHigh(endPointId_));
    endPointId_ = 0;
}

// A microphone already attached is refused and must be detached first. Without an audio channel
// only the pointer is kept, and SetAudioInfo registers and opens later; video waits too, because
// it needs the registration. The result is 1 even when a stream fails to open.
int CMicrophone::Attach(IEndPoint* endPoint)
{
    if (endPoint_)
        return 0;
    endPoint_ = endPoint;
    if (audio_.channelId != 0 && Register()) {
        OpenAudio(audioSwitch_ ? 1 : 2);
        OpenVideo(videoSwitch_ ? 1 : 2);
    }
    return 1;
}

// The announced infos and switches survive a detach, so a new Attach opens the same streams again.
CMediaDevice* CMicrophone::Detach()
{
    DetachStreams();
    return this;
}

int CMicrophone::DetachStreams()
{
    if (endPoint_) {
        CloseStreams();
        endPoint_ = nullptr;
    }
    return 1;
}

// New audio info ends the whole registration, video stream included, and zeroes the video channel.
// SetVideoInfo must therefore come after this call, or its channel is lost. A channel id of 0
// leaves the microphone unregistered.
int CMicrophone::SetAudioInfo(const STRU_AUDIO_INFO_EX* info)
{
    if (!info)
        return 0;
    if (endPoint_) {
        CloseStreams();
        audio_ = *info;
        video_.channelId = 0;
        if (audio_.channelId != 0 && Register())
            OpenAudio(audioSwitch_ ? 1 : 2);
    } else {
        audio_ = *info;
        video_.channelId = 0;
    }
    return 1;
}

int CMicrophone::SetVideoInfo(const STRU_VIDEO_INFO_EX* info)
{
    if (!info)
        return 0;
    // While attached, an info with the current channel id counts as a repeat and is ignored,
    // whatever its other fields hold.
    if (endPoint_ && info->channelId == video_.channelId)
        return 1;
    if (endPoint_ && endPointId_ != 0) {
        // Only the video stream is exchanged; the registration and the audio stream carry on.
        if (video_.channelId != 0)
            endPoint_->CloseReceiveStream(video_.channelId, 1);
        video_ = *info;
        OpenVideo(videoSwitch_ ? 1 : 2);
        return 1;
    }
    video_ = *info;
    return 1;
}

// The switch is remembered even without a stream and is passed along at the next open. For a
// registered microphone it also acts at once, inverted: on = 1 becomes mute = 0.
int CMicrophone::SwitchAudio(int on)
{
    const uint8_t v = on ? 1 : 0;
    if (v == audioSwitch_)
        return 1;
    audioSwitch_ = v;
    if (endPoint_ && endPointId_ != 0)
        endPoint_->MuteReceiveStream(audio_.channelId, v ? 0 : 1);
    return 1;
}

int CMicrophone::SwitchVideo(int on)
{
    const uint8_t v = on ? 1 : 0;
    if (v == videoSwitch_)
        return 1;
    videoSwitch_ = v;
    if (endPoint_ && endPointId_ != 0)
        endPoint_->MuteReceiveStream(video_.channelId, v ? 0 : 1);
    return 1;
}

// ---- CSendDevice ----

uint32_t CSendDevice::RandomSourceId()
{
    // Scales each rand() value to 16 bits, given a 31-bit range, and XORs the three at bit offsets
    // 0, 8 and 16. For example 0x1234, 0x5678 and 0x9ABC give 0x9AEA6A34. The 64-bit product keeps
    // the scaling from overflowing.
    uint32_t id = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(std::rand()) * 65536u / 2147483648u);
        id ^= v << (8 * i);
    }
    return id;
}

int CSendDevice::Attach(IEndPoint* endPoint)
{
    // 0 means not drawn yet, so the ids are chosen once and stay the same over later attaches.
    if (audioSource_ == 0)
        audioSource_ = RandomSourceId();
    if (videoSource_ == 0)
        videoSource_ = RandomSourceId();
    endPoint_ = endPoint;
    if (enabled_ && endPoint_) {
        uint32_t mask = 0;
        endPoint_->GetEndPointMask(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), &mask);
        mask = 0xFFFFFFFFu;
        endPoint_->SetEndPointMask(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), &mask);
    }
    return 1;
}

int CSendDevice::StopSendVideo()
{
    // Bit n of the mask stands for engine codec code n. Only the video bits are cleared below, so
    // the audio bits keep their state.
    constexpr uint32_t kVideoCodecBits = (1u << kAvsCodecMpeg4) | (1u << kAvsCodecH263) | (1u << kAvsCodecVcm) |
                                         (1u << kAvsCodecDivx) | (1u << kAvsCodecH264) | (1u << kAvsCodecVp8) |
                                         (1u << kAvsCodecX264);
    if (!endPoint_)
        return 0;
    uint32_t mask = 0;
    if (!endPoint_->GetEndPointMask(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), &mask))
        return 0;
    mask &= ~kVideoCodecBits;
    return endPoint_->SetEndPointMask(AvsIdLow(endPointId_), AvsIdHigh(endPointId_), &mask);
}

CMediaDevice* CSendDevice::Detach()
{
    if (endPoint_) {
        // No send stream is ever opened, so there is nothing to close; the callbacks
        // still learn that the streams ended.
        EndAudio();
        EndVideo();
        // Clearing the pointer makes a second Detach skip the end calls.
        endPoint_ = nullptr;
    }
    return this;
}
