// What a screen reader makes of the presentations, and the audits: contrast read off the
// pixels, target sizes, labels and texts that keep their size.
#include <cstdio>
#include <gtest/gtest.h>

#include "Goldens.hpp"
#include "Samples.hpp"
#include "host/io/Output.hpp"
#include "platform/render/Render.hpp"

using namespace platform;
using namespace samples;

namespace {

layout::CanvasLayout laidOut(const Presentation& p, const RenderEnvironment& environment) {
    auto l = host::layoutPresentation(p, environment);
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

RenderEnvironment inAppearance(const char* locale, ColorScheme scheme) {
    RenderEnvironment environment = shownIn(locale);
    environment.colorScheme = scheme;
    return environment;
}

std::vector<layout::Finding> ofKind(const std::vector<layout::Finding>& findings,
                                    layout::Finding::Kind kind) {
    std::vector<layout::Finding> out;
    for (const layout::Finding& f : findings)
        if (f.kind == kind)
            out.push_back(f);
    return out;
}

// The ratio a contrast finding gives: "…: 1.12:1, needs …".
double ratioOf(const layout::Finding& finding) {
    const size_t end = finding.detail.find(":1, needs");
    const size_t start = finding.detail.rfind(' ', end);
    double ratio = 0;
    EXPECT_TRUE(end != std::string::npos && start != std::string::npos) << finding.detail;
    if (start != std::string::npos) {
        EXPECT_EQ(std::sscanf(finding.detail.c_str() + start + 1, "%lf", &ratio), 1) << finding.detail;
    }
    return ratio;
}

// A view of our own on the Lock Screen's canvas, in American English.
layout::CanvasLayout onLockScreen(const View& view) {
    auto l = render::layoutCanvas({layout::CanvasKind::lockScreen, view, {}}, shownIn("en_US"));
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

const URL destination = *URL::fromString("programs://workout");

} // namespace

TEST(AccessibilityElements, TheWorkoutLockScreenInReadingOrder) {
    const Presentation lockScreen = samplePresentations("WorkoutLiveActivity", "exercise")[0];
    const layout::CanvasLayout english = laidOut(lockScreen, shownIn("en_US"));
    const auto elements = render::accessibilityElements(english);
    // The progress bar is built of shapes and is not an element; the link's text is
    // announced as the link, not on its own.
    EXPECT_EQ(layout::formatAccessibility(elements),
              "1  image  \"figure strengthtraining traditional\"  @(16, 16) 18x18\n"
              "2  staticText  \"Mavelo\"  @(40, 16) 53x18\n"
              "3  staticText  \"Week 2, Day 3\"  @(273.33, 17.83) 81.67x14.33\n"
              "4  staticText  \"12:34\"  @(16, 46) 87x33.67\n"
              "5  staticText  \"Bench Press\"  @(16, 83.67) 90.33x18\n"
              "6  staticText  \"Set 2 of 4\"  @(16, 105.67) 55.67x14.33\n"
              "7  staticText  \"·\"  @(75.67, 105.67) 3.33x14.33\n"
              "8  staticText  \"8 reps, 60 kg\"  @(83, 105.67) 74.33x14.33\n"
              "9  link  \"Log Set\"  @(16, 150) 339x30.33\n");

    // Right to left the reader starts at the right edge: the same elements in the same
    // order, each frame mirrored on the canvas.
    const layout::CanvasLayout arabic = laidOut(lockScreen, shownIn("ar_EG"));
    const auto mirrored = render::accessibilityElements(arabic);
    ASSERT_EQ(mirrored.size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(elements[i].label);
        EXPECT_EQ(mirrored[i].traits, elements[i].traits);
        EXPECT_EQ(mirrored[i].label, elements[i].label);
        EXPECT_NEAR(mirrored[i].frame.x, arabic.size.width - elements[i].frame.x - elements[i].frame.width,
                    0.01);
        EXPECT_NEAR(mirrored[i].frame.y, elements[i].frame.y, 0.01);
    }
}

TEST(AccessibilityElements, IslandRegionsAndProgressViews) {
    // The expanded island's regions are read top to bottom, then from the leading edge;
    // right to left that edge is the right one. A ProgressView announces its value.
    const Presentation expanded = samplePresentations("PlanDownloadLiveActivity", "7-percent")[1];
    for (const char* locale : {"en_US", "ar_EG"}) {
        SCOPED_TRACE(locale);
        const auto elements = render::accessibilityElements(laidOut(expanded, shownIn(locale)));
        std::string labels;
        for (const auto& e : elements)
            labels += e.label + (e.value.empty() ? "" : "=" + e.value) + "|";
        EXPECT_EQ(labels, "arrow down|7%|Downloading…|Progress=7%|");
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements.back().traits, std::vector<layout::AccessibilityElement::Trait>{
                                              layout::AccessibilityElement::Trait::updatesFrequently});
    }
}

TEST(AccessibilityElements, SymbolsAreLabelledFromTheirNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"figure.strengthtraining.traditional", "figure strengthtraining traditional"},
        {"arrow.down.circle.fill", "arrow down"},
        {"checkmark.circle.fill", "checkmark"},
        {"circle.fill", "circle"}, // a style word first is the symbol itself
        {"", ""},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(layout::symbolLabel(name), label) << name;
}

TEST(AccessibilityAudits, LabelsTargetsAndFixedSizes) {
    struct Case {
        const char* name;
        View view;
        std::vector<std::string> findings; // formatted for "here"
    };
    const std::vector<Case> cases{
        {"a link of 44 x 44", View(Link(destination, Text(std::string("Go")))).frame(FixedFrame{44, 44}), {}},
        {"a link half a point short",
         View(Link(destination, Text(std::string("Go")))).frame(FixedFrame{120, 43.5}),
         {"small target: here: element 1, Link \"Go\" (programs://workout): 120 x 43.5 pt, needs 44 x 44"}},
        {"a link that holds no text",
         View(Link(destination, RoundedRectangle(4, RoundedCornerStyle::continuous)))
             .frame(FixedFrame{60, 60}),
         {"missing label: here: element 1, Link \"\" (programs://workout)"}},
        {"a symbol the platform does not have",
         Image(Image::SystemName{"bolt.car"}),
         {"missing label: here: element 1, Image \"bolt.car\""}},
        {"a symbol it has", Image(Image::SystemName{"checkmark.circle.fill"}), {}},
        {"texts of a fixed size, once for the canvas",
         VStack(HorizontalAlignment::leading, 4,
                {Text(std::string("12:34")).font(Font::system(28, Font::Weight::bold, Font::Design::rounded)),
                 Text(std::string("Bench")).font(Font::headline()),
                 Text(std::string("5:00"))
                     .font(Font::system(12, Font::Weight::regular, Font::Design::standard))}),
         {"fixed text size: here: 2 texts keep their size whatever the reader's text size: element 1, "
          "Text \"12:34\" (28 pt), element 3, Text \"5:00\" (12 pt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const layout::CanvasLayout canvas = onLockScreen(c.view);
        const auto elements = render::accessibilityElements(canvas);
        std::vector<std::string> found;
        for (const layout::Finding& f : layout::auditElements(canvas, elements, layout::Audits{}))
            found.push_back(layout::formatFinding(f, "here"));
        EXPECT_EQ(found, c.findings);
        // Each audit runs only when chosen.
        EXPECT_TRUE(layout::auditElements(canvas, elements, layout::Audits::none()).empty());
    }
}

TEST(AccessibilityAudits, TheSamplesLinkIsSmallWhereTheSystemCutsIt) {
    // The built-in sample's link is laid out 30.3 points tall, and the Lock Screen shows
    // 10 of them; at AX3 it grows past 44 points but is cut off whole.
    const layout::CanvasLayout canvas =
        laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0], shownIn("en_US"));
    const auto findings =
        ofKind(layout::auditElements(canvas, render::accessibilityElements(canvas), layout::Audits{}),
               layout::Finding::Kind::smallTarget);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].detail,
              "element 9, Link \"Log Set\" (programs://workout): 339 x 10 pt shown (laid out "
              "339 x 30.3), needs 44 x 44");
}

TEST(AccessibilityContrast, WcagRatiosAndThresholds) {
    const struct {
        render::Rgb a, b;
        double ratio;
    } ratios[] = {
        {{255, 255, 255}, {0, 0, 0}, 21},
        {{255, 255, 255}, {255, 255, 255}, 1},
        {{0x76, 0x76, 0x76}, {255, 255, 255}, 4.54}, // the lightest grey that passes on white
        {{0x77, 0x77, 0x77}, {255, 255, 255}, 4.48},
        {{255, 255, 255}, {242, 242, 247}, 1.12},
    };
    for (const auto& c : ratios) {
        EXPECT_NEAR(render::contrastRatio(c.a, c.b), c.ratio, 0.005);
        EXPECT_DOUBLE_EQ(render::contrastRatio(c.a, c.b), render::contrastRatio(c.b, c.a));
    }
    const struct {
        double size;
        Font::Weight weight;
        double needed;
    } thresholds[] = {
        {17, Font::Weight::regular, 4.5},  {18, Font::Weight::regular, 3},  {14, Font::Weight::bold, 3},
        {14, Font::Weight::semibold, 4.5}, {13.9, Font::Weight::bold, 4.5},
    };
    for (const auto& t : thresholds)
        EXPECT_EQ(render::requiredContrast(t.size, t.weight), t.needed) << t.size;
}

TEST(AccessibilityContrast, LightAppearanceFindingsOfOurOwnPresentations) {
    struct Expected {
        const char* text;
        double ratio;
    };
    struct Case {
        const char* name;
        Presentation presentation;
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases{
        // White on the light activity background; the tertiary set target is faint too.
        {"workout lock-screen",
         samplePresentations("WorkoutLiveActivity", "exercise")[0],
         {{"Mavelo", 1.12}, {"12:34", 1.12}, {"Bench Press", 1.12}, {"·", 2.10}, {"8 reps, 60 kg", 2.10}}},
        // The card's black tint over the light background, under secondary and tertiary black.
        {"plan-download lock-screen",
         samplePresentations("PlanDownloadLiveActivity", "7-percent")[0],
         {{"Downloading…", 2.70}, {"1 / 14", 1.66}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const layout::CanvasLayout canvas =
            laidOut(c.presentation, inAppearance("en_US", ColorScheme::light));
        auto findings = render::auditContrast(canvas, render::accessibilityElements(canvas));
        ASSERT_TRUE(findings.ok());
        ASSERT_EQ(findings->size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(c.expected[i].text);
            EXPECT_EQ((*findings)[i].kind, layout::Finding::Kind::lowContrast);
            EXPECT_NE((*findings)[i].detail.find("Text \"" + std::string(c.expected[i].text) + "\""),
                      std::string::npos)
                << (*findings)[i].detail;
            EXPECT_NEAR(ratioOf((*findings)[i]), c.expected[i].ratio, 0.05);
        }
    }
    // Both colours are named as they are drawn.
    const layout::CanvasLayout light = laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0],
                                               inAppearance("en_US", ColorScheme::light));
    auto named = render::auditContrast(light, render::accessibilityElements(light));
    ASSERT_TRUE(named.ok() && !named->empty());
    EXPECT_EQ((*named)[0].detail, "element 2, Text \"Mavelo\": 1.12:1, needs 3:1 (#FFFFFF on #F2F2F7)");
}

TEST(AccessibilityContrast, HighContrastIsNotReported) {
    // In the dark appearance the same white texts stand out at 17:1; only the faint
    // tertiary ones are reported.
    const layout::CanvasLayout dark = laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0],
                                              inAppearance("en_US", ColorScheme::dark));
    auto findings = render::auditContrast(dark, render::accessibilityElements(dark));
    ASSERT_TRUE(findings.ok());
    std::vector<std::string> reported;
    for (const layout::Finding& f : *findings)
        reported.push_back(f.detail.substr(0, f.detail.find(':')));
    EXPECT_EQ(reported,
              (std::vector<std::string>{"element 7, Text \"·\"", "element 8, Text \"8 reps, 60 kg\""}));

    // Black on white, drawn: 21:1. And a text the canvas cuts away whole has no pixels to judge.
    const View blackOnWhite = Text(std::string("Readable"))
                                  .foregroundStyle(Color::black())
                                  .padding()
                                  .background(Color::white(), RoundedRectangleShape{});
    const layout::CanvasLayout own = onLockScreen(
        VStack(HorizontalAlignment::leading, 0,
               {blackOnWhite, Spacer(400), Text(std::string("gone")).foregroundStyle(Color::black())}));
    auto none = render::auditContrast(own, render::accessibilityElements(own));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty()) << (none->empty() ? "" : none->front().detail);
}

TEST(AccessibilityPicture, MatchesItsGolden) {
    const layout::CanvasLayout canvas =
        laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0], shownIn("en_US"));
    auto raster = render::drawAccessibilityRaster(canvas, render::accessibilityElements(canvas), 2);
    ASSERT_TRUE(raster.ok());
    goldens::expectPng("accessibility-workout-exercise-lock-screen.png", *raster);
}
