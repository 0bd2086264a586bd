// Routing received chat lines into an entered room, as the room manager does for every
// chat callback: a line is filled (sender and receiver names and levels resolved from the
// room's users, the "said" texts looked up) and stored in the public list. Figures and
// anchors alternate round by round (bench/support/Rounds.h):
//
//   line        routing a line into a room of 10,000 users, against the model's bare append
//               of the same item (made and stored, nothing filled); target at most 3
//   roomsize    the same routing into a room of 10,000 users against one of 100: the time
//               per line should not grow with the room (for scale)
//   indexed     routing against the same routing whose two look-ups also walk a plain list
//               of the room's users, as a list without an index must (for scale)
//   lookup      the look-ups alone (sender and receiver of every line) through the room,
//               against the same look-ups walking the plain list (for scale)
//
// A round times each side over its 10,000 lines (1,000 with LUMORA_BENCH_SHORT), repeated to
// at least 50 ms of the thread's CPU time.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUserItem.h"
#include "bench/support/Rounds.h"
#include "tests/model-utilities/ModelTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using lumora_bench::RatioRounds;

// Only what routing asks of the managers: the logged-in user.
class BenchServices final : public model_test::FakeServices {
public:
    std::shared_ptr<LMCurrentUserItem> user;

    std::shared_ptr<LMCurrentUserItem> currentUserItem() override { return user; }
};

struct Line {
    int64_t from;
    int64_t to;
};

struct Fixture {
    static constexpr int64_t kMe = 900000001;
    std::shared_ptr<BenchServices> services = std::make_shared<BenchServices>();
    std::map<int, std::shared_ptr<LMCurrentRoomItem>> rooms;  // by user count
    std::map<int, std::vector<std::shared_ptr<LMUserItem>>> users;
    std::vector<Line> lines;
    std::map<int, std::vector<Line>> resolved;  // by user count: the ids each line names

    Fixture() {
        LMServices::install(services);
        services->user = std::make_shared<LMCurrentUserItem>();
        services->user->setID(kMe);
        std::mt19937_64 random(12);
        for (int count : {100, 10000}) {
            auto room = std::make_shared<LMCurrentRoomItem>(int64_t{1});
            auto& list = users[count];
            for (int i = 0; i < count; ++i) {
                auto user = std::make_shared<LMUserItem>();
                user->setID(static_cast<int64_t>(random() >> 1));
                user->setName("user" + std::to_string(i));
                user->setVipLevel(static_cast<int32_t>(random() % 5));
                room->addUserItem(user);
                list.push_back(user);
            }
            rooms[count] = room;
        }
        const std::size_t count = lumora_bench::ShortRun() ? 1000 : 10000;
        // Senders present in both rooms (the small room's users are drawn for the small
        // room); a tenth unknown; most lines to everybody.
        for (std::size_t i = 0; i < count; ++i) {
            const uint64_t pick = random();
            Line line{};
            line.from = pick % 10 == 0 ? static_cast<int64_t>(random() >> 1) : -1;
            line.to = pick % 10 < 7 ? 0 : -1;
            lines.push_back(line);
        }
        for (int users : {100, 10000})
            for (std::size_t i = 0; i < count; ++i)
                resolved[users].push_back({resolve(lines[i].from, i, users, 1), resolve(lines[i].to, i, users, 7)});
    }

    // The sender / receiver of line i in a room of `count` users (-1 draws from the room).
    int64_t resolve(int64_t id, std::size_t i, int count, int salt) const {
        if (id != -1) return id;
        const auto& list = users.at(count);
        return list[(i * 2654435761u + static_cast<std::size_t>(salt)) % list.size()]->ID();
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// The room's users in a plain list: every look-up walks it under its lock.
struct PlainUserList {
    std::mutex lock;
    std::vector<std::shared_ptr<LMUserItem>> users;

    std::shared_ptr<LMUserItem> find(int64_t id) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& user : users) {
            if (user->ID() == id) return user;
        }
        return nullptr;
    }
};

// CPU seconds for `body(i)` over the lines, repeated to at least 50 ms.
template <class Body>
double RoundSeconds(Body body) {
    return lumora_bench::CpuSecondsPerCall([&] {
        for (std::size_t i = 0; i < Data().lines.size(); ++i) body(i);
    });
}

void RouteLine(int count, std::size_t i, PlainUserList* plain = nullptr) {
    Fixture& data = Data();
    const auto [from, to] = data.resolved.at(count)[i];
    if (plain) {
        benchmark::DoNotOptimize(plain->find(to));
        benchmark::DoNotOptimize(plain->find(from));
    }
    auto message = std::make_shared<LMMessageItem>();
    message->setMessageWithChatType(0, from, to, std::nullopt, std::string("0:,,,"), std::string("hello"));
    data.rooms.at(count)->addMessageItem(message);
}

void Enter(int count) { Data().services->user->setCurrentRoomItem(Data().rooms.at(count)); }

void BM_line(benchmark::State& state) {
    Enter(10000);
    RatioRounds rounds;
    for (auto _ : state) {
        const double routed = RoundSeconds([](std::size_t i) { RouteLine(10000, i); });
        const double appended = RoundSeconds([](std::size_t) {
            auto message = std::make_shared<LMMessageItem>();
            Data().rooms.at(10000)->addMessageItem(message);
        });
        rounds.Add(routed, appended);
    }
    rounds.Report(state, "line", "routing a line / bare append, room of 10,000", 3.0);
}

void BM_roomsize(benchmark::State& state) {
    RatioRounds rounds;
    for (auto _ : state) {
        Enter(10000);
        const double large = RoundSeconds([](std::size_t i) { RouteLine(10000, i); });
        Enter(100);
        rounds.Add(large, RoundSeconds([](std::size_t i) { RouteLine(100, i); }));
    }
    rounds.Report(state, "roomsize", "routing: room of 10,000 / room of 100", 0);
}

void BM_indexed(benchmark::State& state) {
    Enter(10000);
    PlainUserList plain;
    plain.users = Data().users.at(10000);
    RatioRounds rounds;
    for (auto _ : state) {
        const double indexed = RoundSeconds([](std::size_t i) { RouteLine(10000, i); });
        rounds.Add(indexed, RoundSeconds([&](std::size_t i) { RouteLine(10000, i, &plain); }));
    }
    rounds.Report(state, "indexed", "routing / routing with a linear look-up", 0);
}

void BM_lookup(benchmark::State& state) {
    Fixture& data = Data();
    const auto& room = data.rooms.at(10000);
    const auto& ids = data.resolved.at(10000);
    PlainUserList plain;
    plain.users = data.users.at(10000);
    RatioRounds rounds;
    for (auto _ : state) {
        const double byId = RoundSeconds([&](std::size_t i) {
            benchmark::DoNotOptimize(room->userItemWithId(ids[i].to));
            benchmark::DoNotOptimize(room->userItemWithId(ids[i].from));
        });
        rounds.Add(byId, RoundSeconds([&](std::size_t i) {
            benchmark::DoNotOptimize(plain.find(ids[i].to));
            benchmark::DoNotOptimize(plain.find(ids[i].from));
        }));
    }
    rounds.Report(state, "lookup", "look-ups by id / linear walk", 0);
}

}  // namespace

BENCHMARK(BM_line)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_roomsize)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_indexed)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lookup)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Data();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    LMServices::install(nullptr);
    return 0;
}
