/*
 * Makes H.264 test streams by running ffmpeg through the shell, cuts coded streams into access
 * units or ADTS frames, and measures how far decoded bytes or samples lie from a reference. The
 * functions share no state: they hand on files and byte vectors, so a caller chains them as make,
 * read, split and compare. A failed tool or file shows up only as false or as an empty vector,
 * which has to be checked before the measures mean anything.
 */
#include "tests/avengine/support/TestMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace avstest {

TempDir::TempDir()
{
    char tmpl[] = "/tmp/avs-media-XXXXXX";
    const char* d = mkdtemp(tmpl);
    // If no folder could be made, files go straight into /tmp; the destructor tests for that value
    // so that it never removes /tmp itself.
    dir_ = d ? d : "/tmp";
}

TempDir::~TempDir()
{
    if (dir_ != "/tmp")
        Shell("rm -rf '" + dir_ + "'");
}

bool HaveTool(const char* name) { return Shell(std::string("command -v ") + name + " > /dev/null 2>&1"); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string FdkaacEncoder()
{
    const char* path = std::getenv("AVS_FDKAAC_ENCODE");
    return path ? path : "avs_fdkaac_encode";
}

// A file that cannot be opened and an empty file both give an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Writing an empty vector counts as success, since fwrite then returns 0, the size asked for.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& s)
{
    // Start codes of NAL units; a delimiter (type 9) starts a new unit.
    std::vector<size_t> starts;
    // The bound leaves at least one byte behind each start code found, so the NAL header read
    // below stays inside the stream.
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // A four-byte start code is taken from its extra zero, which would otherwise end up at
            // the tail of the previous NAL unit. With 00 00 00 01 at 10 to 13 the match is at 11
            // and 10 is stored.
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    std::vector<AccessUnit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t at = starts[k];
        // Stops on the 01 of the start code; the next byte is the NAL header, whose low five bits
        // are the type (0x65 gives 5, an IDR slice).
        while (s[at] == 0)
            ++at;
        const uint8_t type = s[at + 1] & 0x1F;
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        // A stream that does not open with a delimiter still gets a first unit to append to.
        if (type == 9 || units.empty())
            units.emplace_back();
        units.back().bytes.insert(units.back().bytes.end(), s.begin() + static_cast<long>(starts[k]), s.begin() + static_cast<long>(end));
        if (type == 5)
            units.back().keyFrame = true;
    }
    return units;
}

// A clear low bit in the second byte means that a two-byte CRC follows the seven-byte header: 0xF1
// gives 7, 0xF0 gives 9.
size_t AdtsHeaderLength(const std::vector<uint8_t>& f) { return f.size() > 1 && (f[1] & 1) == 0 ? 9 : 7; }

std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& s)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 7 <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF0) == 0xF0) {
        // The 13-bit frame length, header included, is spread over three bytes as 2, 8 and 3 bits:
        // 0x40 0x2E 0x7F gives 0 + 368 + 3 = 371.
        const size_t len = (static_cast<size_t>(s[at + 3] & 3) << 11) | (static_cast<size_t>(s[at + 4]) << 3) | (s[at + 5] >> 5);
        // A length below the header size could be 0 and keep the loop in place; a frame cut off by
        // the end of the stream is dropped.
        if (len < 7 || at + len > s.size())
            break;
        frames.emplace_back(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + len));
        at += len;
    }
    return frames;
}

bool MakeH264(const std::string& path, int width, int height, double seconds, int fps)
{
    char cmd[1024];
    // aud=1 writes the delimiters that SplitAccessUnits cuts at, and -bf 0 keeps decoding order
    // equal to display order.
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=%d -t %.2f -c:v libx264 "
                  "-profile:v baseline -bf 0 -g 30 -pix_fmt yuv420p -x264-params aud=1:repeat-headers=1 -f h264 '%s'",
                  width, height, fps, seconds, path.c_str());
    return Shell(cmd);
}

bool DecodeRgbReference(const std::string& h264, const std::string& rgbPath)
{
    // The raw output has no header, so frame k starts at byte k * width * height * 3.
    return Shell("ffmpeg -nostdin -loglevel error -y -threads 1 -i '" + h264 +
                 "' -vf vflip -f rawvideo -pix_fmt rgb24 '" + rgbPath + "'");
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n, int* maxDiff)
{
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        worst = std::max(worst, d);
        sum += static_cast<double>(d) * d;
    }
    if (maxDiff)
        *maxDiff = worst;
    // Equal buffers would divide by zero; they count as infinitely good. A difference of 1 in
    // every byte gives about 48.1 dB.
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes)
{
    // An odd last byte is dropped; the samples are taken in the host's byte order.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

double SnrBestOffset(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int channels, int maxOffset,
                     int skip, int* bestOffset)
{
    const long refFrames = static_cast<long>(ref.size()) / channels;
    const long testFrames = static_cast<long>(test.size()) / channels;
    // The offset: least squared difference over a window of the first channel.
    const long window = 8192;
    double bestErr = std::numeric_limits<double>::infinity();
    int bestAt = 0;
    for (int off = -maxOffset; off <= maxOffset; ++off) {
        // Test frame t is compared with reference frame t + off, so a negative offset has to start
        // later: skip 1000 and off -100 start at 1100, which is reference frame 1000.
        const long from = std::max<long>(skip, skip - off);
        if (from + window > testFrames || from + off + window > refFrames)
            continue;
        double err = 0;
        // The sum only grows, so an offset is given up as soon as it can no longer beat the best
        // one.
        for (long t = from; t < from + window && err < bestErr; ++t) {
            const double d = static_cast<double>(ref[static_cast<size_t>((t + off) * channels)]) - test[static_cast<size_t>(t * channels)];
            err += d * d;
        }
        if (err < bestErr) {
            bestErr = err;
            bestAt = off;
        }
    }
    if (bestOffset)
        *bestOffset = bestAt;
    const long from = std::max<long>(skip, skip - bestAt);
    const long to = std::min<long>(testFrames, refFrames - bestAt);
    double signal = 0, noise = 0;
    for (long t = from; t < to; ++t)
        for (int c = 0; c < channels; ++c) {
            const double r = ref[static_cast<size_t>((t + bestAt) * channels + c)];
            const double d = r - test[static_cast<size_t>(t * channels + c)];
            signal += r * r;
            noise += d * d;
        }
    // Too short an overlap or a silent reference gives minus infinity, which fails any lower
    // limit; this also covers the case where no offset had room for the window.
    if (to - from < 1024 || signal == 0)
        return -std::numeric_limits<double>::infinity();
    // A perfect match gets a finite 200 dB instead of a division by zero.
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

}  // namespace avstest
