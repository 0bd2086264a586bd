// A leave of a room while a server offers its users at 16,000 a second, against the same
// leave of an idle room; the two alternate leave by leave (bench/support/Rounds.h). The kernel
// runs on its network thread and the system clock, its received work run as the application
// runs it (at once, on that thread) into sinks that record every call; a server on loopback
// sends the users: every 5 ms, 80 user arrivals, one frame of 101 bytes each. About 7,000 of
// them a second reach the kernel (arrivals_per_s; 6,787 in one run): a pass of its thread
// (its reads, its dispatch, then a 20 ms pause) takes what the room socket's receive buffer
// holds, 10,240 bytes as the kernel asks for it (Linux doubles that for its bookkeeping),
// and the server's writes wait for room meanwhile.
//
//   BM_LeaveDuringArrivals/40   each arrival keeps the sink busy for 40 microseconds more (as
//                 a room manager filing users on a loaded machine): the kernel's thread, which
//                 reads what came every 20 ms or so, then dispatches bodies back to back for
//                 several milliseconds of each cycle. The figure is the wall time of LogoutRoom
//                 (its wait for the body being dispatched, and the close) at a random point
//                 of that cycle while the users arrive, the anchor the same leave of an idle
//                 room. Counters: flood_p90_ms and idle_p90_ms, the 90th percentile of the
//                 leaves; during_wait_max, the most sink calls that began after a leave began
//                 and before it returned (goal: 1 at most, the body under way; flood_p90_ms
//                 under 2 on idle cores); arrivals_per_s, the users dispatched per second in
//                 the 100 ms before the leaves (the kernel's reading, not the server, sets it).
#include "RoomKernel/Kernel.h"
#include "bench/support/Rounds.h"
#include "tests/roomkernel/ChatRoomPeer.h"
#include "tests/roomkernel/LoopbackServer.h"
#include "tests/roomkernel/RecordingProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using roomkernel_test::ChatRoomPeer;
using roomkernel_test::Le;
using roomkernel_test::LoopbackServer;
using roomkernel_test::RecordingProcess;
using Clock = std::chrono::steady_clock;

constexpr int kUsersPerBurst = 80;
constexpr auto kBurstPeriod = std::chrono::milliseconds(5);  // 16,000 users a second
constexpr auto kFloodBeforeLeave = std::chrono::milliseconds(100);  // then 100 ms counted

std::string UserArrival(int64_t userId) {
    Le body;
    body.u16(5519).u32(0).i64(userId).text("arrival " + std::to_string(userId)).u16(3).u8(4).u32(0x0A000008).u8(0)
        .u32(7);
    body.text("").text("").text("").u8(0);
    for (int i = 0; i < 5; ++i)
        body.u32(0);
    return body.u8(0).text("").str();
}

class LeaveBench {
public:
    explicit LeaveBench(std::chrono::microseconds busyPerArrival) : process_(&kernel_), busy_(busyPerArrival) {
        kernel_.SetProcess(&process_);
        kernel_.SetUserInfo(88, "tester", "secret", 7);
        kernel_.QueryInterface(100, reinterpret_cast<void**>(&base_));
        base_->SetClientInfo("2.41.390", 0, 12);
        process_.SetAfterCall([this](const std::string& call) {
            if (call.rfind("OnUserEnterRecord", 0) != 0)
                return;
            arrivals_.fetch_add(1);
            if (leaving_.load())
                duringLeave_.fetch_add(1);
            const auto until = Clock::now() + busy_;
            while (Clock::now() < until) {
            }
        });
    }
    ~LeaveBench() { kernel_.Shutdown(); }

    struct Leave {
        double seconds = 0;
        long dispatchedDuringWait = 0;
        double arrivalsPerSecond = 0;
    };

    // Enters a room, floods it (or not) for a while, leaves it and reports the leave.
    Leave EnterAndLeave(int roomId, bool flood) {
        LoopbackServer server;
        base_->LoginRoom(roomId, "127.0.0.1", server.port(), "", "bench");
        const int connection = server.Accept(5000);
        Leave leave;
        if (connection < 0)
            return leave;
        ChatRoomPeer peer(server, connection);
        std::atomic<bool> stop{false};
        std::thread sender;
        if (flood) {
            sender = std::thread([&] {
                int64_t next = 100000;
                auto due = Clock::now();
                while (!stop.load()) {
                    for (int i = 0; i < kUsersPerBurst; ++i)
                        peer.Send(UserArrival(next++));
                    due += kBurstPeriod;
                    std::this_thread::sleep_until(due);
                }
            });
        }
        std::this_thread::sleep_for(kFloodBeforeLeave);
        const long counted = arrivals_.load();
        const auto countFrom = Clock::now();
        std::this_thread::sleep_for(kFloodBeforeLeave);
        leave.arrivalsPerSecond =
            double(arrivals_.load() - counted) / std::chrono::duration<double>(Clock::now() - countFrom).count();
        // The kernel reads every 20 ms or so: a leave at a random point of that cycle, not
        // always at the same distance from the connect.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 25000)(random_)));
        duringLeave_.store(0);
        leaving_.store(true);
        const auto began = Clock::now();
        base_->LogoutRoom(roomId);
        const auto ended = Clock::now();
        leave.dispatchedDuringWait = duringLeave_.load();
        leaving_.store(false);
        leave.seconds = std::chrono::duration<double>(ended - began).count();
        stop.store(true);
        if (sender.joinable())
            sender.join();
        process_.Clear();
        return leave;
    }

private:
    CKernel kernel_;
    RecordingProcess process_;
    IBaseKernel* base_ = nullptr;
    const std::chrono::microseconds busy_;
    std::atomic<long> arrivals_{0};
    std::atomic<bool> leaving_{false};
    std::atomic<long> duringLeave_{0};
    std::mt19937 random_{20261217};
};

double Percentile90(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

void BM_LeaveDuringArrivals(benchmark::State& state) {
    LeaveBench bench{std::chrono::microseconds(state.range(0))};
    lumora_bench::RatioRounds rounds;
    std::vector<double> flooded, idle, rates;
    long duringWaitMax = 0;
    int room = 1000;
    for (auto _ : state) {
        std::vector<double> figure, anchor;
        const int leaves = lumora_bench::ShortRun() ? 4 : 10;
        for (int i = 0; i < leaves; ++i) {
            const LeaveBench::Leave busy = bench.EnterAndLeave(++room, true);
            figure.push_back(busy.seconds);
            duringWaitMax = std::max(duringWaitMax, busy.dispatchedDuringWait);
            rates.push_back(busy.arrivalsPerSecond);
            anchor.push_back(bench.EnterAndLeave(++room, false).seconds);
        }
        flooded.insert(flooded.end(), figure.begin(), figure.end());
        idle.insert(idle.end(), anchor.begin(), anchor.end());
        std::sort(figure.begin(), figure.end());
        std::sort(anchor.begin(), anchor.end());
        rounds.Add(figure[figure.size() / 2], anchor[anchor.size() / 2]);
    }
    state.counters["flood_p90_ms"] = Percentile90(flooded) * 1000;
    state.counters["idle_p90_ms"] = Percentile90(idle) * 1000;
    state.counters["during_wait_max"] = double(duringWaitMax);
    state.counters["arrivals_per_s"] = lumora_bench::MedianOf(rates);
    rounds.Report(state, "leave/" + std::to_string(state.range(0)) + "us",
                  "leave while 16,000 arrivals/s are offered / leave of an idle room (medians of a round's leaves)", 0);
}
BENCHMARK(BM_LeaveDuringArrivals)->Arg(40)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

LUMORA_BENCH_MAIN();
