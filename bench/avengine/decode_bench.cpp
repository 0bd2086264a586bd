// The engine's H.264 decode + RGB24 conversion against doing the same in-process with the
// libraries alone: libavcodec on one thread and sws_scale to rgb24 of the same packets,
// the picture written bottom-up as the engine writes it. Figure and anchor alternate round
// by round and are timed in the thread's CPU time (bench/support/Rounds.h).
//
//   decode/352, decode/640  the engine's codec / libavcodec + sws_scale, CIF and VGA, with
//                           the conversion kernel the engine takes (target at most 0.9);
//                           decode/352/avx2 and the like: with each kernel this processor
//                           has forced (for scale)
//   convert/352, ...        the engine's conversion of the decoded pictures / sws_scale of
//                           the same pictures, with the kernel the engine takes and with
//                           each vector kernel forced (target at most 1 for AVX-512 and
//                           AVX2; SSE4.1 and the tables for scale)
//   cli/352                 the engine's codec / `ffmpeg -threads 1` decoding the stream to
//                           rgb24 in a child process, start-up taken off (for scale: the
//                           program runs threads of its own and a whole process)
#include "avengine/codec/X264CodecNew.h"
#include "avengine/codec/YuvRgb.h"
#include "bench/support/Rounds.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace avstest;
using lumora_bench::CpuSecondsPerCall;
using lumora_bench::RatioRounds;

namespace {

TempDir& Dir()
{
    static TempDir dir;
    return dir;
}

struct Stream {
    std::vector<AccessUnit> units;
    std::string path;
};

const Stream& StreamOf(int width, int height)
{
    static std::map<int, Stream> streams;
    Stream& s = streams[width];
    if (!s.units.empty())
        return s;
    s.path = Dir().Path(std::to_string(width) + ".h264");
    if (MakeH264(s.path, width, height, lumora_bench::ShortRun() ? 2.0 : 10.0))
        s.units = SplitAccessUnits(ReadFile(s.path));
    return s;
}

// libavcodec on one thread and sws_scale to bottom-up rgb24.
class LibraryDecoder {
public:
    LibraryDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        context_->thread_count = 1;
        avcodec_open2(context_, codec, nullptr);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~LibraryDecoder()
    {
        sws_freeContext(scale_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    // Decodes one access unit; the picture, converted, into rgb.
    void Decode(const std::vector<uint8_t>& unit, std::vector<uint8_t>& rgb)
    {
        padded_.assign(unit.begin(), unit.end());
        padded_.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet_->data = padded_.data();
        packet_->size = static_cast<int>(unit.size());
        avcodec_send_packet(context_, packet_);
        while (avcodec_receive_frame(context_, frame_) == 0) {
            Convert(frame_, rgb);
            av_frame_unref(frame_);
        }
    }
    void Convert(const AVFrame* frame, std::vector<uint8_t>& rgb)
    {
        scale_ = sws_getCachedContext(scale_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
        rgb.resize(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 3);
        const int stride = frame->width * 3;
        uint8_t* last = rgb.data() + static_cast<size_t>(frame->height - 1) * static_cast<size_t>(stride);
        uint8_t* dst[4] = {last, nullptr, nullptr, nullptr};
        const int dstStride[4] = {-stride, 0, 0, 0};
        sws_scale(scale_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scale_ = nullptr;
    std::vector<uint8_t> padded_;
};

void EngineDecode(const Stream& s, int width, int height, std::vector<uint8_t>& out)
{
    CX264CodecNew codec;
    codec.SetFormat(width, height, 24);
    codec.Open(0);
    for (const auto& u : s.units) {
        int len = 0;
        codec.Decode(u.bytes.data(), static_cast<int>(u.bytes.size()), out.data(), static_cast<int>(out.size()), &len, 1);
        benchmark::DoNotOptimize(len);
    }
}

const char* KernelName(AvsYuvKernel kernel)
{
    switch (kernel) {
    case AvsYuvKernel::kTable:
        return "table";
    case AvsYuvKernel::kSse41:
        return "sse4.1";
    case AvsYuvKernel::kAvx2:
        return "avx2";
    case AvsYuvKernel::kAvx512:
        return "avx512";
    }
    return "?";
}

// Argument 2 of Decode and Convert: a kernel by number, forced for the benchmark's run, or
// -1 for the one the engine takes.
class KernelChoice {
public:
    explicit KernelChoice(int64_t argument)
        : own_(argument < 0), kernel_(own_ ? AvsBestYuvKernel() : static_cast<AvsYuvKernel>(argument))
    {
        available_ = AvsForceYuvKernel(kernel_);
    }
    ~KernelChoice() { AvsForceYuvKernel(AvsBestYuvKernel()); }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;

    bool Available() const { return available_; }
    bool Own() const { return own_; }
    AvsYuvKernel Kernel() const { return kernel_; }
    // "decode/352" for the engine's own kernel, "decode/352/avx2" for a forced one.
    std::string Name(const std::string& what, int width) const
    {
        return what + "/" + std::to_string(width) + (own_ ? "" : std::string("/") + KernelName(kernel_));
    }
    std::string OwnNote() const { return own_ ? std::string(" (") + KernelName(kernel_) + ")" : ""; }

private:
    bool own_;
    AvsYuvKernel kernel_;
    bool available_ = false;
};

void Decode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const KernelChoice kernel(state.range(2));
    if (!kernel.Available()) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const Stream& s = StreamOf(width, height);
    if (s.units.empty()) {
        state.SkipWithError("could not make the test stream (ffmpeg with libx264 needed)");
        return;
    }
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3)), rgb;
    RatioRounds rounds;
    for (auto _ : state) {
        const double engine = CpuSecondsPerCall([&] { EngineDecode(s, width, height, out); });
        rounds.Add(engine, CpuSecondsPerCall([&] {
            LibraryDecoder library;
            for (const auto& u : s.units)
                library.Decode(u.bytes, rgb);
            benchmark::DoNotOptimize(rgb.data());
        }));
    }
    state.counters["frames"] = static_cast<double>(s.units.size());
    rounds.Report(state, kernel.Name("decode", width), "engine decode+convert / libavcodec+sws_scale" + kernel.OwnNote(),
                  kernel.Own() ? 0.9 : 0);
}

// The decoded pictures of a stream, kept as frames.
std::vector<AVFrame*> DecodedFrames(const Stream& s)
{
    std::vector<AVFrame*> frames;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> padded;
    for (const auto& u : s.units) {
        padded.assign(u.bytes.begin(), u.bytes.end());
        padded.resize(u.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(u.bytes.size());
        avcodec_send_packet(context, packet);
        AVFrame* frame = av_frame_alloc();
        while (avcodec_receive_frame(context, frame) == 0) {
            frames.push_back(frame);
            frame = av_frame_alloc();
        }
        av_frame_free(&frame);
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return frames;
}

void Convert(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const KernelChoice kernel(state.range(2));
    if (!kernel.Available()) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const Stream& s = StreamOf(width, height);
    std::vector<AVFrame*> frames = DecodedFrames(s);
    if (frames.empty()) {
        state.SkipWithError("no pictures");
        return;
    }
    AvsBuildYuvTables();
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3)), rgb;
    LibraryDecoder library;
    RatioRounds rounds;
    for (auto _ : state) {
        const double engine = CpuSecondsPerCall([&] {
            for (const AVFrame* f : frames) {
                const AvsYuvPlanes planes{f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1], f->linesize[2]};
                AvsI420ToRgb24(planes, f->width, f->height, out.data(), out.size());
            }
            benchmark::DoNotOptimize(out.data());
        });
        rounds.Add(engine, CpuSecondsPerCall([&] {
            for (const AVFrame* f : frames)
                library.Convert(f, rgb);
            benchmark::DoNotOptimize(rgb.data());
        }));
    }
    for (AVFrame* f : frames)
        av_frame_free(&f);
    const bool bound = kernel.Own() || kernel.Kernel() == AvsYuvKernel::kAvx512 || kernel.Kernel() == AvsYuvKernel::kAvx2;
    rounds.Report(state, kernel.Name("convert", width), "engine conversion / sws_scale to rgb24" + kernel.OwnNote(),
                  bound ? 1.0 : 0);
}

double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Cli(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Stream& s = StreamOf(width, height);
    if (s.units.empty()) {
        state.SkipWithError("could not make the test stream");
        return;
    }
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3));
    const std::string decode =
        "ffmpeg -nostdin -loglevel error -threads 1 -i '" + s.path + "' -f rawvideo -pix_fmt rgb24 -y ";
    const double frames = static_cast<double>(s.units.size());
    RatioRounds rounds;
    for (auto _ : state) {
        const double engine = CpuSecondsPerCall([&] { EngineDecode(s, width, height, out); });
        // The program's start-up, measured by a run that decodes one frame, is taken off.
        double before = ChildrenCpuSeconds();
        Shell(decode + "/dev/null");
        const double whole = ChildrenCpuSeconds() - before;
        before = ChildrenCpuSeconds();
        Shell(decode + "-frames:v 1 /dev/null");
        const double startup = ChildrenCpuSeconds() - before;
        rounds.Add(engine, (whole - startup) * frames / (frames - 1));
    }
    rounds.Report(state, "cli/" + std::to_string(width), "engine decode+convert / ffmpeg -threads 1 process", 0);
}

}  // namespace

constexpr int kOwn = -1;
constexpr int kAvx512 = static_cast<int>(AvsYuvKernel::kAvx512);
constexpr int kAvx2 = static_cast<int>(AvsYuvKernel::kAvx2);
constexpr int kSse41 = static_cast<int>(AvsYuvKernel::kSse41);
constexpr int kTable = static_cast<int>(AvsYuvKernel::kTable);

namespace {

// Width, height and kernel: both sizes on the engine's own kernel, then each kernel forced.
void SizesAndKernels(benchmark::internal::Benchmark* benchmark) {
    const std::vector<std::vector<int64_t>> cases = {
        {352, 288, kOwn},    {640, 480, kOwn},  // the engine's own kernel
        {352, 288, kAvx512}, {352, 288, kAvx2}, {640, 480, kAvx512}, {640, 480, kAvx2},
        {352, 288, kSse41},  {352, 288, kTable}};
    for (const auto& args : cases) benchmark->Args(args);
}

}  // namespace

BENCHMARK(Decode)->Apply(SizesAndKernels)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(Convert)->Apply(SizesAndKernels)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(Cli)->Args({352, 288})->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

LUMORA_BENCH_MAIN();
