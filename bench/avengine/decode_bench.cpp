// CPU time of the engine's H.264 decode + RGB24 conversion of a CIF and a VGA stream, as a
// ratio to `ffmpeg -threads 1` decoding the same stream to rgb24 in the same run.
#include "avengine/codec/X264CodecNew.h"
#include "tests/avengine/support/TestMedia.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sys/resource.h>

using namespace avstest;

namespace {

bool Short() { return std::getenv("LUMORA_BENCH_SHORT") != nullptr; }

double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Stream {
    std::vector<AccessUnit> units;
    double ffmpegCpu = 0;  // seconds for one decode of the whole stream
    bool ok = false;
};

TempDir& Dir()
{
    static TempDir dir;
    return dir;
}

const Stream& StreamOf(int width, int height)
{
    static std::map<int, Stream> streams;
    Stream& s = streams[width];
    if (s.ok || !s.units.empty())
        return s;
    const std::string path = Dir().Path(std::to_string(width) + ".h264");
    if (!MakeH264(path, width, height, Short() ? 2.0 : 10.0))
        return s;
    s.units = SplitAccessUnits(ReadFile(path));
    // ffmpeg's start-up is measured by a run that decodes one frame and taken off.
    const int runs = Short() ? 1 : 3;
    const std::string decode = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' -f rawvideo -pix_fmt rgb24 -y ";
    double whole = 0, startup = 0;
    for (int i = 0; i < runs; ++i) {
        double before = ChildrenCpuSeconds();
        Shell(decode + "/dev/null");
        whole += ChildrenCpuSeconds() - before;
        before = ChildrenCpuSeconds();
        Shell(decode + "-frames:v 1 /dev/null");
        startup += ChildrenCpuSeconds() - before;
    }
    const double frames = static_cast<double>(s.units.size());
    s.ffmpegCpu = (whole - startup) / runs * frames / (frames - 1);
    s.ok = !s.units.empty() && s.ffmpegCpu > 0;
    return s;
}

void DecodeAndConvert(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Stream& s = StreamOf(width, height);
    if (!s.ok) {
        state.SkipWithError("could not make the test stream (ffmpeg with libx264 needed)");
        return;
    }
    std::vector<uint8_t> out(static_cast<size_t>(width * height * 3));
    double cpu = 0;
    int passes = 0;
    for (auto _ : state) {
        CX264CodecNew codec;
        codec.SetFormat(width, height, 24);
        codec.Open(0);
        const double t0 = ThreadCpuSeconds();
        for (const auto& u : s.units) {
            int len = 0;
            codec.Decode(u.bytes.data(), static_cast<int>(u.bytes.size()), out.data(), static_cast<int>(out.size()), &len, 1);
            benchmark::DoNotOptimize(len);
        }
        cpu += ThreadCpuSeconds() - t0;
        ++passes;
    }
    const double engine = cpu / passes;
    state.counters["engine_cpu_ms"] = engine * 1000;
    state.counters["ffmpeg_cpu_ms"] = s.ffmpegCpu * 1000;
    state.counters["ratio_to_ffmpeg"] = engine / s.ffmpegCpu;  // target <= 1.5
    state.counters["frames"] = static_cast<double>(s.units.size());
}

}  // namespace

BENCHMARK(DecodeAndConvert)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
