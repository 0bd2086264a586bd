// RTMP live player: plays a hall's microphones 0 to 2 from an RTMP server. It asks the
// stream-list web service for the hall's stream description, connects one RTMP session per
// started microphone, decodes H.264 video to RGB24 (rows bottom-up) and AAC audio to 16-bit
// PCM and hands them to the microphone's callbacks.
//
// Threads: one per started microphone (decoding and callbacks) and one select thread per
// player (reading). Status callbacks arrive on either; the video and audio callbacks on the
// microphone's own thread, which a callback must not stop.
#pragma once

#include <cstdint>

extern "C" {

// Status codes.
enum : int32_t {
    kRtmpStatusStarted = 0,       // info: the receiver
    kRtmpStatusClosed = 1,        // the microphone's session closed after a stop; info: the player
    kRtmpStatusAudioReady = 3,    // info: RtmpAudioInfo
    kRtmpStatusVideoSize = 4,     // info: RtmpVideoInfo
    kRtmpStatusStreamState = 5,   // a stream status from the server; info: its code text
    kRtmpStatusFailed = 6,        // connection failed or lost; info: the receiver
};

typedef void (*RtmpStatusCallback)(int32_t code, void* user, const void* info, int32_t micIndex);
typedef void (*RtmpAudioCallback)(int* user, const void* pcm, int32_t length);
typedef void (*RtmpVideoCallback)(const char* user, const void* rgb, int32_t length);

struct RtmpVideoInfo {
    int32_t width;
    int32_t height;
    int32_t word12;  // 12
    int32_t word10;  // 10
};

#pragma pack(push, 1)
struct RtmpAudioInfo {
    uint8_t channels;
    uint16_t bitrate;  // bits per second, low 16 bits
    int32_t sampleRate;
    uint16_t bits;
};
#pragma pack(pop)

struct RtmpPlayer;

// Where the stream descriptions are asked for (host name or dotted address, port). It must
// be set before media_create.
void media_set_stream_list_host(const char* host, uint16_t port);

// Asks the stream list for the hall's description; null when it cannot be had or parsed.
RtmpPlayer* media_create(int64_t userId, int32_t hallId, RtmpStatusCallback callback, void* user, int32_t entry);
// Starts microphone index (0 to 2): 0 when started (also when it has no receiver), else the
// thread-creation error.
int media_start_mic(RtmpPlayer* player, uint16_t index, RtmpAudioCallback audioCallback, int* audioUser,
                    RtmpVideoCallback videoCallback, const char* videoUser, int32_t bitrate);
// type 0 audio, 1 video; value 0 off, 1 on. 0, or -1 when the index has no receiver.
int media_set_mic_state(RtmpPlayer* player, uint16_t index, int16_t type, int16_t value);
// Stops the microphone and waits for its thread: 0, or -1 when the index has no receiver.
int media_stop_mic(RtmpPlayer* player, int32_t index);
// Stops everything and frees the player.
void media_close(RtmpPlayer* player, int32_t unused);

}  // extern "C"
