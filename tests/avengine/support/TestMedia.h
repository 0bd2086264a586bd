// Test media made at test time with Debian's ffmpeg/x264 and our FDK encoder tool, and
// the measures that compare the engine's output with ffmpeg's own decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avstest {

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

bool HaveTool(const char* name);
// Runs a shell command; true on exit status 0. Output goes to the log file.
bool Shell(const std::string& command);
// The FDK-AAC encoder tool (tools/fdkaac_encode) as ctest names it in AVS_FDKAAC_ENCODE.
std::string FdkaacEncoder();
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Access units of an Annex B stream with access unit delimiters, each starting with its
// delimiter; keyFrame tells whether the unit holds an IDR slice.
struct AccessUnit {
    std::vector<uint8_t> bytes;
    bool keyFrame = false;
};
std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& annexB);

// ADTS frames of a stream (header included).
std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& stream);
size_t AdtsHeaderLength(const std::vector<uint8_t>& frame);

// Makes an H.264 baseline stream of testsrc2 with repeated headers and delimiters.
bool MakeH264(const std::string& path, int width, int height, double seconds, int fps = 15);
// ffmpeg's own decode to bottom-up RGB24 (vflip), all frames back to back.
bool DecodeRgbReference(const std::string& h264, const std::string& rgbPath);

double Psnr(const uint8_t* a, const uint8_t* b, size_t n, int* maxDiff);
// SNR in dB of test against reference (interleaved 16-bit), at the best offset within
// maxOffset frames, over the overlapping part after skipping `skip` frames.
double SnrBestOffset(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, int channels,
                     int maxOffset, int skip, int* bestOffset);
std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes);

}  // namespace avstest
