// Test media made with Debian's ffmpeg at test time: an FLV file of H.264 and AAC, and
// ffmpeg's own decode of it (RGB24 rows bottom-up, 16-bit PCM) as the reference.
#pragma once

#include "avengine/rtmp/RtmpReceiver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace carrierstest {

// Runs a program to its end; its exit code, or -1 when it could not run. Output goes to log.
int RunProgram(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs = 60000);

// The media tags (audio 8, video 9) of an FLV file in file order.
std::vector<RtmpMediaPacket> ReadFlvTags(const std::string& path);

struct MediaSpec {
    int width = 320;
    int height = 240;
    int fps = 15;
    double seconds = 2.0;
    int sampleRate = 48000;
    int channels = 1;
    int slices = 2;  // NAL units per picture
    bool audio = true;
    bool video = true;
    std::string referenceScaler;  // swscale flags of the reference conversion ("" default)
};

struct MediaFixture {
    std::string flv;
    std::vector<std::vector<uint8_t>> frames;  // reference pictures
    std::vector<int16_t> pcm;                  // reference samples, interleaved
    MediaSpec spec;
};

// Makes the FLV and its reference decode in dir; false (with the reason in error) when
// ffmpeg is missing or fails.
bool MakeMedia(const std::string& dir, const std::string& name, const MediaSpec& spec, MediaFixture* out,
               std::string* error);

double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
// Signal-to-noise ratio of b against the reference a, in dB.
double Snr(const int16_t* a, const int16_t* b, size_t n);

}  // namespace carrierstest
