// Per presentation, the stages of one picture side by side: building the view tree,
// laying it out, drawing it at 3x and encoding it as PNG, ours beside cairo's own
// writer on the same pixels. Counters (median microseconds per picture):
//   tree, layout, draw, png, cairo_png  the stages, run one after another picture
//                                       after picture, as the host runs them
//   ours/draw   (tree + layout) / draw in that run: our own code against the 2D
//               library's work. Each stage there starts after the previous
//               picture's encoding has filled the caches with pixels and
//               compressor state.
//   steady_tree+layout, steady_draw     each stage repeated on its own, warm
//   ours/draw_steady                    their ratio
//   png_speedup cairo_png / png
//   png_kB, cairo_png_kB                the files
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>

#include "extension/LiveActivityBundle.hpp"
#include "platform/host/Output.hpp"
#include "platform/render/Render.hpp"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Case {
    std::string name;
    std::function<Presentation()> build;
};

const AnyWidget& widgetNamed(const TupleWidget& bundle, const std::string& typeName) {
    for (const AnyWidget& w : bundle.widgets())
        if (w.typeName == typeName)
            return w;
    std::abort();
}

std::vector<Case> cases() {
    static const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    std::vector<Case> out;
    for (const auto& [typeName, label, sample] :
         {std::tuple{"WorkoutLiveActivity", "workout", "exercise"},
          std::tuple{"PlanDownloadLiveActivity", "plan-download", "7-percent"}}) {
        const AnyWidget& widget = widgetNamed(bundle, typeName);
        auto configuration =
            std::make_shared<AnyActivityConfiguration>(std::get<AnyActivityConfiguration>(widget.body()));
        for (const ActivityPreview& preview : widget.previews) {
            if (preview.name != sample)
                continue;
            auto attributes =
                std::make_shared<std::any>(*configuration->decodeAttributes(preview.attributesJson));
            auto state = std::make_shared<std::any>(*configuration->decodeState(preview.stateJson));
            for (ActivityPresentation which : allActivityPresentations)
                out.push_back({std::string(label) + "/" + std::string(presentationName(which)), [=] {
                                   return activityPresentation(*configuration, *attributes, *state, which);
                               }});
        }
    }
    auto home = std::make_shared<AnyAppIntentConfiguration>(
        std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body()));
    out.push_back({"home/widget", [=] { return homeWidgetPresentation(home->placeholder().view); }});
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void picture(benchmark::State& state, const Case& c) {
    // Medians rather than means: the machine is shared, and a phase of tens of
    // microseconds that happens to be preempted once would swamp a mean.
    std::vector<double> tree, layout, draw, png, cairoPng;
    size_t pngBytes = 0, cairoBytes = 0;
    std::optional<render::Raster> last;
    // The stages as the host runs them, picture after picture.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Presentation p = c.build();
        const auto t1 = Clock::now();
        auto laidOut = host::layoutPresentation(p);
        const auto t2 = Clock::now();
        auto raster = render::drawRaster(*laidOut, 3);
        const auto t3 = Clock::now();
        auto ours = render::encodePng(*raster);
        const auto t4 = Clock::now();
        benchmark::DoNotOptimize(ours);
        tree.push_back(seconds(t0, t1));
        layout.push_back(seconds(t1, t2));
        draw.push_back(seconds(t2, t3));
        png.push_back(seconds(t3, t4));
        pngBytes = ours->size();
        last = std::move(*raster);
    }
    // cairo's own writer on the same pixels, apart: it is no stage of the host's, and
    // its work would otherwise sit between one picture and the next.
    for (size_t i = 0; i < std::min<size_t>(png.size(), 20); ++i) {
        const auto t0 = Clock::now();
        auto theirs = render::encodePngWithLibraryWriter(*last);
        cairoPng.push_back(seconds(t0, Clock::now()));
        benchmark::DoNotOptimize(theirs);
        cairoBytes = theirs->size();
    }
    // Each stage on its own, repeated: nothing else runs between two rounds.
    std::vector<double> steadyOurs, steadyDraw;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        Presentation p = c.build();
        auto laidOut = host::layoutPresentation(p);
        steadyOurs.push_back(seconds(t0, Clock::now()));
        benchmark::DoNotOptimize(laidOut);
    }
    {
        auto laidOut = host::layoutPresentation(c.build());
        for (int i = 0; i < 10; ++i) {
            const auto t0 = Clock::now();
            auto raster = render::drawRaster(*laidOut, 3);
            steadyDraw.push_back(seconds(t0, Clock::now()));
            benchmark::DoNotOptimize(raster);
        }
    }
    const double treeM = median(tree), layoutM = median(layout), drawM = median(draw), pngM = median(png),
                 cairoM = median(cairoPng);
    state.counters["steady_tree+layout"] = median(steadyOurs) * 1e6;
    state.counters["steady_draw"] = median(steadyDraw) * 1e6;
    state.counters["ours/draw_steady"] = median(steadyOurs) / median(steadyDraw);
    state.counters["tree"] = treeM * 1e6;
    state.counters["layout"] = layoutM * 1e6;
    state.counters["draw"] = drawM * 1e6;
    state.counters["png"] = pngM * 1e6;
    state.counters["cairo_png"] = cairoM * 1e6;
    state.counters["ours/draw"] = (treeM + layoutM) / drawM;
    state.counters["png_speedup"] = cairoM / pngM;
    state.counters["png_kB"] = static_cast<double>(pngBytes) / 1024;
    state.counters["cairo_png_kB"] = static_cast<double>(cairoBytes) / 1024;
}

// The fonts load once per process; keep that out of the first case's figures.
const bool registered = [] {
    if (render::textMeasurer() == nullptr)
        return false;
    for (const Case& c : cases())
        benchmark::RegisterBenchmark(c.name.c_str(), [c](benchmark::State& s) {
            picture(s, c);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
