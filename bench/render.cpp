// Rendering, timed in CPU time of this thread (the machine is shared: a preempted
// round costs wall time, not CPU time), with medians over rounds or batches.
//
// update/<presentation>/fixed and .../live   one update rendered: view tree, layout and
//     drawing at 3x, no PNG. `fixed` draws one state again and again, so every text
//     measurement after the first is a cache hit; `live` draws a new state each round
//     (the clock ticking, the counts moving, a new exercise name now and then), as a
//     running activity does. Counters, median microseconds per update:
//       tree, layout, draw   the stages     ours/draw  (tree + layout) / draw
// floor/workout/lock-screen, floor/plan-download/expanded   the live update against a
//     bare cairo+pango program drawing the same picture (bench/floor), in alternating
//     batches of rounds: ours_us, floor_us, and ours/floor as the median of the batches'
//     ratios with their min and max; differing_% is the share of pixels where the two
//     pictures of the first round differ by more than a faint edge.
// png/<presentation>   one fixed picture encoded, in alternating batches, by ours and by
//     its peers on the same pixels; ratios are medians of the batches' ratios (min, max):
//       ours/deflate   against zlib level 1 deflating the very rows ours compresses
//                      (the floor: ours adds filtering, unpremultiplying and chunks)
//       cairo/ours     cairo's own PNG writer against ours
//       libpng/ours    libpng at the same zlib level with its default (adaptive)
//                      filters, given the straight RGBA rows ready made
//       kB, size/cairo, size/libpng   our file and its size against theirs
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <png.h>
#include <zlib.h>

#include "bench/floor/BareDrawing.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "host/io/Output.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/detail/Png.hpp"
#include "tests/support/CairoPng.hpp"

using namespace platform;

namespace {

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median of per-batch ratios a[i] / b[i], with their min and max beside it.
void reportRatio(benchmark::State& state, const std::string& name, const std::vector<double>& a,
                 const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    if (r.empty())
        return;
    state.counters[name] = median(r);
    state.counters[name + "_min"] = *std::min_element(r.begin(), r.end());
    state.counters[name + "_max"] = *std::max_element(r.begin(), r.end());
}

const AnyWidget& widgetNamed(const TupleWidget& bundle, const std::string& typeName) {
    for (const AnyWidget& w : bundle.widgets())
        if (w.typeName == typeName)
            return w;
    std::abort();
}

// The content state of round `i` of a running activity, as the host app would send it.
std::string workoutStateJson(int i) {
    static const char* const exercises[] = {"Bench Press",   "Incline Dumbbell Press",
                                            "Cable Fly",     "Overhead Press",
                                            "Lateral Raise", "Triceps Pushdown",
                                            "Back Squat",    "Romanian Deadlift",
                                            "Walking Lunge", "Leg Curl",
                                            "Calf Raise",    "Plank"};
    const int set = i / 10 % 4 + 1;
    return R"({"elapsedSeconds": )" + std::to_string(754 + i) + R"(, "restSecondsRemaining": 0, )" +
           R"("currentExerciseName": ")" + exercises[i / 40 % 12] + R"(", )" + R"("currentSetInfo": "Set )" +
           std::to_string(set) + R"( of 4", "currentSetTarget": ")" + std::to_string(6 + i / 40 % 7) +
           " reps, " + std::to_string(40 + 5 * (i / 40 % 9)) + R"( kg", )" +
           R"("currentExerciseThumbnailURL": "", "progressFraction": )" + std::to_string(i % 1000 / 1000.0) +
           "}";
}

std::string planDownloadStateJson(int i) {
    const int percent = i % 100;
    return R"({"progressPercent": )" + std::to_string(percent) + R"(, "completedCount": )" +
           std::to_string(percent * 14 / 100) + R"(, "totalCount": 14, "isComplete": false})";
}

struct Activity {
    std::string label;
    std::shared_ptr<AnyActivityConfiguration> configuration;
    std::any attributes, fixedState;
    std::function<std::string(int)> liveStateJson;

    std::any liveState(int i) const { return *configuration->decodeState(liveStateJson(i)); }
};

const std::vector<Activity>& activities() {
    static const std::vector<Activity> all = [] {
        static const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
        std::vector<Activity> out;
        for (const auto& [typeName, label, sample, live] :
             {std::tuple{"WorkoutLiveActivity", "workout", "exercise", &workoutStateJson},
              std::tuple{"PlanDownloadLiveActivity", "plan-download", "7-percent", &planDownloadStateJson}}) {
            const AnyWidget& widget = widgetNamed(bundle, typeName);
            auto configuration =
                std::make_shared<AnyActivityConfiguration>(std::get<AnyActivityConfiguration>(widget.body()));
            for (const ActivityPreview& preview : widget.previews)
                if (preview.name == sample)
                    out.push_back({label, configuration,
                                   *configuration->decodeAttributes(preview.attributesJson),
                                   *configuration->decodeState(preview.stateJson), live});
        }
        return out;
    }();
    return all;
}

const Activity& activityNamed(const std::string& label) {
    for (const Activity& a : activities())
        if (a.label == label)
            return a;
    std::abort();
}

Presentation homePresentation() {
    static const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    static const auto home = std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body());
    return homeWidgetPresentation(home.placeholder().view);
}

// One update: the three stages, each timed.
struct Stages {
    double tree = 0, layout = 0, draw = 0;
};

Stages renderOnce(const std::function<Presentation()>& build) {
    Stages s;
    const double t0 = cpuSeconds();
    Presentation p = build();
    const double t1 = cpuSeconds();
    auto laidOut = host::layoutPresentation(p, RenderEnvironment::current());
    const double t2 = cpuSeconds();
    auto raster = render::drawRaster(*laidOut, 3);
    const double t3 = cpuSeconds();
    benchmark::DoNotOptimize(raster);
    s.tree = t1 - t0;
    s.layout = t2 - t1;
    s.draw = t3 - t2;
    return s;
}

// `prepare(i)` readies round i (decoding its state, untimed) and gives what builds its
// presentation; only the stages count.
using Round = std::function<Presentation()>;
void update(benchmark::State& state, const std::function<Round(int)>& prepare) {
    std::vector<double> tree, layout, draw;
    int round = 0;
    for (auto _ : state) {
        const Round build = prepare(round++);
        const Stages s = renderOnce(build);
        tree.push_back(s.tree);
        layout.push_back(s.layout);
        draw.push_back(s.draw);
        state.SetIterationTime(s.tree + s.layout + s.draw);
    }
    state.counters["tree"] = median(tree) * 1e6;
    state.counters["layout"] = median(layout) * 1e6;
    state.counters["draw"] = median(draw) * 1e6;
    state.counters["ours/draw"] = (median(tree) + median(layout)) / median(draw);
}

// The share of pixels, in per cent, where ours and the bare drawing differ by more
// than a faint edge (any channel by more than 48 of 255): the floor is only a floor
// if it draws the same picture.
double differingPercent(const render::Raster& ours, const bare::Picture& floor) {
    if (ours.width() != floor.width() || ours.height() != floor.height())
        return 100;
    size_t differing = 0;
    for (int y = 0; y < ours.height(); ++y) {
        const unsigned char* a = ours.data() + ptrdiff_t(y) * ours.stride();
        const unsigned char* b = floor.data() + ptrdiff_t(y) * floor.stride();
        for (int x = 0; x < ours.width() * 4; x += 4)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(a[x + c]) - int(b[x + c])) > 48) {
                    ++differing;
                    break;
                }
    }
    return 100.0 * double(differing) / (double(ours.width()) * ours.height());
}

// Ours and the bare drawing of round i, batch after batch.
void againstFloor(benchmark::State& state, const Activity& activity, ActivityPresentation which,
                  const std::function<bare::Picture(int)>& bareDraw) {
    {
        const Presentation p =
            activityPresentation(*activity.configuration, activity.attributes, activity.liveState(0), which);
        auto laidOut = host::layoutPresentation(p, RenderEnvironment::current());
        state.counters["differing_%"] = differingPercent(*render::drawRaster(*laidOut, 3), bareDraw(0));
    }
    constexpr int batch = 10;
    std::vector<double> ours, floor;
    int round = 0;
    for (auto _ : state) {
        std::vector<std::any> states;
        for (int i = 0; i < batch; ++i)
            states.push_back(activity.liveState(round + i));
        // Ours first in one batch, the floor first in the next: neither always finds
        // the caches as the other left them.
        auto runOurs = [&] {
            double t = 0;
            for (int i = 0; i < batch; ++i) {
                const Stages s = renderOnce([&] {
                    return activityPresentation(*activity.configuration, activity.attributes, states[i],
                                                which);
                });
                t += s.tree + s.layout + s.draw;
            }
            ours.push_back(t / batch);
        };
        auto runFloor = [&] {
            const double t0 = cpuSeconds();
            for (int i = 0; i < batch; ++i) {
                bare::Picture picture = bareDraw(round + i);
                benchmark::DoNotOptimize(picture);
            }
            floor.push_back((cpuSeconds() - t0) / batch);
        };
        if (round / batch % 2 == 0) {
            runOurs();
            runFloor();
        } else {
            runFloor();
            runOurs();
        }
        state.SetIterationTime((ours.back() + floor.back()) * batch);
        round += batch;
    }
    state.counters["ours_us"] = median(ours) * 1e6;
    state.counters["floor_us"] = median(floor) * 1e6;
    reportRatio(state, "ours/floor", ours, floor);
}

bare::WorkoutFrame workoutFrame(int i) {
    // The same texts our views show for round i's state.
    static const char* const exercises[] = {"Bench Press",   "Incline Dumbbell Press",
                                            "Cable Fly",     "Overhead Press",
                                            "Lateral Raise", "Triceps Pushdown",
                                            "Back Squat",    "Romanian Deadlift",
                                            "Walking Lunge", "Leg Curl",
                                            "Calf Raise",    "Plank"};
    const int seconds = 754 + i;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d", seconds / 60, seconds % 60);
    return {clock, exercises[i / 40 % 12], "Set " + std::to_string(i / 10 % 4 + 1) + " of 4",
            std::to_string(6 + i / 40 % 7) + " reps, " + std::to_string(40 + 5 * (i / 40 % 9)) + " kg",
            i % 1000 / 1000.0};
}

// ---- PNG --------------------------------------------------------------------------------

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng as most code would use it, at our zlib level, with its default filters.
std::string libpngAtLevel1(const render::RgbaImage& image) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(image.pixels.data() + size_t(y) * image.width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// zlib level 1 over the rows as ours filters them: what no encoder of these rows can undercut.
size_t deflateLevel1(const std::string& rows, std::vector<unsigned char>& out) {
    z_stream z{};
    deflateInit(&z, 1);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data()));
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const size_t size = out.size() - z.avail_out;
    deflateEnd(&z);
    return size;
}

void png(benchmark::State& state, const std::function<Presentation()>& build) {
    auto laidOut = host::layoutPresentation(build(), RenderEnvironment::current());
    auto drawn = render::drawRaster(*laidOut, 3);
    const render::Raster& raster = *drawn;
    const std::string rows = render::detail::filteredRows(raster);
    const render::RgbaImage straight = render::toRgba(raster);
    std::vector<unsigned char> deflated(compressBound(static_cast<uLong>(rows.size())));
    // Short pictures take microseconds: each batch runs long enough for the clock.
    const int batch = std::clamp(int(2e6 / double(rows.size())), 1, 200);
    auto timeBatch = [&](auto&& encode) {
        const double t0 = cpuSeconds();
        for (int i = 0; i < batch; ++i)
            encode();
        return (cpuSeconds() - t0) / batch;
    };
    std::vector<double> ours, floor, cairo, libpng;
    size_t oursBytes = 0, cairoBytes = 0, libpngBytes = 0;
    for (auto _ : state) {
        ours.push_back(timeBatch([&] {
            auto png = render::encodePng(raster);
            oursBytes = png->size();
            benchmark::DoNotOptimize(png);
        }));
        floor.push_back(timeBatch([&] { benchmark::DoNotOptimize(deflateLevel1(rows, deflated)); }));
        cairo.push_back(timeBatch([&] {
            std::string png = testing_support::cairoPng(raster);
            cairoBytes = png.size();
            benchmark::DoNotOptimize(png);
        }));
        libpng.push_back(timeBatch([&] {
            std::string png = libpngAtLevel1(straight);
            libpngBytes = png.size();
            benchmark::DoNotOptimize(png);
        }));
        state.SetIterationTime((ours.back() + floor.back() + cairo.back() + libpng.back()) * batch);
    }
    state.counters["ours_us"] = median(ours) * 1e6;
    reportRatio(state, "ours/deflate", ours, floor);
    reportRatio(state, "cairo/ours", cairo, ours);
    reportRatio(state, "libpng/ours", libpng, ours);
    state.counters["kB"] = double(oursBytes) / 1024;
    state.counters["size/cairo"] = double(oursBytes) / double(cairoBytes);
    state.counters["size/libpng"] = double(oursBytes) / double(libpngBytes);
}

// The fonts load once per process; keep that out of the first case's figures.
const bool registered = [] {
    if (render::textMeasurer() == nullptr || !bare::loadFonts())
        return false;
    for (const Activity& a : activities()) {
        for (ActivityPresentation which : allActivityPresentations) {
            const std::string name = a.label + "/" + std::string(presentationKindName(which));
            auto fixed = [&a, which](int) -> Round {
                return [&a, which] {
                    return activityPresentation(*a.configuration, a.attributes, a.fixedState, which);
                };
            };
            auto live = [&a, which](int i) -> Round {
                return [&a, which, state = a.liveState(i)] {
                    return activityPresentation(*a.configuration, a.attributes, state, which);
                };
            };
            benchmark::RegisterBenchmark(("update/" + name + "/fixed").c_str(),
                                         [fixed](benchmark::State& s) { update(s, fixed); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("update/" + name + "/live").c_str(),
                                         [live](benchmark::State& s) { update(s, live); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark(
        "update/home/widget/fixed",
        [](benchmark::State& s) { update(s, [](int) -> Round { return homePresentation; }); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);

    benchmark::RegisterBenchmark(
        "floor/workout/lock-screen",
        [](benchmark::State& s) {
            againstFloor(s, activityNamed("workout"), ActivityPresentation::lockScreen,
                         [](int i) { return bare::drawWorkoutLockScreen(workoutFrame(i), 3); });
        })
        ->UseManualTime()
        ->Iterations(40)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        "floor/plan-download/expanded",
        [](benchmark::State& s) {
            againstFloor(s, activityNamed("plan-download"), ActivityPresentation::expanded, [](int i) {
                const int percent = i % 100;
                return bare::drawPlanDownloadExpanded({percent, percent * 14 / 100, 14}, 3);
            });
        })
        ->UseManualTime()
        ->Iterations(40)
        ->Unit(benchmark::kMicrosecond);

    for (const Activity& a : activities())
        for (ActivityPresentation which : allActivityPresentations)
            benchmark::RegisterBenchmark(
                ("png/" + a.label + "/" + std::string(presentationKindName(which))).c_str(),
                [&a, which](benchmark::State& s) {
                    png(s, [&a, which] {
                        return activityPresentation(*a.configuration, a.attributes, a.fixedState, which);
                    });
                })
                ->UseManualTime()
                ->Iterations(15)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("png/home/widget", [](benchmark::State& s) { png(s, homePresentation); })
        ->UseManualTime()
        ->Iterations(15)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
