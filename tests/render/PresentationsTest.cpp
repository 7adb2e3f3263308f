// Every presentation of the three widgets laid out and drawn: layout dumps and a
// few pictures against goldens, and what the canvases promise.
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <iostream>
#include <sstream>

#include "Goldens.hpp"
#include "Samples.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "host/io/Output.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/layout/Findings.hpp"

using namespace platform;
using namespace samples;

namespace {

// The home widget's entry for a fixed moment.
Presentation homeEntry(const std::string& emoji) {
    const CurrentScope scope(*parseISO8601("2026-03-29T09:41:00+02:00"));
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto configuration =
        std::get<AnyAppIntentConfiguration>(widgetNamed(bundle, "Live_Activity").body());
    IntentParameterValues values;
    if (!emoji.empty())
        values[configuration.parameters.front().name] = emoji;
    return homeWidgetPresentation(configuration.snapshot(values).view);
}

// The workout's presentations for records of our own.
std::vector<Presentation> workoutPresentations(const std::string& attributesJson,
                                               const std::string& stateJson) {
    const TupleWidget bundle = mavelo::Live_ActivityBundle().body();
    const auto configuration =
        std::get<AnyActivityConfiguration>(widgetNamed(bundle, "WorkoutLiveActivity").body());
    auto attributes = configuration.decodeAttributes(attributesJson);
    auto state = configuration.decodeState(stateJson);
    EXPECT_TRUE(attributes.ok() && state.ok());
    std::vector<Presentation> out;
    for (ActivityPresentation which : allActivityPresentations)
        out.push_back(activityPresentation(configuration, *attributes, *state, which));
    return out;
}

layout::CanvasLayout laidOut(const Presentation& p, const RenderEnvironment& environment) {
    auto l = host::layoutPresentation(p, environment);
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

// In American English, left to right unless told otherwise.
layout::CanvasLayout laidOut(const Presentation& p,
                             layout::LayoutDirection direction = layout::LayoutDirection::leftToRight) {
    RenderEnvironment environment = shownIn("en_US");
    environment.layoutDirection = direction;
    return laidOut(p, environment);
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
    const std::pair<const char*, const char*> states[] = {
        {"WorkoutLiveActivity", "exercise"},         {"WorkoutLiveActivity", "rest"},
        {"WorkoutLiveActivity", "no-set-info"},      {"PlanDownloadLiveActivity", "started"},
        {"PlanDownloadLiveActivity", "7-percent"},   {"PlanDownloadLiveActivity", "complete-at-40"},
        {"PlanDownloadLiveActivity", "250-percent"},
    };
    for (const auto& [widget, sample] : states)
        goldens::expectText(goldens::path(std::string(widget) + "-" + sample + ".layout.txt"),
                            dumpAll(samplePresentations(widget, sample)));
    goldens::expectText(goldens::path("Live_Activity-entry.layout.txt"), dumpAll({homeEntry("🏋️")}));
}

TEST(PresentationPictures, MatchTheirGoldens) {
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

TEST(PresentationPictures, OtherScriptsMatchTheirGoldens) {
    {
        // Right to left, with Arabic records and Arabic-Indic digits in the time.
        const auto workout = workoutPresentations(
            R"({"workoutTitle": "الجزء العلوي أ", "dayTitle": "الأسبوع ٢، اليوم ٣"})",
            R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "ضغط البنش", )"
            R"("currentSetInfo": "المجموعة ٢ من ٤", "currentSetTarget": "٨ تكرارات، ٦٠ كغ", )"
            R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})");
        auto raster = render::drawRaster(laidOut(workout[0], shownIn("ar_EG")), 2);
        ASSERT_TRUE(raster.ok());
        goldens::expectPng("workout-lock-screen-ar_EG.png", *raster);
        auto home = render::drawRaster(laidOut(homeEntry(""), shownIn("ar_EG")), 2);
        ASSERT_TRUE(home.ok());
        goldens::expectPng("home-entry-ar_EG.png", *home);
    }
    // Exercise names too long for their line: cut after whole characters, Hindi conjuncts
    // included, with "…" against the last one kept in right-to-left Hebrew too.
    for (const auto& [locale, name] :
         {std::pair{"hi_IN", "इनक्लाइन डम्बल बेंच प्रेस विद पॉज़ ऐट द बॉटम और स्लो नेगेटिव्स"},
          {"he_IL", "לחיצת חזה בשיפוע חיובי עם משקולות יד והשהיה בתחתית התנועה"}}) {
        const auto truncated = workoutPresentations(
            R"({"workoutTitle": "", "dayTitle": ""})",
            std::string(R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": ")") +
                name +
                R"(", "currentSetInfo": "2/4", "currentSetTarget": "8 × 60 kg", "currentExerciseThumbnailURL": "", )"
                R"("progressFraction": 0.35})");
        auto raster = render::drawRaster(laidOut(truncated[0], shownIn(locale)), 2);
        ASSERT_TRUE(raster.ok());
        goldens::expectPng(std::string("workout-lock-screen-truncated-") + locale + ".png", *raster);
    }
    const auto workout = workoutPresentations(
        R"({"workoutTitle": "上半身A", "dayTitle": "第2週 3日目"})",
        R"({"elapsedSeconds": 812, "restSecondsRemaining": 45, "currentExerciseName": "ベンチプレス", )"
        R"("currentSetInfo": "セット 2/4", "currentSetTarget": "8回・60 kg", "currentExerciseThumbnailURL": "", )"
        R"("progressFraction": 0.4})");
    for (const auto& [name, index] :
         {std::pair{"workout-lock-screen-ja_JP.png", 0}, {"workout-expanded-ja_JP.png", 1}}) {
        auto raster = render::drawRaster(laidOut(workout[static_cast<size_t>(index)], shownIn("ja_JP")), 2);
        ASSERT_TRUE(raster.ok());
        goldens::expectPng(name, *raster);
    }
}

namespace {

// Every frame of `rtl` is the frame of `ltr` mirrored across a canvas `width` wide.
void expectMirrored(const layout::LayoutItem& ltr, const layout::LayoutItem& rtl, double width) {
    const layout::Rect& a = ltr.frame;
    const layout::Rect& b = rtl.frame;
    EXPECT_NEAR(b.x, width - a.x - a.width, 1e-9) << layout::describeForFinding(ltr);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(b.size(), a.size());
    ASSERT_EQ(ltr.modifiers.size(), rtl.modifiers.size());
    for (size_t i = 0; i < ltr.modifiers.size(); ++i)
        EXPECT_NEAR(rtl.modifiers[i].frame.x, width - ltr.modifiers[i].frame.x - ltr.modifiers[i].frame.width,
                    1e-9);
    ASSERT_EQ(ltr.children.size(), rtl.children.size());
    for (size_t i = 0; i < ltr.children.size(); ++i)
        expectMirrored(ltr.children[i], rtl.children[i], width);
}

} // namespace

TEST(PresentationLayouts, RightToLeftMirrorsTheLeftToRightFrames) {
    const auto workout = samplePresentations("WorkoutLiveActivity", "exercise");
    for (size_t index : {0u, 1u, 2u}) {
        const auto ltr = laidOut(workout[index]);
        const auto rtl = laidOut(workout[index], layout::LayoutDirection::rightToLeft);
        SCOPED_TRACE(index);
        ASSERT_EQ(ltr.roots.size(), rtl.roots.size());
        EXPECT_EQ(rtl.size, ltr.size);
        for (size_t i = 0; i < ltr.roots.size(); ++i)
            expectMirrored(ltr.roots[i].item, rtl.roots[i].item, ltr.size.width);
    }
    // Leading is the right edge: the clock ends at the right padding, the island's
    // leading region sits right of the camera, the progress fill starts at the right.
    const auto lock = laidOut(workout[0], layout::LayoutDirection::rightToLeft);
    const layout::LayoutItem* clock = findText(lock.roots[0].item, "12:34");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->frame.x + clock->frame.width, 371 - 16);
    const auto island = laidOut(workout[1], layout::LayoutDirection::rightToLeft);
    const layout::LayoutItem* name = findText(island.roots[0].item, "Bench Press");
    ASSERT_TRUE(name);
    EXPECT_GT(name->frame.x, (371 + 126) / 2.0);
    const auto plan = laidOut(samplePresentations("PlanDownloadLiveActivity", "7-percent")[0],
                              layout::LayoutDirection::rightToLeft);
    auto image = render::toRgba(*render::drawRaster(plan, 1));
    auto green = [&](int x) {
        const auto* p =
            reinterpret_cast<const unsigned char*>(image.pixels.data()) +
            (static_cast<size_t>(78) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
        return p[1];
    };
    EXPECT_GT(green(340), 200); // the 7 % fill, at the right end of the bar
    EXPECT_LT(green(24), 120);
}

TEST(PresentationLayouts, LossesAreFound) {
    // The workout's Lock Screen is taller than the system shows: its button is cut off.
    const auto lock = laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0]);
    const auto findings = layout::findLosses(lock);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, layout::Finding::Kind::overflow);
    EXPECT_EQ(
        layout::formatFinding(findings[0], "workout lock-screen"),
        "overflow: workout lock-screen: content is 196.3 pt tall, the system shows 160 pt; cut off: Link "
        "\"Log Set\" (programs://workout)");
    // The plan download's fits.
    for (const Presentation& p : samplePresentations("PlanDownloadLiveActivity", "7-percent"))
        EXPECT_TRUE(layout::findLosses(laidOut(p)).empty()) << presentationKindName(p.kind);
    // A long name is listed as it is shown.
    const auto named = workoutPresentations(
        R"({"workoutTitle": "A", "dayTitle": "B"})",
        R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": )"
        R"("Bench\nPress\nwith\nnewlines and a grip as wide as the bar allows", "currentSetInfo": "—", )"
        R"("currentSetTarget": "—", "currentExerciseThumbnailURL": "", "progressFraction": 0.2})");
    const auto expanded = layout::findLosses(laidOut(named[1]));
    ASSERT_FALSE(expanded.empty());
    EXPECT_EQ(layout::formatFinding(expanded.back(), "workout expanded"),
              "truncated: workout expanded: Text \"Bench Pres\u2026\"");
}

TEST(PresentationLayouts, LossesAreMarkedWhereTheyAre) {
    // An overflow marks what lies past the system's limit: the Lock Screen's 36.3 points below 160.
    const auto lock = laidOut(samplePresentations("WorkoutLiveActivity", "exercise")[0]);
    const auto overflow = layout::findLosses(lock);
    ASSERT_EQ(overflow.size(), 1u);
    ASSERT_TRUE(overflow[0].frame);
    EXPECT_EQ(overflow[0].frame->x, 0);
    EXPECT_EQ(overflow[0].frame->y, 160);
    EXPECT_EQ(overflow[0].frame->width, 371);
    EXPECT_NEAR(overflow[0].frame->height, 589 / 3.0 - 160, 1e-9);
    // A shortened text is marked by its own frame, inside the picture.
    const auto named = workoutPresentations(
        R"({"workoutTitle": "A", "dayTitle": "B"})",
        R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": )"
        R"("Bench Press with a grip as wide as the bar allows and then some", "currentSetInfo": "—", )"
        R"("currentSetTarget": "—", "currentExerciseThumbnailURL": "", "progressFraction": 0.2})");
    const auto expanded = laidOut(named[1]);
    const auto truncated = layout::findLosses(expanded);
    ASSERT_FALSE(truncated.empty());
    const layout::Finding& text = truncated.back();
    ASSERT_EQ(text.kind, layout::Finding::Kind::truncated);
    ASSERT_TRUE(text.frame);
    EXPECT_GT(text.frame->width, 0);
    EXPECT_GT(text.frame->height, 0);
    EXPECT_GE(text.frame->x, 0);
    EXPECT_LE(text.frame->x + text.frame->width, expanded.size.width + 0.01);
    EXPECT_LE(text.frame->y + text.frame->height, expanded.size.height + 0.01);
}

TEST(PresentationLayouts, CanvasesKeepTheirPromises) {
    const auto workout = samplePresentations("WorkoutLiveActivity", "exercise");
    const auto lock = laidOut(workout[0]);
    EXPECT_EQ(lock.size.width, 371);
    EXPECT_LE(lock.size.height, 160);
    EXPECT_EQ(laidOut(workout[1]).size.width, 371);
    EXPECT_EQ(laidOut(workout[2]).size, (Size{230.66, 36.67}));
    EXPECT_EQ(laidOut(workout[4]).size, (Size{36.67, 36.67}));
    EXPECT_EQ(laidOut(homeEntry("")).size, (Size{158, 158}));
    // The rest state's island is short, and still shown at the published minimum.
    EXPECT_EQ(laidOut(samplePresentations("WorkoutLiveActivity", "rest")[1]).size.height, 84);

    // The plan download's tint is painted over the default background; the workout sets none.
    const auto plan = laidOut(samplePresentations("PlanDownloadLiveActivity", "7-percent")[0]);
    ASSERT_EQ(plan.backdrop.size(), 2u);
    EXPECT_EQ(std::get<Color>(plan.backdrop[1].paint), Color::black().opacity(0.55));
    EXPECT_EQ(lock.backdrop.size(), 1u);

    // The compact trailing time sits in the trailing slot, right of the camera area.
    const auto trailing = laidOut(samplePresentations("WorkoutLiveActivity", "rest")[3]);
    const layout::LayoutItem* clock = findText(trailing.roots[0].item, "00:45");
    ASSERT_TRUE(clock);
    EXPECT_GE(clock->frame.x, (230.66 + 126) / 2.0);
    EXPECT_LE(clock->frame.x + clock->frame.width, 230.66 - 12);
}

namespace {

const layout::LayoutItem* findReader(const layout::LayoutItem& item) {
    if (item.element && std::holds_alternative<GeometryReaderNode>(*item.element))
        return &item;
    for (const layout::LayoutItem& child : item.children)
        if (const auto* found = findReader(child))
            return found;
    return nullptr;
}

} // namespace

// The tree dump's progress bar is the one laid out on the canvas: the reader's size
// and the fill built for it, on every device class.
TEST(PresentationLayouts, TheTreeShowsTheGeometryAsLaidOut) {
    const Presentation lockScreen = samplePresentations("WorkoutLiveActivity", "exercise")[0];
    for (const DeviceClass& device : deviceClasses) {
        SCOPED_TRACE(device.screenWidth);
        RenderEnvironment environment = shownIn("en_US");
        environment.device = device;
        const layout::CanvasLayout l = laidOut(lockScreen, environment);
        const layout::LayoutItem* reader = findReader(l.roots[0].item);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->children.size(), 1u);
        ASSERT_EQ(reader->children[0].children.size(), 2u); // the track, then the fill
        const double fill = reader->children[0].children[1].frame.width;
        EXPECT_GT(fill, 100); // a share of the Lock Screen's width, not of a nominal 100
        const std::string tree = host::dumpLaidOutTree(lockScreen, l);
        EXPECT_NE(tree.find("GeometryReader(proxy: " + formatNumber(reader->frame.width) + "x" +
                            formatNumber(reader->frame.height) + ")\n"),
                  std::string::npos)
            << tree;
        EXPECT_NE(tree.find(".frame(width: " + formatNumber(fill) + ", height: 6)\n"), std::string::npos)
            << tree;
        EXPECT_EQ(tree.find("before layout"), std::string::npos);
    }
}

TEST(PresentationLayouts, EveryEmojiSequenceIsDrawnWhole) {
    // Unicode's list of emoji sequences (Debian's unicode-data), each as the home
    // widget's favourite: one glyph of the colour font, as wide as any emoji, where
    // the font has one, as HarfBuzz reads the font file; reported where it has not.
    std::ifstream data("/usr/share/unicode/emoji/emoji-test.txt");
    ASSERT_TRUE(data) << "emoji-test.txt is missing (Debian package unicode-data)";
    hb_blob_t* blob = hb_blob_create_from_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    auto oneGlyph = [font](const std::u32string& sequence) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(sequence.data()),
                            static_cast<int>(sequence.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        unsigned advancing = 0;
        bool known = true;
        for (unsigned i = 0; i < count; ++i) {
            advancing += positions[i].x_advance > 0 ? 1 : 0;
            known = known && glyphs[i].codepoint != 0;
        }
        hb_buffer_destroy(buffer);
        return advancing == 1 && known;
    };
    auto shown = [](const std::string& emoji) {
        const layout::CanvasLayout l = laidOut(homeEntry(emoji));
        const layout::LayoutItem* item = findText(l.roots.at(0).item, emoji);
        EXPECT_TRUE(item) << emoji;
        bool missing = false;
        for (const layout::Finding& f : layout::findLosses(l))
            missing = missing || f.kind == layout::Finding::Kind::missingGlyph;
        return std::make_pair(item ? item->frame.width : 0.0, missing);
    };
    const double emojiWidth = shown("😃").first;
    size_t sequences = 0, uncovered = 0;
    for (std::string line; std::getline(data, line);) {
        if (line.empty() || line[0] == '#' || line.find("; fully-qualified") == std::string::npos)
            continue;
        std::u32string codePoints;
        std::istringstream fields(line.substr(0, line.find(';')));
        for (std::string hex; fields >> hex;)
            codePoints += static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        std::string utf8;
        for (char32_t c : codePoints) {
            char bytes[8];
            utf8.append(bytes, static_cast<size_t>(g_unichar_to_utf8(c, bytes)));
        }
        ++sequences;
        const auto [width, missing] = shown(utf8);
        if (oneGlyph(codePoints)) {
            EXPECT_EQ(width, emojiWidth) << line;
            EXPECT_FALSE(missing) << line;
        } else {
            ++uncovered;
            EXPECT_TRUE(missing) << line;
        }
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    EXPECT_GT(sequences, 3000u);
    std::cout << sequences << " fully-qualified sequences, " << uncovered
              << " without a glyph of the colour font\n";
}

TEST(PresentationLayouts, TallScriptsTakeTheLatinLineBox) {
    // Arabic and Devanagari glyphs overshoot the line box rather than grow it:
    // a presentation in ar_EG or hi_IN is at most a point per line taller.
    auto lines = [](const layout::LayoutItem& item, auto& self) -> int {
        int n = std::holds_alternative<layout::TextDrawing>(item.drawing) ? 1 : 0;
        for (const layout::LayoutItem& child : item.children)
            n += self(child, self);
        return n;
    };
    for (const auto& [widget, sample] :
         {std::pair{"PlanDownloadLiveActivity", "7-percent"}, std::pair{"WorkoutLiveActivity", "exercise"}})
        for (const Presentation& p : samplePresentations(widget, sample)) {
            const layout::CanvasLayout english = laidOut(p, shownIn("en_US"));
            int texts = 0;
            for (const auto& root : english.roots)
                texts += lines(root.item, lines);
            for (const char* locale : {"ar_EG", "hi_IN"}) {
                SCOPED_TRACE(std::string(widget) + " " + locale);
                const layout::CanvasLayout shown = laidOut(p, shownIn(locale));
                EXPECT_LE(shown.size.height, english.size.height + texts);
                // Nothing is cut off or shortened that is not in English too.
                EXPECT_EQ(layout::findLosses(shown).size(), layout::findLosses(english).size());
            }
        }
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
        ASSERT_TRUE(text) << presentationKindName(which);
        EXPECT_TRUE(std::get<layout::TextDrawing>(text->drawing).truncated) << presentationKindName(which);
        EXPECT_LT(text->frame.height, 25) << presentationKindName(which);
    }
}

TEST(AppearancePictures, MatchTheirGoldens) {
    using layout::SystemAppearance;
    const SystemAppearance light{ColorScheme::light, DynamicTypeSize::large};
    const SystemAppearance ax3{ColorScheme::dark, DynamicTypeSize::accessibility3};
    struct Case {
        const char* name;
        Presentation presentation;
        SystemAppearance appearance;
    };
    const std::vector<Case> cases{
        {"light-plan-download-7-percent-lock-screen.png",
         samplePresentations("PlanDownloadLiveActivity", "7-percent")[0], light},
        {"light-workout-rest-expanded.png", samplePresentations("WorkoutLiveActivity", "rest")[1], light},
        {"light-home-entry.png", homeEntry(""), light},
        {"AX3-workout-exercise-lock-screen.png", samplePresentations("WorkoutLiveActivity", "exercise")[0],
         ax3},
        {"AX3-plan-download-7-percent-lock-screen.png",
         samplePresentations("PlanDownloadLiveActivity", "7-percent")[0], ax3},
    };
    for (const Case& c : cases) {
        RenderEnvironment environment = shownIn("en_US");
        environment.colorScheme = c.appearance.colorScheme;
        environment.dynamicTypeSize = c.appearance.textSize;
        auto l = host::layoutPresentation(c.presentation, environment);
        ASSERT_TRUE(l.ok()) << c.name;
        auto raster = render::drawRaster(*l, 2);
        ASSERT_TRUE(raster.ok()) << c.name;
        goldens::expectPng(c.name, *raster);
    }
}
