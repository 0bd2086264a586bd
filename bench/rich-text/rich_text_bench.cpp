// Laying out 1,000 chat lines in the rich-text label (a boxed name, faces from the model's
// control strings, 10 to 120 characters of ideographs, Latin words, spaces and
// punctuation) at 300 points, as a ratio to a plain pango layout of the same texts at the
// same width (target: at most 5). The same layout with every prefix measured, for scale.
#include "app/YXTextMeasurer.h"
#include "app/YXTextStyleLabel.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Text.h"
#include "tests/rich-text/Measurers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 300;

struct Line {
    std::string text, control;
    uint32_t nameLength = 0;
};

struct Fixture {
    std::vector<Line> lines;

    Fixture() {
        std::mt19937 random(1000);
        const std::vector<std::string> words = {"hello", "ok", "666", "good", "show", "主播", "加油", "好听",
                                                "哈哈哈", "大家好", "今天", "直播间", "谢谢", "礼物", "真棒"};
        const std::vector<std::string> marks = {"，", "。", "！", " ", " ", "?", "~"};
        const std::vector<std::string> faces = {"/微笑", "/色", "/大哭", "/呲牙", "/偷笑"};
        const std::vector<std::string> names = {"张三", "小明同学", "Tom", "xiao_ming", "神秘人", "花花", "大老板娘"};
        while (lines.size() < 1000) {
            const size_t target = 10 + random() % 111;
            std::string message;
            while (foundation::utf16Length(message) < target) {
                const unsigned pick = random() % 10;
                if (pick < 6) {
                    message += words[random() % words.size()];
                } else if (pick < 9) {
                    message += marks[random() % marks.size()];
                } else {
                    message += faces[random() % faces.size()];
                }
            }
            const std::string head = names[random() % names.size()] + "：";
            const uint32_t offset = static_cast<uint32_t>(foundation::utf16Length(head));
            Line line{head + LMStringCategory::deleteChatFaceString(message).value_or(message), "", offset};
            if (auto control = LMStringCategory::chatFaceStringControl(message))
                line.control = LMStringCategory::backwardControlImageLocation(*control, static_cast<int>(offset), true);
            lines.push_back(std::move(line));
        }
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void LayOut(benchmark::State& state, bool runs) {
    auto measurer = std::make_shared<richtext::CountingMeasurer>();
    measurer->runs = runs;
    YXTextMeasurer::install(measurer);
    auto label = std::make_shared<YXTextStyleLabel>();
    label->setFrame(ui::Rect(0, 0, kWidth, 20));
    label->setFont(ui::Font::system(14));
    label->setImageSize(ui::Size{18, 18});
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    const ui::Font bold = ui::Font::boldSystem(14);
    double height = 0;
    for (auto _ : state) {
        for (const Line& line : Data().lines) {
            label->startAddAttribution();
            label->setText(line.text);
            label->setControl(line.control);
            label->setAttributionBoxText(YXRange{0, line.nameLength - 1}, bold, ui::Color::blueColor(),
                                         ui::Color::clearColor(), ui::Color::grayColor(), 1);
            label->endAddAttribution();
            height += label->contentHeight();
        }
    }
    benchmark::DoNotOptimize(height);
    YXTextMeasurer::install(nullptr);
}

void BM_pango_plain(benchmark::State& state) {
    const ui::Font font = ui::Font::system(14);
    double height = 0;
    for (auto _ : state) {
        for (const Line& line : Data().lines)
            height += font.sizeOf(line.text, ui::Size{kWidth, YXTextMeasurer::kHeightLimit}, ui::LineBreakMode::Clip).height;
    }
    benchmark::DoNotOptimize(height);
}
void BM_label(benchmark::State& state) { LayOut(state, true); }
void BM_label_every_prefix(benchmark::State& state) { LayOut(state, false); }

BENCHMARK(BM_pango_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_label)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_label_every_prefix)->Unit(benchmark::kMillisecond);

// Keeps each run's time to print the ratios after the table.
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
    auto ratio = [&](const char* what, const char* name) {
        if (t.count(name) && t.count("BM_pango_plain") && t.at("BM_pango_plain") > 0)
            std::printf("%-32s / pango layout of the plain texts = %.2f\n", what, t.at(name) / t.at("BM_pango_plain"));
    };
    std::printf("\n");
    ratio("label layout (target <= 5)", "BM_label");
    ratio("label, every prefix measured", "BM_label_every_prefix");
    benchmark::Shutdown();
    return 0;
}
