// Directory replies handled by the web manager, as ratios to the parse they start with:
//
//   halls500   a 500-hall room search reply from the (stand-in) transport through the
//              request core, the reply routing and getNewTLSInfoResulta to the delegate's
//              room items, against what the items need done in any case:
//              foundation::XmlDocument parse + the same XPath, and of every hall the
//              attributes read, the numbers parsed and the name put in the chosen script
//   anchors200 a 200-anchor page through onHotUserList to the delegate's anchor items,
//              against foundation::json::parse and the same walk: of every entry the
//              members read, the name converted, the photo address sized (and, for scale,
//              the 200 script conversions of the names alone against the parse alone)
//
// Aim: at most 2 for both; reported, not asserted. Figure and anchor alternate round by
// round (bench/support/Rounds.h).
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "bench/support/Rounds.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Xml.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Screen : LMWebClientDelegate {
    size_t rooms = 0;
    size_t anchors = 0;
    void OnSearchNameResult(const RoomList& list) override { rooms = list ? list->size() : 0; }
    void OnAnchorsList(const AnchorList& list, const std::string&) override { anchors = list.size(); }
};

struct Fixture {
    std::string hallsReply;   // GB18030 bytes
    std::string anchorsPage;  // UTF-8 text
    Screen screen;

    Fixture() {
        foundation::setLogSink([](std::string_view) {});
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "lumora-directory-bench";
        std::filesystem::create_directories(home);
        foundation::paths::setHomeOverride(home);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);

        std::string xml = "<?xml version=\"1.0\" encoding=\"GB18030\"?><root><find_room>";
        for (int i = 0; i < 500; ++i) {
            xml += "<hall id=\"" + std::to_string(10000 + i) + "\" name=\"欢乐大厅第" + std::to_string(i) +
                   "号 &amp; 朋友\" usercount=\"" + std::to_string(i * 3) +
                   "\" port=\"5000\" ip=\"127.0.0.1\" pic=\"http://pic.lumora.example/" + std::to_string(i) +
                   ".jpg\" property=\"" + std::to_string(i % 4) + "\"/>";
        }
        xml += "</find_room></root>";
        hallsReply = foundation::encodeText(xml, foundation::TextEncoding::Gb18030).text;

        anchorsPage = "{\"class_id\": 1, \"anchors\": [";
        for (int i = 0; i < 200; ++i) {
            if (i > 0) anchorsPage += ",";
            anchorsPage += "{\"id\": " + std::to_string(700000 + i) + ", \"nk\": \"主播" + std::to_string(i) +
                           "\", \"photo\": {\"url\": \"http://pic.lumora.example/a/" + std::to_string(i) +
                           ".jpg\"}, \"people\": \"" + std::to_string(i) + "\", \"mic\": " + std::to_string(i % 4) +
                           ", \"hallid\": \"" + std::to_string(10000 + i) + "\", \"is_recom\": " +
                           (i % 2 ? "true" : "false") + "}";
        }
        anchorsPage += "]}";

        LMWebClientManager& web = LMWebClientManager::defaultWebClient();
        web.setDelegate(&screen);
        web.setTransport([this](foundation::HttpRequest, foundation::HttpClient::Completion done) {
            foundation::RunLoop::main().post([this, done = std::move(done)] {
                foundation::HttpResponse response;
                response.status = 200;
                response.body = hallsReply;
                done(response);
            });
        });
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// A name in the script the user chose: the choice is read once, as it is no work of an item.
std::string InChosenScript(std::string_view name) {
    static const std::optional<std::string> language =
        foundation::UserDefaults::standard().stringForKey("localizedString");
    if (language == "zh-Hans") return LMStringCategory::big5ToGb(name);
    if (language == "zh-Hant") return LMStringCategory::gbToBig5(name);
    return std::string(name);
}

// The parse, the XPath, and what a room item takes from its hall.
void HallsOnce() {
    foundation::Outcome<foundation::XmlDocument> document =
        foundation::XmlDocument::parse(Data().hallsReply, foundation::TextEncoding::Gb18030);
    foundation::Outcome<std::vector<foundation::XmlNode>> halls = document->query("//find_room//hall");
    for (const foundation::XmlNode& hall : *halls) {
        benchmark::DoNotOptimize(foundation::longLongValue(hall.attribute("id").value_or("")));
        if (std::optional<std::string> name = hall.attribute("name"))
            benchmark::DoNotOptimize(InChosenScript(*name));
        benchmark::DoNotOptimize(foundation::intValue(hall.attribute("usercount").value_or("")));
        benchmark::DoNotOptimize(foundation::intValue(hall.attribute("port").value_or("")));
        benchmark::DoNotOptimize(hall.attribute("ip"));
        benchmark::DoNotOptimize(hall.attribute("pic"));
        benchmark::DoNotOptimize(foundation::longLongValue(hall.attribute("property").value_or("")));
    }
}

void JsonOnce() {
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(Data().anchorsPage);
    benchmark::DoNotOptimize(parsed->size());
}

// The parse and what an anchor item takes from its entry.
void AnchorsOnce() {
    namespace json = foundation::json;
    foundation::Outcome<foundation::Json> parsed = json::parse(Data().anchorsPage);
    benchmark::DoNotOptimize(json::intValue(*parsed, "class_id"));
    for (const foundation::Json& entry : *json::member(*parsed, "anchors")) {
        benchmark::DoNotOptimize(json::longLongValue(entry, "id"));
        benchmark::DoNotOptimize(InChosenScript(json::stringValue(entry, "nk")));
        const foundation::Json* photo = json::member(entry, "photo");
        const foundation::Json* url = photo ? json::member(*photo, "url") : nullptr;
        if (url) benchmark::DoNotOptimize(LMStringCategory::photoStringBySizeString(json::stringValue(*url), "_240x180"));
        benchmark::DoNotOptimize(json::intValue(entry, "people"));
        benchmark::DoNotOptimize(json::intValue(entry, "mic"));
        benchmark::DoNotOptimize(json::longLongValue(entry, "hallid"));
        benchmark::DoNotOptimize(json::boolValue(entry, "is_recom"));
    }
}

void BM_halls500(benchmark::State& state) {
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([&] {
            web.searchRoomListAccordeName("欢乐");
            foundation::RunLoop::main().runUntilIdle();
        }, 0.02, 1);
        rounds.Add(figure, lumora_bench::SecondsPerCall(HallsOnce, 0.02, 1));
    }
    if (Data().screen.rooms != 500) state.SkipWithError("the delegate did not get 500 rooms");
    rounds.Report(state, "halls500", "search reply to the delegate / XML parse+XPath+halls", 2);
}

void BM_anchors200(benchmark::State& state) {
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    const std::optional<std::string> page = Data().anchorsPage;
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([&] { web.onHotUserList(page); }, 0.02, 1);
        rounds.Add(figure, lumora_bench::SecondsPerCall(AnchorsOnce, 0.02, 1));
    }
    if (Data().screen.anchors != 200) state.SkipWithError("the delegate did not get 200 anchors");
    rounds.Report(state, "anchors200", "page to the delegate / JSON parse + walk", 2);
}

// The script conversion the page makes of every anchor's name, alone, for scale.
void BM_anchors200_names(benchmark::State& state) {
    lumora_bench::RatioRounds rounds;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([] {
            for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(LMStringCategory::currentAppLocatiString("主播"));
        }, 0.02, 1);
        rounds.Add(figure, lumora_bench::SecondsPerCall(JsonOnce, 0.02, 1));
    }
    rounds.Report(state, "anchors200 names", "of which 200 name conversions / JSON parse", 0);
}

BENCHMARK(BM_halls500)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_anchors200)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_anchors200_names)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Data();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    LMWebClientManager::defaultWebClient().setDelegate(nullptr);
    return 0;
}
