// Every presentation of the three widgets laid out and drawn: layout dumps and a
// few pictures against goldens, and what the canvases promise.
#include <gtest/gtest.h>

#include "Goldens.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/host/Output.hpp"

using namespace platform;

namespace {

const AnyWidget& widgetNamed(const TupleWidget& bundle, const std::string& typeName) {
    for (const AnyWidget& w : bundle.widgets())
        if (w.typeName == typeName)
            return w;
    throw std::runtime_error("no widget " + typeName);
}

// The presentations of one built-in sample of an activity widget.
std::vector<Presentation> samplePresentations(const std::string& typeName, const std::string& sampleName) {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const AnyWidget& widget = widgetNamed(bundle, typeName);
    const auto configuration = std::get<AnyActivityConfiguration>(widget.body());
    for (const ActivityPreview& sample : widget.previews) {
        if (sample.name != sampleName)
            continue;
        auto attributes = configuration.decodeAttributes(sample.attributesJson);
        auto state = configuration.decodeState(sample.stateJson);
        EXPECT_TRUE(attributes.ok() && state.ok()) << sampleName;
        std::vector<Presentation> out;
        for (ActivityPresentation which : allActivityPresentations)
            out.push_back(activityPresentation(configuration, *attributes, *state, which));
        return out;
    }
    ADD_FAILURE() << typeName << " has no sample " << sampleName;
    return {};
}

// Times are shown in the user's locale and zone: fix both while a test lays out.
struct FixedLocale {
    FixedLocale() {
        Locale::setCurrentOverride("en_US");
        TimeZone::setCurrentOverride("Europe/Berlin");
    }
    ~FixedLocale() {
        Locale::setCurrentOverride(std::nullopt);
        TimeZone::setCurrentOverride(std::nullopt);
    }
};

// The home widget's entry for a fixed moment.
Presentation homeEntry(const std::string& emoji) {
    setClockOverride(parseISO8601("2026-03-29T09:41:00+02:00"));
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto configuration =
        std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body());
    IntentParameterValues values;
    if (!emoji.empty())
        values[configuration.parameters.front().name] = emoji;
    Presentation p = homeWidgetPresentation(configuration.snapshot(values).view);
    setClockOverride(std::nullopt);
    return p;
}

layout::CanvasLayout laidOut(const Presentation& p) {
    auto l = host::layoutPresentation(p);
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

std::string dumpAll(const std::vector<Presentation>& presentations) {
    std::string out;
    for (const Presentation& p : presentations)
        out += layout::dumpCanvas(laidOut(p));
    return out;
}

const layout::LayoutItem* findText(const layout::LayoutItem& item, std::string_view text) {
    if (const auto* t = std::get_if<layout::TextDrawing>(&item.drawing); t && t->text == text)
        return &item;
    for (const layout::LayoutItem& child : item.children)
        if (const auto* found = findText(child, text))
            return found;
    return nullptr;
}

} // namespace

TEST(PresentationLayouts, MatchTheirGoldens) {
    const FixedLocale fixed;
    const std::pair<const char*, const char*> states[] = {
        {"WorkoutLiveActivity", "exercise"},         {"WorkoutLiveActivity", "rest"},
        {"WorkoutLiveActivity", "no-set-info"},      {"PlanDownloadLiveActivity", "started"},
        {"PlanDownloadLiveActivity", "7-percent"},   {"PlanDownloadLiveActivity", "complete-at-40"},
        {"PlanDownloadLiveActivity", "250-percent"},
    };
    for (const auto& [widget, sample] : states)
        goldens::expectText(std::string(widget) + "-" + sample + ".layout.txt",
                            dumpAll(samplePresentations(widget, sample)));
    goldens::expectText("Live_Activity-entry.layout.txt", dumpAll({homeEntry("🏋️")}));
}

TEST(PresentationPictures, MatchTheirGoldens) {
    const FixedLocale fixed;
    struct Case {
        const char* name;
        Presentation presentation;
    };
    const std::vector<Case> cases{
        {"workout-exercise-lock-screen.png", samplePresentations("WorkoutLiveActivity", "exercise")[0]},
        {"workout-rest-expanded.png", samplePresentations("WorkoutLiveActivity", "rest")[1]},
        {"plan-download-7-percent-lock-screen.png",
         samplePresentations("PlanDownloadLiveActivity", "7-percent")[0]},
        {"plan-download-finished-compact-leading.png",
         samplePresentations("PlanDownloadLiveActivity", "finished")[2]},
        {"plan-download-finished-compact-trailing.png",
         samplePresentations("PlanDownloadLiveActivity", "finished")[3]},
        {"home-entry.png", homeEntry("")},
    };
    for (const Case& c : cases) {
        auto raster = render::drawRaster(laidOut(c.presentation), 2);
        ASSERT_TRUE(raster.ok()) << c.name;
        goldens::expectPng(c.name, *raster);
    }
}

TEST(PresentationLayouts, CanvasesKeepTheirPromises) {
    const FixedLocale fixed;
    const auto workout = samplePresentations("WorkoutLiveActivity", "exercise");
    const auto lock = laidOut(workout[0]);
    EXPECT_EQ(lock.size.width, 364);
    EXPECT_LE(lock.size.height, 160);
    EXPECT_EQ(laidOut(workout[1]).size.width, 371);
    EXPECT_EQ(laidOut(workout[2]).size, (Size{250, 37}));
    EXPECT_EQ(laidOut(workout[4]).size, (Size{37, 37}));
    EXPECT_EQ(laidOut(homeEntry("")).size, (Size{170, 170}));

    // The plan download's tint is painted over the default background; the workout sets none.
    const auto plan = laidOut(samplePresentations("PlanDownloadLiveActivity", "7-percent")[0]);
    ASSERT_EQ(plan.backdrop.size(), 2u);
    EXPECT_EQ(std::get<Color>(plan.backdrop[1].paint), Color::black().opacity(0.55));
    EXPECT_EQ(lock.backdrop.size(), 1u);

    // The compact trailing time sits in the trailing slot, right of the camera area.
    const auto trailing = laidOut(samplePresentations("WorkoutLiveActivity", "rest")[3]);
    const layout::LayoutItem* clock = findText(trailing.roots[0].item, "00:45");
    ASSERT_TRUE(clock);
    EXPECT_GE(clock->frame.x, (250 + 126) / 2.0);
    EXPECT_LE(clock->frame.x + clock->frame.width, 250 - 12);
}

TEST(PresentationLayouts, LongExerciseNamesStayOnOneLine) {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto configuration =
        std::get<AnyActivityConfiguration>(widgetNamed(bundle, "WorkoutLiveActivity").body());
    auto attributes = configuration.decodeAttributes(R"({"workoutTitle": "A", "dayTitle": "B"})");
    const std::string name = "Single-arm dumbbell row with a pause at the top of every repetition";
    auto state = configuration.decodeState(
        R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": ")" + name +
        R"(", "currentSetInfo": "Set 1 of 3", "currentSetTarget": "10 reps", "currentExerciseThumbnailURL": "", )"
        R"("progressFraction": 0.2})");
    ASSERT_TRUE(attributes.ok() && state.ok());
    for (ActivityPresentation which : {ActivityPresentation::lockScreen, ActivityPresentation::expanded}) {
        const auto l = laidOut(activityPresentation(configuration, *attributes, *state, which));
        const layout::LayoutItem* text = nullptr;
        for (const auto& root : l.roots)
            if (!text)
                text = findText(root.item, name);
        ASSERT_TRUE(text) << presentationName(which);
        EXPECT_TRUE(std::get<layout::TextDrawing>(text->drawing).truncated) << presentationName(which);
        EXPECT_LT(text->frame.height, 25) << presentationName(which);
    }
}
