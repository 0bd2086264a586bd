// A base screen's background picture (640 x 960, in an image view of 320 x screen height, as
// the base screens place it) drawn by its view, against the 1x picture (320 x 480) in the
// same view at the same offsets, in one run, round by round. Each draw goes through the
// view's layer into one 320-point-wide canvas at scale 1, the view shifted along x:
//
//   <picture>/sliding   at fractional offsets, as a navigation push or pop slides the view
//                       (goal 2 or less, reported, not checked)
//   light/edge          at fractional offsets with only the picture's last 1-10 columns in
//                       view, as in a pop's first frames (goal 2 or less, reported)
//   <picture>/at-rest   at a whole-pixel offset: the 1x picture is a plain copy there, so
//                       the ratio is for scale
//   tall/sliding        the 2x picture stretched to a 568-point screen, against the 1x
//                       picture stretched alike: not a halving, for scale
#include "bench/support/Rounds.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using lumora_bench::RatioRounds;

constexpr double kWidth = 320;

enum class Slide { AtRest, Across, Edge };

struct Drawing {
    std::shared_ptr<ui::ImageView> view;
    std::unique_ptr<ui::Canvas> canvas;
    int step = 0;

    Drawing(ui::ImagePtr picture, double height)
        : view(std::make_shared<ui::ImageView>(ui::Rect(0, 0, kWidth, height))),
          canvas(std::make_unique<ui::Canvas>(ui::Size{kWidth, height}, 1)) {
        view->setImage(std::move(picture));
    }
    // One draw of the view at the next offset: fractional ones step across the screen.
    void draw(Slide slide) {
        double x = 0;
        if (slide == Slide::Across) x = -((step++ * 37) % 300) - 0.37;
        if (slide == Slide::Edge) x = -kWidth + 1 + (step++ * 37) % 9 - 0.37;
        canvas->save();
        canvas->translate(x, 0);
        view->layer().renderInContext(*canvas);
        canvas->restore();
    }
};

void Ratio(benchmark::State& state, std::string name, std::string picture, double height, Slide slide,
           double target) {
    const ui::ImagePtr figurePicture = ui::Image::fromBundleFile(picture);
    const ui::ImagePtr anchorPicture = ui::Image::fromBundleFile("BG_base_view.png");
    if (!figurePicture || !anchorPicture) return state.SkipWithError("no bundle pictures");
    Drawing figure(figurePicture, height), anchor(anchorPicture, height);
    RatioRounds rounds;
    for (auto _ : state) {
        const double figureSeconds = lumora_bench::CpuSecondsPerCall([&] { figure.draw(slide); });
        rounds.Add(figureSeconds, lumora_bench::CpuSecondsPerCall([&] { anchor.draw(slide); }));
    }
    rounds.Report(state, name, "2x picture draw / 1x picture draw (CPU)", target);
}

void registerAll() {
    struct Line {
        const char* name;
        const char* picture;
        double height;
        Slide slide;
        double target;
    };
    const Line lines[] = {
        {"light/sliding", "BG_base_view@2x.png", 480, Slide::Across, 2},
        {"dark/sliding", "BG_base_view_dark@2x.png", 480, Slide::Across, 2},
        {"light/edge", "BG_base_view@2x.png", 480, Slide::Edge, 2},
        {"light/at-rest", "BG_base_view@2x.png", 480, Slide::AtRest, 0},
        {"tall/sliding", "BG_base_view@2x.png", 568, Slide::Across, 0},
    };
    for (const Line& l : lines)
        benchmark::RegisterBenchmark(l.name, Ratio, std::string(l.name), std::string(l.picture), l.height, l.slide,
                                     l.target)
            ->Iterations(lumora_bench::Rounds())
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    lumora_bench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
