// Entry functions of the audio/video engine. They all work on one process-wide client of
// sixteen microphone channels (index 0 to 15) and may be called from any thread, but not
// from inside the engine's video or audio callbacks except AvsStopMic, AvsCloseMic and
// AvsCloseMedia, which are then carried out shortly after the callback returns.
#pragma once

#include "avengine/AvsTypes.h"

#include <cstdint>

extern "C" {

int AvsOpenMedia();
int AvsQueryConn(int64_t userId, const char* serverAddress, uint16_t serverPort, const AvsProxyInfo* proxy,
                 int32_t unused, int64_t roomId);
int AvsSetLoginInfo(int32_t token, const char* deviceId, int32_t clientType);
int AvsSetToken(int32_t roomToken);
void AvsCloseMedia();
int AvsOpenMic(int32_t index);
int AvsCloseMic(int32_t index);
int AvsGetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out);
int AvsGetMicVideoConfig(int32_t index, AvsVideoConfig* out);
int AvsStartMic(int32_t index, AvsVideoCallback videoCallback, const void* videoUser, AvsAudioCallback audioCallback,
                const void* audioUser);
int AvsStopMic(int32_t index);
int AvsSetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info);
int AvsSetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info);
int AvsSetEventCallback(AvsEventCallback callback, int32_t user);
int AvsCalcRTT(int64_t unused, const char* serverAddress, uint16_t port, int32_t unused2, int32_t unused3);
int AvsSetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo);
int AvsSwitchMicAudio(uint32_t index, int32_t on, int32_t quiet);
int AvsSwitchMicVideo(uint32_t index, int32_t on, int32_t quiet);

}  // extern "C"
