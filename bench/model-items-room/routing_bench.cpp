// Routing received chat lines into an entered room, as the room manager does for every
// chat callback: a line is filled (sender and receiver names and levels resolved from the
// room's users) and stored in the public list.
//
//   route/10000    100,000 lines into a room of 10,000 users (LUMORA_BENCH_SHORT: 10,000)
//   route/100      the same lines into a room of 100 users: the time per line should not
//                  grow with the room
//   naive/10000    the reference: the same routing where each line's two look-ups also walk
//                  a plain list of the room's users, as a list without an index must
//   lookup/10000   the look-ups alone (sender and receiver of every line), through the room
//   linear/10000   the same look-ups walking the plain list
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUserItem.h"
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
        const char* shortRun = std::getenv("LUMORA_BENCH_SHORT");
        const std::size_t count = shortRun && *shortRun ? 10000 : 100000;
        // Senders present in both rooms (the small room's users are drawn for the small
        // room); a tenth unknown; most lines to everybody.
        for (std::size_t i = 0; i < count; ++i) {
            const uint64_t pick = random();
            Line line{};
            line.from = pick % 10 == 0 ? static_cast<int64_t>(random() >> 1) : -1;
            line.to = pick % 10 < 7 ? 0 : -1;
            lines.push_back(line);
        }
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

void Route(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture& data = Data();
    data.services->user->setCurrentRoomItem(data.rooms.at(count));
    const auto& room = data.rooms.at(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < data.lines.size(); ++i) {
            auto message = std::make_shared<LMMessageItem>();
            message->setMessageWithChatType(0, data.resolve(data.lines[i].from, i, count, 1),
                                            data.resolve(data.lines[i].to, i, count, 7), std::nullopt,
                                            std::string("0:,,,"), std::string("hello"));
            room->addMessageItem(message);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.lines.size()));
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

void Naive(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture& data = Data();
    data.services->user->setCurrentRoomItem(data.rooms.at(count));
    const auto& room = data.rooms.at(count);
    PlainUserList plain;
    plain.users = data.users.at(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < data.lines.size(); ++i) {
            const int64_t from = data.resolve(data.lines[i].from, i, count, 1);
            const int64_t to = data.resolve(data.lines[i].to, i, count, 7);
            benchmark::DoNotOptimize(plain.find(to));
            benchmark::DoNotOptimize(plain.find(from));
            auto message = std::make_shared<LMMessageItem>();
            message->setMessageWithChatType(0, from, to, std::nullopt, std::string("0:,,,"), std::string("hello"));
            room->addMessageItem(message);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.lines.size()));
}

void Lookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture& data = Data();
    const auto& room = data.rooms.at(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < data.lines.size(); ++i) {
            benchmark::DoNotOptimize(room->userItemWithId(data.resolve(data.lines[i].to, i, count, 7)));
            benchmark::DoNotOptimize(room->userItemWithId(data.resolve(data.lines[i].from, i, count, 1)));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.lines.size()));
}

void Linear(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture& data = Data();
    PlainUserList plain;
    plain.users = data.users.at(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < data.lines.size(); ++i) {
            benchmark::DoNotOptimize(plain.find(data.resolve(data.lines[i].to, i, count, 7)));
            benchmark::DoNotOptimize(plain.find(data.resolve(data.lines[i].from, i, count, 1)));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.lines.size()));
}

BENCHMARK(Route)->Name("route")->Arg(10000)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Naive)->Name("naive")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Lookup)->Name("lookup")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Linear)->Name("linear")->Arg(10000)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    const auto ratio = [&](const char* what, const char* run, const char* reference) {
        if (t.count(run) && t.count(reference) && t.at(reference) > 0)
            std::printf("%-44s %.3f\n", what, t.at(run) / t.at(reference));
    };
    std::printf("\n%zu lines per run\n", Data().lines.size());
    ratio("room of 10,000: indexed / naive linear look-up", "route/10000", "naive/10000");
    ratio("indexed: room of 10,000 / room of 100", "route/10000", "route/100");
    ratio("look-ups alone: by id / linear walk", "lookup/10000", "linear/10000");
    benchmark::Shutdown();
    LMServices::install(nullptr);
    return 0;
}
