// Rendering on several threads at once: each thread lays out and draws other
// presentations in other locales, and every picture must be the one the same
// render gives when it runs alone.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "extension/LiveActivityBundle.hpp"
#include "host/io/Output.hpp"

using namespace platform;

namespace {

struct Job {
    std::string name;
    Presentation presentation;
    RenderEnvironment environment;
};

struct Rendered {
    std::string layout, svg, png;
    friend bool operator==(const Rendered&, const Rendered&) = default;
};

// The 2D library numbers every surface and image it writes process-wide: the
// ids are the one part of an SVG that depends on what else was drawn before.
std::string withoutSurfaceNumbers(const std::string& svg) {
    static const std::regex numbered(R"(\b(surface|image)[0-9]+\b)");
    return std::regex_replace(svg, numbered, "$1");
}

Rendered render(const Job& job) {
    Rendered out;
    auto laidOut = host::layoutPresentation(job.presentation, job.environment);
    if (!laidOut) {
        out.layout = "error: " + laidOut.error().message;
        return out;
    }
    out.layout = layout::dumpCanvas(*laidOut);
    for (auto [format, into] : {std::pair{"svg", &out.svg}, std::pair{"png", &out.png}}) {
        auto drawn = host::drawPresentation(*laidOut, format, 2);
        *into = drawn ? std::move(drawn).value() : "error: " + drawn.error().message;
    }
    out.svg = withoutSurfaceNumbers(out.svg);
    return out;
}

const AnyWidget& widgetNamed(const TupleWidget& bundle, const std::string& typeName) {
    for (const AnyWidget& w : bundle.widgets())
        if (w.typeName == typeName)
            return w;
    throw std::runtime_error("no widget " + typeName);
}

Presentation activitySample(const TupleWidget& bundle, const std::string& typeName, const std::string& sample,
                            ActivityPresentation which) {
    const AnyWidget& widget = widgetNamed(bundle, typeName);
    const auto configuration = std::get<AnyActivityConfiguration>(widget.body());
    for (const ActivityPreview& preview : widget.previews) {
        if (preview.name != sample)
            continue;
        auto attributes = configuration.decodeAttributes(preview.attributesJson);
        auto state = configuration.decodeState(preview.stateJson);
        if (!attributes || !state)
            break;
        return activityPresentation(configuration, *attributes, *state, which);
    }
    throw std::runtime_error(typeName + " has no usable sample " + sample);
}

// Four presentations in four locales, each shown in Berlin time.
std::vector<Job> jobs() {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto home = std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body());
    const std::vector<std::pair<std::string, Presentation>> presentations{
        {"workout lock-screen",
         activitySample(bundle, "WorkoutLiveActivity", "exercise", ActivityPresentation::lockScreen)},
        {"workout expanded",
         activitySample(bundle, "WorkoutLiveActivity", "rest", ActivityPresentation::expanded)},
        {"plan-download lock-screen",
         activitySample(bundle, "PlanDownloadLiveActivity", "7-percent", ActivityPresentation::lockScreen)},
        {"home widget", homeWidgetPresentation(home.snapshot({}).view)},
    };
    RenderEnvironment berlin;
    berlin.timeZone = *TimeZone::named("Europe/Berlin");
    berlin.now = *parseISO8601("2026-03-29T09:41:00+02:00");
    std::vector<Job> out;
    for (const char* locale : {"en_US", "de_DE", "ar_EG", "ja_JP"})
        for (const auto& [name, presentation] : presentations)
            out.push_back({name + " in " + locale, presentation, berlin.in(Locale(locale))});
    return out;
}

// Each of four threads starts at another job and goes round twice, so that different
// presentations and locales are on the go at the same moment, and then the same ones with
// warm caches: what each thread made of each job.
template <class Job, class Make>
std::vector<std::vector<Rendered>> onThreads(const std::vector<Job>& all, Make make) {
    constexpr size_t threadCount = 4, rounds = 2;
    std::vector<std::vector<Rendered>> results(threadCount, std::vector<Rendered>(all.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < rounds * all.size(); ++k) {
                const size_t i = (t * all.size() / threadCount + k) % all.size();
                results[t][i] = make(all[i]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

TEST(ConcurrentRender, ThreadsDrawWhatOneRenderAloneDraws) {
    const std::vector<Job> all = jobs();
    std::vector<Rendered> alone;
    for (const Job& job : all)
        alone.push_back(render(job));
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(alone[i].layout.rfind("error: ", 0), std::string::npos)
            << all[i].name << ": " << alone[i].layout;
        ASSERT_FALSE(alone[i].png.empty()) << all[i].name;
    }
    // The locale reaches the picture: right to left in Arabic, and the four
    // locales do not all draw the plan download alike.
    EXPECT_NE(alone[8].layout.find("right-to-left"), std::string::npos) << alone[8].layout;
    EXPECT_EQ(alone[0].layout.find("right-to-left"), std::string::npos);
    EXPECT_FALSE(alone[2] == alone[6] && alone[6] == alone[10] && alone[10] == alone[14]);

    const auto results = onThreads(all, render);
    for (size_t t = 0; t < results.size(); ++t)
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(results[t][i].layout, alone[i].layout) << "thread " << t << ", " << all[i].name;
            EXPECT_TRUE(results[t][i].svg == alone[i].svg)
                << "thread " << t << ", " << all[i].name << ": SVG differs";
            EXPECT_TRUE(results[t][i].png == alone[i].png)
                << "thread " << t << ", " << all[i].name << ": PNG differs";
        }
}

// A picture whose views are built in a scope of its own: what the extension reads as
// current while it builds (a label looked up, the clock, the calendar) is its scope's.
struct ScopedJob {
    std::string name;
    std::function<Presentation()> build;
    RenderEnvironment environment;
};

Rendered buildAndRender(const ScopedJob& job) {
    const RenderScope scope(job.environment);
    return render({job.name, job.build(), job.environment});
}

// Four locales, each in another time zone at another moment, with the presentations whose
// views read them as they are built: the plan download's labels, the home widget's
// snapshot (the clock) and third timeline entry (the clock and the calendar).
std::vector<ScopedJob> scopedJobs() {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto home = std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body());
    const std::vector<std::pair<std::string, std::function<Presentation()>>> builds{
        {"plan-download lock-screen",
         [bundle] {
             return activitySample(bundle, "PlanDownloadLiveActivity", "7-percent",
                                   ActivityPresentation::lockScreen);
         }},
        {"plan-download expanded",
         [bundle] {
             return activitySample(bundle, "PlanDownloadLiveActivity", "7-percent",
                                   ActivityPresentation::expanded);
         }},
        {"home snapshot", [home] { return homeWidgetPresentation(home.snapshot({}).view); }},
        {"home timeline entry 3",
         [home] { return homeWidgetPresentation(home.timeline({}).entries.at(2).view); }},
    };
    const struct {
        const char *locale, *zone, *now;
    } places[] = {{"en_US", "America/New_York", "2026-03-08T06:30:00Z"},
                  {"de_DE", "Europe/Berlin", "2026-03-29T00:30:00Z"},
                  {"ar_EG", "Africa/Cairo", "2026-07-01T21:15:00Z"},
                  {"ja_JP", "Asia/Kolkata", "2026-12-31T23:59:00Z"}};
    std::vector<ScopedJob> out;
    for (const auto& place : places)
        for (const auto& [name, build] : builds) {
            RenderEnvironment environment;
            environment.timeZone = *TimeZone::named(place.zone);
            environment.now = *parseISO8601(place.now);
            out.push_back({name + " in " + place.locale, build, environment.in(Locale(place.locale))});
        }
    return out;
}

TEST(ConcurrentRender, ViewsBuiltOnThreadsInScopesOfTheirOwnAreTheOnesBuiltAlone) {
    const std::vector<ScopedJob> all = scopedJobs();
    std::vector<Rendered> alone;
    for (const ScopedJob& job : all)
        alone.push_back(buildAndRender(job));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(alone[i].layout.rfind("error: ", 0), std::string::npos)
            << all[i].name << ": " << alone[i].layout;
    // What the scope says reaches the views: the labels, moment and hours in German and Arabic
    // are not the American ones (the strings have no Japanese).
    for (size_t kind = 0; kind < 4; ++kind)
        for (size_t place = 1; place < 3; ++place)
            EXPECT_NE(alone[kind].layout, alone[place * 4 + kind].layout) << all[place * 4 + kind].name;

    const auto results = onThreads(all, buildAndRender);
    for (size_t t = 0; t < results.size(); ++t)
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(results[t][i].layout, alone[i].layout) << "thread " << t << ", " << all[i].name;
            EXPECT_TRUE(results[t][i].png == alone[i].png)
                << "thread " << t << ", " << all[i].name << ": PNG differs";
        }
}

} // namespace
