// The process-wide engine client behind the entry functions.
#pragma once

#include "avengine/AvsTypes.h"
#include "avengine/base/AvsKit.h"
#include "avengine/config/MicConfig.h"
#include "avengine/device/MediaDevice.h"
#include "avengine/endpoint/EndPoint.h"
#include "avengine/session/AvsSession.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Round-trip probes sent and not yet answered.
class CAvsProbeList {
public:
    struct MediaServer {
        char address[16];
        uint16_t port;
        uint32_t sendTick;
        uint8_t probe[28];
    };

    void SetEndPoint(IEndPoint* ep);
    int SendProbe(const char* address, uint16_t port);
    int MatchProbe(AvsRttResult* result);
    void Clear();
    size_t Pending();

private:
    std::mutex mutex_;
    IEndPoint* endPoint_ = nullptr;
    std::vector<MediaServer> probes_;
};

struct AvsMicConfigRecord {
    STRU_VIDEO_CONFIG_EX video;
    STRU_AUDIO_CONFIG_EX audio;
};

class CAvsClient {
public:
    static constexpr int kMics = 16;

    static CAvsClient& Instance();
    ~CAvsClient();

    int Open();
    void Close();
    int QueryConn(int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy, int64_t roomId);
    int SetLoginInfo(int32_t token, const char* deviceId, int32_t clientType);
    int SetToken(int32_t token);
    int OpenMic(int32_t index);
    int CloseMic(int32_t index);
    int GetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out);
    int GetMicVideoConfig(int32_t index, AvsVideoConfig* out);
    int StartMic(int32_t index, AvsVideoCallback vcb, const void* vuser, AvsAudioCallback acb, const void* auser);
    int StopMic(int32_t index);
    int SetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info);
    int SetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info);
    int SetEventCallback(AvsEventCallback cb, int32_t user);
    int CalcRTT(const char* address, uint16_t port);
    int SetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo);
    int SwitchMic(uint32_t index, int32_t on, int32_t quiet, int32_t kind);

    // Runs the work after the current media callback returned (a callback must not wait
    // for its own thread).
    void Defer(std::function<void()> work);
    // A stop or close asked from inside a media callback: that device's callbacks end at
    // once (index -1: whatever device is calling).
    void SilenceCallingDevice(int32_t index);

    // For tests and the media benches.
    bool IsOpen();
    CEndPoint* EndPoint();
    CAvsSession& Session() { return session_; }
    int32_t SendDeviceMixMode(int i) { return sendDevices_[i].MixMode(); }
    int32_t StartedCount();
    CAvsProbeList& Probes() { return probes_; }
    bool HasConfig() const { return hasConfig_; }

private:
    CAvsClient();
    static void EventFilter(void* self, int code, const void* data);
    static int TransferEventThunk(void* self, int code, const void* data)
    {
        EventFilter(self, code, data);
        return 0;
    }
    bool Exists(int32_t index) const
    {
        return index >= 0 && index < kMics && configs_[index] && mics_[index];
    }
    void StopDeferWorker();

    std::unique_ptr<CEndPoint> endPoint_;
    bool open_ = false;
    std::unique_ptr<AvsMicConfigRecord> configs_[kMics];
    std::unique_ptr<CMicrophone> mics_[kMics];
    CAvsSession session_;
    int32_t started_ = 0;
    CSendDevice sendDevices_[kMics];
    CAvsProbeList probes_;
    CAvsMutex lock_;
    std::atomic<AvsEventCallback> eventCb_{nullptr};
    std::atomic<int32_t> eventUser_{0};
    CRoomMicConfig roomConfig_;
    std::atomic<bool> hasConfig_{false};

    std::mutex deferLock_;
    std::condition_variable deferCond_;
    std::deque<std::function<void()>> deferred_;
    bool deferStop_ = false;
    CAvsThread deferThread_;
    // Loads the codec module once the media first opens, so that no caller of the first
    // decoder waits for it; joined on close.
    CAvsThread codecLoader_;
};
