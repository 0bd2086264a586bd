// Laying out 1,000 chat lines in the rich-text label (a boxed name, faces from the model's
// control strings, 10 to 120 characters of ideographs, Latin words, spaces and
// punctuation) at 300 points, as a ratio to a plain pango layout of the same texts at the
// same width (target: at most 5). The same layout with every prefix measured, for scale.
// Label and pango layout alternate round by round (bench/support/Rounds.h).
#include "richtext/YXTextMeasurer.h"
#include "richtext/YXTextStyleLabel.h"
#include "bench/support/Rounds.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Text.h"
#include "tests/rich-text/Measurers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

// One pass of the label over every line; the measurer is installed by the caller.
double LayOutOnce(YXTextStyleLabel& label) {
    const ui::Font bold = ui::Font::boldSystem(14);
    double height = 0;
    for (const Line& line : Data().lines) {
        label.startAddAttribution();
        label.setText(line.text);
        label.setControl(line.control);
        label.setAttributionBoxText(YXRange{0, line.nameLength - 1}, bold, ui::Color::blueColor(),
                                    ui::Color::clearColor(), ui::Color::grayColor(), 1);
        label.endAddAttribution();
        height += label.contentHeight();
    }
    return height;
}

// The anchor: pango lays out the plain texts at the same width.
double PlainOnce() {
    const ui::Font font = ui::Font::system(14);
    double height = 0;
    for (const Line& line : Data().lines)
        height += font.sizeOf(line.text, ui::Size{kWidth, YXTextMeasurer::kHeightLimit}, ui::LineBreakMode::Clip).height;
    return height;
}

// Rounds of the label's layout (runs measured whole, or every prefix) against the plain
// pango layout, alternating.
void LayOut(benchmark::State& state, bool runs, const char* name, const char* what, double target) {
    auto measurer = std::make_shared<richtext::CountingMeasurer>();
    measurer->runs = runs;
    YXTextMeasurer::install(measurer);
    auto label = std::make_shared<YXTextStyleLabel>();
    label->setFrame(ui::Rect(0, 0, kWidth, 20));
    label->setFont(ui::Font::system(14));
    label->setImageSize(ui::Size{18, 18});
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    lumora_bench::RatioRounds rounds;
    double height = 0;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall([&] { height += LayOutOnce(*label); }, 0.02, 1);
        rounds.Add(figure, lumora_bench::SecondsPerCall([&] { height += PlainOnce(); }, 0.02, 1));
    }
    benchmark::DoNotOptimize(height);
    YXTextMeasurer::install(nullptr);
    rounds.Report(state, name, what, target);
}

void BM_label(benchmark::State& state) {
    LayOut(state, true, "label", "1,000 chat lines: label layout / pango plain", 5);
}
void BM_label_every_prefix(benchmark::State& state) {
    LayOut(state, false, "label, every prefix", "the same, every prefix measured / pango plain", 0);
}

BENCHMARK(BM_label)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_label_every_prefix)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Data();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
