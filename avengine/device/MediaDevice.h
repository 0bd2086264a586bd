// Microphones as this client receives them, and the send devices the client attaches.
#pragma once

#include "avengine/AvsTypes.h"
#include "avengine/base/AvsKit.h"
#include "avengine/config/MicConfig.h"
#include "avengine/endpoint/EndPoint.h"
#include "avengine/endpoint/StreamTypes.h"

#include <atomic>
#include <cstdint>

// Address and port of the media server given to the session's first connect.
struct AvsPrimaryServerInfo {
    char address[20];
    uint16_t port;
};
AvsPrimaryServerInfo AvsPrimaryServer();
void AvsSetPrimaryServer(const char* address, uint16_t port);

class CMediaDevice {
public:
    CMediaDevice() = default;
    virtual ~CMediaDevice() = default;
    virtual int FilterAudio(const AvsPcmRecord* record)
    {
        (void)record;
        return 1;
    }
    virtual int FilterVideo(const AvsVideoFrame* frame)
    {
        (void)frame;
        return 1;
    }
    virtual CMediaDevice* Detach() { return this; }

    // Setting a callback also ends a silence.
    int SetAudioCallback(AvsAudioCallback cb, const void* user);
    int SetVideoCallback(AvsVideoCallback cb, const void* user);
    // No more audio or video callbacks: for a stop asked from inside one of this device's
    // callbacks, which takes effect only after that callback returns.
    void Silence() { silenced_ = true; }
    // The device whose callback runs on this thread, or null.
    static CMediaDevice* Calling();

    // Data entries placed in the stream descriptions.
    static int AudioEntry(void* self, const void* pcmRecord);
    static int VideoEntry(void* self, const void* frame);
    void EndAudio();
    void EndVideo();

protected:
    AvsAudioCallback audioCb_ = nullptr;
    const void* audioUser_ = nullptr;
    AvsVideoCallback videoCb_ = nullptr;
    const void* videoUser_ = nullptr;
    CAvsMutex audioLock_;
    CAvsMutex videoLock_;
    std::atomic<bool> silenced_{false};
};

class CMicrophone final : public CMediaDevice {
public:
    explicit CMicrophone(int32_t index);
    ~CMicrophone() override;

    int Attach(IEndPoint* endPoint);
    CMediaDevice* Detach() override;
    int DetachStreams();
    int SetAudioInfo(const STRU_AUDIO_INFO_EX* info);
    int SetVideoInfo(const STRU_VIDEO_INFO_EX* info);
    int SwitchAudio(int on);
    int SwitchVideo(int on);

    uint32_t AudioChannelId() const { return audio_.channelId; }
    uint32_t VideoChannelId() const { return video_.channelId; }
    int64_t EndPointId() const { return endPointId_; }
    bool Attached() const { return endPoint_ != nullptr; }
    int32_t Index() const { return index_; }

    // Engine codec code of a stream's codec name; 0 when unknown.
    static int EngineAudioCode(const char* name);
    static int EngineVideoCode(const char* name);

private:
    bool Register();
    int OpenAudio(uint8_t switchState);
    int OpenVideo(uint8_t switchState);
    void CloseStreams();

    uint8_t audioSwitch_ = 1;
    uint8_t videoSwitch_ = 1;
    STRU_AUDIO_INFO_EX audio_{};
    STRU_VIDEO_INFO_EX video_{};
    int32_t index_;
    IEndPoint* endPoint_ = nullptr;
    int64_t endPointId_ = 0;
};

// Attached to the end point and never fed: its attach marks where RTCP reports go.
class CSendDevice final : public CMediaDevice {
public:
    int Attach(IEndPoint* endPoint);
    CMediaDevice* Detach() override;
    void SetMixMode(int32_t mode) { mixMode_ = mode; }
    int32_t MixMode() const { return mixMode_; }
    // Clears the video codec bits of its end-point entry's codec mask; 0 when not
    // attached or the entry is missing.
    int StopSendVideo();
    uint32_t AudioSourceId() const { return audioSource_; }
    uint32_t VideoSourceId() const { return videoSource_; }

private:
    static uint32_t RandomSourceId();
    uint32_t audioSource_ = 0;
    uint32_t videoSource_ = 0;
    IEndPoint* endPoint_ = nullptr;
    int64_t endPointId_ = 0;
    int32_t enabled_ = 1;
    int32_t mixMode_ = 0;
};
