/*
 * Makes short test clips with ffmpeg, reads them back as RTMP-style packets and measures how close
 * a decode comes to a reference. MakeMedia encodes generated picture and tone sources into an FLV,
 * then has ffmpeg decode that same file to raw pictures and samples, so encoding losses are
 * already part of the reference. Each step goes through RunProgram and must exit with 0 before its
 * output file is read. ReadFlvTags takes the FLV apart for sending, and Psnr and Snr compare the
 * results.
 */
#include "tests/avengine-carriers/support/MediaFixture.h"

#include "tests/avengine-carriers/support/Daemon.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace carrierstest {

int RunProgram(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Appends rather than truncates, because MakeMedia uses one log for up to three runs.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        execv(args[0], args.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A program ended by a signal gives -1, like a timeout or a failed fork. One that could not be
    // executed gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<RtmpMediaPacket> ReadFlvTags(const std::string& path)
{
    const std::string file = ReadFile(path);
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    std::vector<RtmpMediaPacket> tags;
    // Nine bytes of file header and the four-byte size field after it are the least a file can
    // have.
    if (file.size() < 13 || file.compare(0, 3, "FLV") != 0)
        return tags;
    // Bytes 5 to 8 hold the header's own length. With the usual 9, the first tag starts at 13.
    size_t at = (p[5] << 24 | p[6] << 16 | p[7] << 8 | p[8]) + 4;
    while (at + 11 <= file.size()) {
        const uint8_t type = p[at] & 0x1F;
        const size_t size = p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3];
        // The fourth timestamp byte is the highest one: 00 00 28 01 reads as 0x01000028.
        const uint32_t ts = static_cast<uint32_t>(p[at + 4] << 16 | p[at + 5] << 8 | p[at + 6] | p[at + 7] << 24);
        // A last tag that was cut short is dropped, and the tags before it are kept.
        if (at + 11 + size > file.size())
            break;
        if (type == kRtmpAudioPacket || type == kRtmpVideoPacket) {
            RtmpMediaPacket tag;
            tag.type = type;
            tag.timestamp = ts;
            tag.body.assign(p + at + 11, p + at + 11 + size);
            tags.push_back(std::move(tag));
        }
        // Steps over the 11-byte tag header, the body and the 4-byte size behind it: a 100-byte
        // body moves on by 115.
        at += 11 + size + 4;
    }
    return tags;
}

bool MakeMedia(const std::string& dir, const std::string& name, const MediaSpec& spec, MediaFixture* out,
               std::string* error)
{
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        *error = "ffmpeg is not installed (scripts/install-deps)";
        return false;
    }
    const std::string log = dir + "/" + name + ".log";
    const std::string flv = dir + "/" + name + ".flv";
    const std::string seconds = std::to_string(spec.seconds);
    std::vector<std::string> make = {ffmpeg, "-hide_banner", "-nostdin", "-y"};
    if (spec.video) {
        make.insert(make.end(), {"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                                     ":rate=" + std::to_string(spec.fps)});
    }
    if (spec.audio) {
        make.insert(make.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=523:sample_rate=" + std::to_string(spec.sampleRate) +
                                     ",volume=0.6"});
    }
    // Both generated sources are endless, so this limit is what ends the run. It stands after the
    // inputs and so applies to the output.
    make.insert(make.end(), {"-t", seconds});
    // Without B-frames, pictures are stored in the order they are shown, so tags and reference
    // frames line up. A key frame comes at least once a second, as -g equals the frame rate.
    if (spec.video)
        make.insert(make.end(), {"-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g",
                                 std::to_string(spec.fps), "-pix_fmt", "yuv420p", "-x264-params",
                                 "slices=" + std::to_string(spec.slices)});
    if (spec.audio)
        make.insert(make.end(), {"-c:a", "aac", "-ar", std::to_string(spec.sampleRate), "-ac",
                                 std::to_string(spec.channels), "-b:a", "96k"});
    make.insert(make.end(), {"-f", "flv", flv});
    if (RunProgram(make, log) != 0) {
        *error = "ffmpeg could not make " + flv + ": " + ReadFile(log);
        return false;
    }
    out->flv = flv;
    out->spec = spec;
    // Empties what an earlier call left, so a fixture made without video or audio does not keep
    // old data.
    out->frames.clear();
    out->pcm.clear();
    if (spec.video) {
        const std::string rgb = dir + "/" + name + ".rgb";
        // Passthrough writes each decoded picture once, with none repeated or dropped to even out
        // the rate.
        std::vector<std::string> decode = {ffmpeg, "-hide_banner", "-nostdin", "-y", "-i", flv, "-an", "-fps_mode",
                                           "passthrough"};
        if (!spec.referenceScaler.empty())
            decode.insert(decode.end(), {"-sws_flags", spec.referenceScaler});
        decode.insert(decode.end(), {"-vf", "format=rgb24,vflip", "-pix_fmt", "rgb24", "-f", "rawvideo", rgb});
        if (RunProgram(decode, log) != 0) {
            *error = "ffmpeg could not decode the video: " + ReadFile(log);
            return false;
        }
        const std::string data = ReadFile(rgb);
        // Three bytes per pixel: 320 by 240 gives 230400 bytes. The loop leaves out an incomplete
        // picture at the end.
        const size_t frameBytes = static_cast<size_t>(spec.width) * spec.height * 3;
        for (size_t at = 0; at + frameBytes <= data.size(); at += frameBytes)
            out->frames.emplace_back(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + frameBytes));
    }
    if (spec.audio) {
        const std::string raw = dir + "/" + name + ".pcm";
        if (RunProgram({ffmpeg, "-hide_banner", "-nostdin", "-y", "-i", flv, "-vn", "-f", "s16le", "-acodec",
                        "pcm_s16le", raw},
                       log) != 0) {
            *error = "ffmpeg could not decode the audio: " + ReadFile(log);
            return false;
        }
        const std::string data = ReadFile(raw);
        // Two bytes make one sample, counted over all channels. The copy keeps ffmpeg's
        // little-endian order, so it suits a little-endian host.
        out->pcm.resize(data.size() / 2);
        std::memcpy(out->pcm.data(), data.data(), out->pcm.size() * 2);
    }
    return true;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Equal data would divide by zero, so it gets a fixed 99 dB. If every byte is off by one, the
    // result is about 48.1 dB.
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

double Snr(const int16_t* a, const int16_t* b, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += static_cast<double>(a[i]) * a[i];
        const double d = static_cast<double>(a[i]) - b[i];
        noise += d * d;
    }
    // Uses the same 99 dB for equal data. Samples of 1000 against 990 give 1000000 / 100, which is
    // 40 dB.
    if (noise == 0)
        return 99.0;
    return 10.0 * std::log10(signal / noise);
}

}  // namespace carrierstest
