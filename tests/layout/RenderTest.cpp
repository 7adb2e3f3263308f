// The renderer on small trees: pinned fonts, text measuring, pixels and files.
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

#include "platform/foundation/Locale.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/layout/LayoutMath.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/detail/FontFingerprint.hpp"
#include "platform/render/detail/Png.hpp"
#include "platform/render/detail/Text.hpp"
#include "tests/support/CairoPng.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Png.hpp"

using namespace platform;
using namespace platform::layout;

namespace {

TextMeasurer& measurer() {
    TextMeasurer* m = render::textMeasurer();
    if (!m)
        ADD_FAILURE() << render::loadFonts().error().message;
    return *m;
}

double widthOf(const char* text, ResolvedFont font) {
    return measurer().measure(text, font, std::nullopt, infinity).size.width;
}

CanvasLayout laidOut(CanvasKind kind, const View& view) {
    auto l = render::layoutCanvas({kind, view, {}}, RenderEnvironment{});
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
}

render::RgbaImage pixelsOf(const CanvasLayout& layout, int scale) {
    auto raster = render::drawRaster(layout, scale);
    EXPECT_TRUE(raster.ok());
    return render::toRgba(*raster);
}

struct Pixel {
    int r, g, b, a;
};
Pixel at(const render::RgbaImage& image, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(image.pixels.data()) +
                    (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Pixels inside the rectangle (in pixels) that are brighter than the black backdrop.
int brightPixels(const render::RgbaImage& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += at(image, x, y).r > 100 ? 1 : 0;
    return n;
}

} // namespace

TEST(Fonts, OnlyTheProjectsOwnFontsAreSeen) {
    ASSERT_TRUE(render::loadFonts().ok()) << render::loadFonts().error().message;
    // Beside the pinned families the text engine only lists its generic aliases. The CJK
    // collection brings its regional and monospaced faces along.
    std::set<std::string> ours{"Inter",
                               "Inter Display",
                               "Material Icons",
                               "Noto Color Emoji",
                               "Quicksand",
                               "Quicksand Medium",
                               "Noto Sans",
                               "Noto Sans Arabic",
                               "Noto Sans Bengali",
                               "Noto Sans Devanagari",
                               "Noto Sans Hebrew",
                               "Noto Sans Myanmar",
                               "Noto Sans Tamil",
                               "Noto Sans Thai"};
    for (const char* region : {"HK", "JP", "KR", "SC", "TC"}) {
        ours.insert(std::string("Noto Sans CJK ") + region);
        ours.insert(std::string("Noto Sans Mono CJK ") + region);
    }
    const std::set<std::string> generic{"Monospace", "Sans", "Serif", "System-ui"};
    std::set<std::string> seen;
    for (const std::string& family : render::fontFamilies()) {
        EXPECT_TRUE(ours.count(family) || generic.count(family)) << family;
        seen.insert(family);
    }
    for (const std::string& family : ours)
        EXPECT_TRUE(seen.count(family)) << family;
}

TEST(TextMeasuring, OneLineTextsEndInAnEllipsis) {
    ResolvedFont font{15, Font::Weight::semibold};
    const auto shortText = measurer().measure("Squat", font, 1, 200);
    const auto longText = measurer().measure("Romanian deadlift with a pause at the knee", font, 1, 200);
    EXPECT_FALSE(shortText.truncated);
    EXPECT_TRUE(longText.truncated);
    EXPECT_LE(longText.size.width, 200);
    EXPECT_GT(longText.size.width, 150);
    EXPECT_EQ(longText.size.height, shortText.size.height);
    // Without a limit it wraps instead.
    EXPECT_GT(
        measurer().measure("Romanian deadlift with a pause at the knee", font, std::nullopt, 200).size.height,
        1.5 * shortText.size.height);
}

TEST(TextMeasuring, HugeTextsStayCheap) {
    // A hundred thousand characters squeezed into a narrow column: the stacks ask
    // for exactly this when they probe a text's smallest size.
    const std::string word(100'000, 'W');
    const ResolvedFont caption{12};
    for (double width : {0.0, 40.0, 300.0}) {
        const auto m = measurer().measure(word, caption, std::nullopt, width);
        EXPECT_LE(m.size.height, 1000 + 20) << width;
        EXPECT_LE(m.size.width, std::max(width, 20.0)) << width;
    }
    const auto oneLine = measurer().measure(word, caption, 1, 300);
    EXPECT_TRUE(oneLine.truncated);
    EXPECT_GT(measurer().measure(word, caption, std::nullopt, infinity).size.width, 10'000);
}

TEST(TextMeasuring, FacesFiguresAndEmoji) {
    const ResolvedFont body{17};
    ResolvedFont tabular = body;
    tabular.monospacedDigit = true;
    // Equal-width digits make a clock keep its width as it counts.
    EXPECT_EQ(widthOf("11:11", tabular), widthOf("00:00", tabular));
    EXPECT_NE(widthOf("11:11", body), widthOf("00:00", body));
    // The rounded design is a face of its own.
    const ResolvedFont rounded{28, Font::Weight::bold, Font::Design::rounded};
    const ResolvedFont system{28, Font::Weight::bold};
    EXPECT_NE(widthOf("12:34", rounded), widthOf("12:34", system));
    EXPECT_GT(widthOf("Mavelo", ResolvedFont{15, Font::Weight::bold}), widthOf("Mavelo", ResolvedFont{15}));
    // Colour emoji come as bitmaps and are scaled to the text's size.
    const double emoji12 = widthOf("😃", ResolvedFont{12}), emoji24 = widthOf("😃", ResolvedFont{24});
    EXPECT_LT(emoji12, 20);
    EXPECT_NEAR(emoji24, 2 * emoji12, 0.5);
}

TEST(Rendering, ImagesAreTheCanvasAtTheScale) {
    const CanvasLayout compact = laidOut(CanvasKind::compactTrailing, Text(std::string("00:45")));
    EXPECT_EQ(compact.size, (Size{230.66, 36.67}));
    for (int scale : {1, 2, 3}) {
        // A fraction of a pixel at the edge is a whole one: nothing of the canvas is cut.
        const auto image = pixelsOf(compact, scale);
        EXPECT_EQ(image.width, std::ceil(230.66 * scale));
        EXPECT_EQ(image.height, std::ceil(36.67 * scale));
    }
    for (int scale : {0, 4}) {
        const auto refused = render::drawRaster(compact, scale);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind, render::RenderError::Kind::scale);
        EXPECT_EQ(refused.error().message, "scale " + std::to_string(scale) + " is not 1, 2 or 3");
    }
    // Round corners leave the corners clear; the middle is the black island.
    const auto image = pixelsOf(compact, 1);
    EXPECT_EQ(at(image, 0, 0).a, 0);
    EXPECT_EQ(at(image, 125, 2).a, 255);
    // The time sits in the trailing slot, the leading one stays empty.
    EXPECT_GT(brightPixels(image, 188, 6, 238, 31), 20);
    EXPECT_EQ(brightPixels(image, 12, 6, 62, 31), 0);
}

TEST(Rendering, OurPngEncoderKeepsEveryPixel) {
    const CanvasLayout layout =
        laidOut(CanvasKind::lockScreen,
                VStack(HorizontalAlignment::leading, std::nullopt,
                       {Text(std::string("Push Day 😃")).foregroundStyle(HierarchicalShapeStyle::secondary),
                        ProgressView(40, 100).tint(Color(Color::RGBColorSpace::sRGB, 0.82, 1, 0.09, 1))})
                    .padding()
                    .activityBackgroundTint(Color::black().opacity(0.55)));
    auto raster = render::drawRaster(layout, 2);
    ASSERT_TRUE(raster.ok());
    const auto ours = render::encodePng(*raster);
    const std::string theirs = testing_support::cairoPng(*raster);
    ASSERT_TRUE(ours.ok());
    const auto decodedOurs = testing_support::readPngFully(*ours);
    const auto decodedTheirs = testing_support::readPngFully(theirs);
    EXPECT_EQ(decodedOurs.error, "");
    EXPECT_EQ(decodedTheirs.error, "");
    const auto expected = render::toRgba(*raster);
    EXPECT_EQ(decodedOurs.pixels, expected.pixels);
    EXPECT_EQ(decodedTheirs.pixels, expected.pixels);
    const auto notAPng = render::decodePng("not a png");
    ASSERT_FALSE(notAPng.ok());
    EXPECT_EQ(notAPng.error().kind, render::RenderError::Kind::pngDecoding);
}

// A picture that compresses poorly (small, all text edges) outgrows the room the
// encoder starts with for its compressed rows, more than once at scale 1: the file
// still holds every pixel.
TEST(Rendering, OurPngEncoderGrowsItsRoomForPoorlyCompressingPictures) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::to_string(i * 7919 % 1000) + (i % 3 ? " " : "\n");
    const CanvasLayout layout = laidOut(CanvasKind::lockScreen, Text(text).font(Font::caption2()).padding(4));
    for (int scale : {1, 3}) {
        auto raster = render::drawRaster(layout, scale);
        ASSERT_TRUE(raster.ok());
        const auto png = render::encodePng(*raster);
        ASSERT_TRUE(png.ok());
        // The IDAT chunk follows the signature and the 25-byte IHDR chunk.
        const auto byte = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<unsigned char>((*png)[i]));
        };
        const uint32_t compressed = byte(33) << 24 | byte(34) << 16 | byte(35) << 8 | byte(36);
        const size_t raw = size_t(raster->height()) * (size_t(raster->width()) * 4 + 1);
        if (scale == 1) {
            EXPECT_GT(compressed, 2 * (1024 + raw / 64));
        }
        const auto decoded = testing_support::readPngFully(*png);
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.pixels, render::toRgba(*raster).pixels) << "scale " << scale;
        // Compared by hash, the drawing and its PNG read back are the same picture.
        EXPECT_EQ(render::pixelHash(*raster),
                  render::pixelHash(render::RgbaImage{decoded.width, decoded.height, decoded.pixels}))
            << "scale " << scale;
    }
}

// The same bytes in another shape, or one byte off, are another picture.
TEST(Rendering, PixelHashesTellShapesAndPixelsApart) {
    const render::RgbaImage wide{2, 1, std::string(8, '\x10')}, tall{1, 2, wide.pixels};
    render::RgbaImage nudged = wide;
    nudged.pixels[5] = '\x11';
    EXPECT_NE(render::pixelHash(wide), render::pixelHash(tall));
    EXPECT_NE(render::pixelHash(wide), render::pixelHash(nudged));
}

// Every premultiplied colour value under every alpha comes out as the rounded
// division gives it, the bytes cairo's and libpng's writers produce.
TEST(Rendering, UnpremultiplyingMatchesTheDivisionForEveryPixel) {
    std::vector<uint32_t> row;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c <= a; ++c)
            row.push_back(a << 24 | c << 16 | (a - c) << 8 | c / 2);
    std::vector<unsigned char> out(row.size() * 4 + 1);
    render::detail::filterRow(reinterpret_cast<const unsigned char*>(row.data()), int(row.size()),
                              out.data());
    auto straight = [](uint32_t c, uint32_t a) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
    for (size_t i = 0; i < row.size(); ++i) {
        const uint32_t a = row[i] >> 24, r = row[i] >> 16 & 0xff, g = row[i] >> 8 & 0xff, b = row[i] & 0xff;
        const unsigned char* p = out.data() + 1 + i * 4;
        ASSERT_EQ((std::array<uint32_t, 4>{p[0], p[1], p[2], p[3]}),
                  (std::array<uint32_t, 4>{straight(r, a), straight(g, a), straight(b, a), a}))
            << "alpha " << a << ", pixel " << i;
    }
}

// A translucent pixel among opaque and clear ones, at every place in rows of every
// width up to a few eights past a stretch, comes out as the division gives it, and
// so do its neighbours.
TEST(Rendering, UnpremultiplyingFindsEveryTranslucentPixelWhereverItIs) {
    auto straight = [](uint32_t p) {
        const uint32_t a = p >> 24;
        auto c = [a](uint32_t v) { return a == 0 ? 0 : (v * 255 + a / 2) / a; };
        return std::array<uint32_t, 4>{c(p >> 16 & 0xff), c(p >> 8 & 0xff), c(p & 0xff), a};
    };
    for (int width : {1, 7, 8, 9, 63, 64, 511, 512, 513, 530}) {
        for (int at = 0; at < width; at += (width > 64 ? 7 : 1)) {
            std::vector<uint32_t> row(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = x % 3 == 0 ? 0x00123456u : 0xff102030u + uint32_t(x % 200);
            row[size_t(at)] = 0x80402010u;
            std::vector<unsigned char> out(row.size() * 4 + 1);
            render::detail::filterRow(reinterpret_cast<const unsigned char*>(row.data()), width, out.data());
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = out.data() + 1 + size_t(x) * 4;
                ASSERT_EQ((std::array<uint32_t, 4>{p[0], p[1], p[2], p[3]}), straight(row[size_t(x)]))
                    << "width " << width << ", translucent at " << at << ", pixel " << x;
            }
        }
    }
}

TEST(Rendering, ProgressFillIsClampedToTheTrack) {
    const Color tint(Color::RGBColorSpace::sRGB, 0, 1, 0, 1);
    auto bar = [&](double value) {
        const auto image =
            pixelsOf(laidOut(CanvasKind::lockScreen, ProgressView(value, 100).tint(tint).padding()), 1);
        // The bar runs from x 16 to 355 at y 40...44: its 36 points are centred in the Lock Screen's 84.
        return std::pair{at(image, 20, 42), at(image, 351, 42)};
    };
    const auto [overStart, overEnd] = bar(250);
    EXPECT_GT(overStart.g, 200);
    EXPECT_GT(overEnd.g, 200);
    const auto [negativeStart, negativeEnd] = bar(-3);
    EXPECT_LT(negativeStart.g, 120);
    EXPECT_LT(negativeEnd.g, 120);
    const auto [halfStart, halfEnd] = bar(50);
    EXPECT_GT(halfStart.g, 200);
    EXPECT_LT(halfEnd.g, 120);
}

TEST(Rendering, UnknownSymbolsDrawAVisiblePlaceholder) {
    for (const char* name : {"figure.strengthtraining.traditional", "no.such.symbol"}) {
        const auto image = pixelsOf(laidOut(CanvasKind::minimal, Image(Image::SystemName{name})), 3);
        EXPECT_GT(brightPixels(image, 18, 18, 93, 93), 100) << name;
    }
    EXPECT_TRUE(render::symbolArtwork("checkmark.circle.fill"));
    EXPECT_TRUE(render::symbolArtwork("arrow.down.circle.fill"));
    EXPECT_FALSE(render::symbolArtwork("no.such.symbol"));
}

TEST(Rendering, SvgIsACompleteDocument) {
    const auto svg = render::drawSvg(laidOut(CanvasKind::homeWidget, TupleView({Text(std::string("<&>"))})));
    ASSERT_TRUE(svg.ok());
    EXPECT_EQ(svg->rfind("<?xml", 0), 0u);
    EXPECT_NE(svg->find("width=\"158"), std::string::npos);
    EXPECT_NE(svg->find("</svg>"), std::string::npos);
    // Texts are drawn as glyph outlines, so no text of the view reaches the markup unescaped.
    EXPECT_EQ(svg->find("<&>"), std::string::npos);
}

TEST(Scripts, EveryLocaleDrawsWithoutReplacementBoxes) {
    // One exercise name per script of the locales the app is translated into.
    const std::pair<const char*, const char*> samples[] = {
        {"en", "Bench Press"},
        {"de", "Bankdrücken, Kniebeuge"},
        {"fr", "Développé couché, œuf"},
        {"ru", "Жим лёжа"},
        {"uk", "Жим лежачи, ґ є ї"},
        {"el", "Πιέσεις πάγκου"},
        {"ar", "ضغط البنش ١:٣٠ ص"},
        {"fa", "پرس سینه ۱۲"},
        {"he", "לחיצת חזה"},
        {"ur", "بینچ پریس"},
        {"hi", "बेंच प्रेस"},
        {"mr", "बेंच प्रेस, स्क्वॉट"},
        {"bn", "বেঞ্চ প্রেস"},
        {"ta", "பெஞ்ச் பிரஸ்"},
        {"th", "เบนช์เพรส"},
        {"my", "ဘန့်ချ် ပရက်စ်"},
        {"ja", "ベンチプレス、スクワット"},
        {"zh_CN", "卧推，深蹲"},
        {"zh_TW", "臥推，深蹲"},
        {"ko", "벤치 프레스"},
        {"vi", "Đẩy ngực trên ghế"},
        {"tr", "Göğüs presi, şınav, ılık"},
        {"emoji", "🏋️ 💪🏽 👩‍👩‍👧 🇯🇵"},
    };
    const ResolvedFont faces[] = {
        {17}, {28, Font::Weight::bold, Font::Design::rounded}, {15, Font::Weight::semibold}};
    for (const auto& [locale, text] : samples)
        for (const ResolvedFont& font : faces) {
            const auto m = measurer().measure(text, font, 1, infinity);
            EXPECT_TRUE(m.missingGlyphs.empty())
                << locale << ": U+" << std::hex << static_cast<unsigned>(m.missingGlyphs.front());
            EXPECT_GT(m.size.width, 10) << locale;
        }
}

TEST(Scripts, ACharacterNoFontHasIsReported) {
    const auto m =
        measurer().measure("Set \U0010FFFD of 4 \U0010FFFD\U000E01F0", ResolvedFont{13}, 1, infinity);
    EXPECT_EQ(m.missingGlyphs, (std::vector<char32_t>{0x10FFFD}));
    // Cut off by the ellipsis, a character is not drawn at all.
    EXPECT_TRUE(measurer()
                    .measure("Set 2 of 4 and then some \U0010FFFD", ResolvedFont{13}, 1, 60)
                    .missingGlyphs.empty());

    const CanvasLayout l = laidOut(CanvasKind::lockScreen, Text(std::string("Set \U0010FFFD")).padding());
    const auto findings = findLosses(l);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, Finding::Kind::missingGlyph);
    EXPECT_EQ(formatFinding(findings[0], "workout lock-screen"),
              "missing glyph: workout lock-screen: U+10FFFD in Text \"Set \U0010FFFD\"");
}

TEST(TextMeasuring, LinesTakeTheSystemFontsLineBoxInEveryScript) {
    // The system font's published proportions: ascender 1950 and descender 494
    // units of a 2048-unit em, no line gap (UIFont's lineHeight of 20.29 at 17 pt).
    // A frame is that many points rounded up to a pixel at 3x, whichever face
    // drew the glyphs: scripts that reach higher or lower overshoot it.
    const char* samples[] = {"Bench Press", "ضغط البنش ١:٣٠", "پرس سینه ۱۲", "بینچ پریس", "बेंच प्रेस",
                             "பெஞ்ச் பிரஸ்",   "เบนช์เพรส",       "ဘန့်ချ် ပရက်စ်",   "לחיצת חזה", "🏋️ 💪🏽"};
    for (const Font& style : {Font::title3(), Font::headline(), Font::body(), Font::subheadline(),
                              Font::footnote(), Font::caption(), Font::caption2()})
        for (DynamicTypeSize size : {DynamicTypeSize::large, DynamicTypeSize::accessibility3}) {
            const ResolvedFont font = resolveFont(style, false, size);
            const double published = font.size * (1950.0 + 494.0) / 2048;
            for (const char* text : samples) {
                SCOPED_TRACE(std::string(text) + " at " + std::to_string(font.size) + " pt");
                const Size one = textFrameSize(measurer().measure(text, font, 1, infinity).size, infinity, 3);
                EXPECT_NEAR(one.height, published, 0.34);
                const std::string twoLines = std::string(text) + "\n" + text;
                const Size two = textFrameSize(
                    measurer().measure(twoLines, font, std::nullopt, infinity).size, infinity, 3);
                EXPECT_NEAR(two.height, 2 * published, 0.34);
            }
        }
}

TEST(TextMeasuring, TheDisplayCutTakesOverAtTwentyPoints) {
    // Inter's display cut is set tighter: a text's width per point of size drops
    // where it takes over, and stays put above.
    auto perPoint = [](double size) { return widthOf("Bench Press 12:45", ResolvedFont{size}) / size; };
    EXPECT_LT(perPoint(20), 0.97 * perPoint(19.5));
    EXPECT_NEAR(perPoint(34), perPoint(20), 0.002);
    EXPECT_NEAR(perPoint(19.5), perPoint(13), 0.002);
}

TEST(Scripts, EmojiSequencesAreOneGlyphAndTextSelectorsStayText) {
    const ResolvedFont font{17};
    const double emoji = widthOf("😃", font);
    // Joined, modified, selected, keycap and flag sequences: one emoji wide each.
    for (const char* sequence :
         {"🏃‍♀️", "🏋️‍♀️", "🚴‍♂️", "🧘🏾‍♀️", "❤️", "⚽", "♀️",
          "1️⃣", "🇯🇵", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "👩‍👩‍👧"}) {
        const auto m = measurer().measure(sequence, font, 1, infinity);
        EXPECT_NEAR(m.size.width, emoji, 0.01) << sequence;
        EXPECT_TRUE(m.missingGlyphs.empty()) << sequence;
    }
    // The text selector keeps a face in black and white, narrower than an emoji.
    for (const char* text : {"♀︎", "❤︎"})
        EXPECT_LT(widthOf(text, font), 0.9 * emoji) << text;
    // A joined sequence the colour font has no glyph for falls apart: reported.
    const CanvasLayout l = laidOut(CanvasKind::lockScreen, Text(std::string("🏃‍🍕")).padding());
    const auto findings = findLosses(l);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, Finding::Kind::missingGlyph);
    EXPECT_EQ(formatFinding(findings[0], "home widget"),
              "missing glyph: home widget: U+1F3C3, U+1F355 in Text \"🏃‍🍕\"");
}

namespace {

// Which pixel columns of a one-line text, drawn as the renderer draws it in a frame `width`
// points wide, hold any ink.
std::vector<bool> inkedColumns(const std::string& text, const ResolvedFont& font, double width,
                               const char* locale) {
    constexpr int scale = 4, margin = 8;
    PangoLayout* l =
        render::detail::newTextLayout(render::detail::sharedContext(), text, font, 1, width, locale);
    const int w = static_cast<int>(std::ceil(width)) * scale + 2 * margin;
    const int h = static_cast<int>(std::ceil(2 * font.size)) * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, margin, 0);
    cairo_scale(cr, scale, scale);
    render::detail::showText(cr, l, font, 0, 0);
    cairo_surface_flush(surface);
    std::vector<bool> inked(static_cast<size_t>(w), false);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (data[y * stride + x] > 40)
                inked[static_cast<size_t>(x)] = true;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(l);
    return inked;
}

// The background columns between the "…" (the three dots at the line's far end: its right
// left to right, its left right to left) and the ink of the text before it.
int gapBeforeEllipsis(const std::vector<bool>& inked, bool rightToLeft) {
    const int w = static_cast<int>(inked.size());
    const int step = rightToLeft ? 1 : -1;
    auto at = [&](int x) { return x >= 0 && x < w && inked[static_cast<size_t>(x)]; };
    int x = rightToLeft ? 0 : w - 1;
    while (x >= 0 && x < w && !at(x))
        x += step;
    for (int dot = 0; dot < 3; ++dot) {
        while (at(x))
            x += step;
        if (dot < 2)
            while (x >= 0 && x < w && !at(x))
                x += step;
    }
    int gap = 0;
    for (; x >= 0 && x < w && !at(x); x += step)
        ++gap;
    return gap;
}

} // namespace

// Cut at every width from the whole text down to its first character: the shown text is whole
// characters (clusters listed by hand, conjuncts whole) and "…", with no gap before the "…".
TEST(TextMeasuring, TruncationKeepsWholeCharactersAndJoinsTheEllipsis) {
    struct Case {
        const char* script;
        const char* locale;
        std::vector<std::string> clusters;
        bool rightToLeft = false;
    } cases[] = {
        {"Devanagari", "hi_IN", {"ड", "म्ब", "ल", " ", "प्रे", "स", " ", "वि", "द", " ", "स्क्वा", "ट"}},
        {"Bengali", "bn_BD", {"ক্রি", "কে", "ট", " ", "খে", "লা", " ", "স্ব", "প্ন"}},
        {"Tamil", "ta_IN", {"பெ", "ஞ்", "ச்", " ", "பி", "ர", "ஸ்", " ", "க", "ள்"}},
        {"Thai", "th_TH", {"ส", "ค", "ว", "อ", "ท", "ห", "นั", "ก", "ม", "า", "ก"}},
        {"Arabic",
         "ar_EG",
         {"ض", "غ", "ط", " ", "ا", "ل", "بَ", "ن", "ش", " ", "ا", "ل", "م", "ا", "ئ", "ل"},
         true},
        {"Hebrew",
         "he_IL",
         {"ל", "ח", "י", "צ", "ת", " ", "ח", "ז", "ה", " ", "ב", "ש", "י", "פ", "ו", "ע"},
         true},
        {"Persian",
         "fa_IR",
         {"ح", "ر", "ک", "ت\u200C", "ه", "ا", "ی", " ", "س", "ی",
          "ن", "ه", " ", "ب",       "ا", " ", "د", "م", "ب", "ل"},
         true},
        {"emoji",
         "en_US",
         {"🏋️‍♀️", "👨‍👩‍👧", "🇩🇪", "1️⃣", "👍🏽",
          "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "❤️"}},
    };
    const ResolvedFont font{17, Font::Weight::semibold};
    // Side bearings part a letter from the "…" by up to 2.5 points; a space, by 4 and more.
    const double hair = 0.2 * font.size * 4; // in pixels at the drawing's scale
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string text;
        for (const std::string& cluster : c.clusters)
            text += cluster;
        TextMeasurer& m = measurer();
        const double whole = m.measure(text, font, 1, infinity).size.width;
        const double narrowest = m.measure(c.clusters[0] + "\u2026", font, 1, infinity).size.width;
        EXPECT_FALSE(m.measure(text, font, 1, whole).truncated);
        for (double width = whole - 0.25; width >= narrowest; width -= 1.5) {
            SCOPED_TRACE(width);
            const TextMeasurement cut = m.measure(text, font, 1, width);
            ASSERT_TRUE(cut.truncated);
            EXPECT_LE(cut.size.width, width);
            ASSERT_TRUE(cut.shown.ends_with("\u2026")) << cut.shown;
            const std::string kept = cut.shown.substr(0, cut.shown.size() - 3);
            // Whole clusters, one at least, and no space before the "…".
            std::string prefix;
            bool clusters = false;
            for (const std::string& cluster : c.clusters)
                clusters = clusters || (prefix += cluster) == kept;
            EXPECT_TRUE(clusters && !kept.ends_with(' ')) << cut.shown;
            const std::vector<bool> inked =
                inkedColumns(text, font, cut.size.width, c.locale); // in its frame
            EXPECT_LE(gapBeforeEllipsis(inked, c.rightToLeft), hair) << cut.shown;
        }
    }
}

// A long text is laid out only as far as its cut can reach: it is cut exactly where its
// opening alone is, in every script, under limits of one and two lines.
TEST(TextMeasuring, ALongTextIsCutWhereItsOpeningIsCut) {
    const std::string units[] = {"Bench Press ",
                                 "W",
                                 "ضغط البنش ",
                                 "डम्बल प्रेस ",
                                 "🏋️‍♀️👍🏽 ",
                                 "\u05D7\u05D6\u05D4 Bench "};
    const ResolvedFont font{15, Font::Weight::semibold};
    for (const std::string& unit : units) {
        std::string opening, text;
        while (opening.size() < 900)
            opening += unit;
        while (text.size() < 20'000)
            text += unit;
        for (int limit : {1, 2})
            for (double width : {40.0, 120.0, 300.0}) {
                SCOPED_TRACE(unit + " limit " + std::to_string(limit) + " width " + std::to_string(width));
                const TextMeasurement shortOne = measurer().measure(opening, font, limit, width);
                const TextMeasurement longOne = measurer().measure(text, font, limit, width);
                ASSERT_TRUE(shortOne.truncated);
                EXPECT_TRUE(longOne.truncated);
                EXPECT_EQ(longOne.shown, shortOne.shown);
                EXPECT_EQ(longOne.size, shortOne.size);
            }
    }
}

TEST(TextMeasuring, EveryLineBreakStaysOnOneLineUnderALimitOfOne) {
    const ResolvedFont font{15, Font::Weight::semibold};
    const auto oneLine = measurer().measure("Bench Press", font, 1, infinity);
    for (const char* br : {"\n", "\r", "\r\n", "\u2028", "\u2029", "\v", "\f", "\u0085"}) {
        const std::string text = std::string("Bench") + br + "Press";
        SCOPED_TRACE(testing::PrintToString(text));
        const auto natural = measurer().measure(text, font, 1, infinity);
        EXPECT_EQ(natural.size, oneLine.size);
        EXPECT_FALSE(natural.truncated);
        const auto narrow = measurer().measure(text + br + "with" + br + "newlines", font, 1, 80);
        EXPECT_TRUE(narrow.truncated);
        EXPECT_EQ(narrow.size.height, oneLine.size.height);
        EXPECT_TRUE(narrow.shown.starts_with("Bench Pr")) << narrow.shown;
        EXPECT_TRUE(narrow.shown.ends_with("\u2026")) << narrow.shown;
    }
    // Without the limit a break still breaks the line, NEL included, which the text engine
    // would otherwise draw as a missing glyph.
    for (const char* br : {"\n", "\u0085"}) {
        const auto natural =
            measurer().measure(std::string("Bench") + br + "Press", font, std::nullopt, infinity);
        EXPECT_GT(natural.size.height, 1.5 * oneLine.size.height) << testing::PrintToString(br);
        EXPECT_TRUE(natural.missingGlyphs.empty()) << testing::PrintToString(br);
    }
}

TEST(Findings, ATextOfWhichNoCharacterShowsIsReported) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u200b\u200b\u200b", "Text of 3 characters (U+200B)"},
        {" \u200d\ufe0f\u2060\u3164\u00a0", "Text of 6 characters (U+0020, U+200D, U+FE0F, \u2026)"},
        {"\x01\u0085", "Text of 2 characters (U+0001, U+0085)"},
        // Something shows: a letter, or a combining mark on its own.
        {"\u200ba", ""},
        {"\u0301", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto findings = findLosses(laidOut(CanvasKind::lockScreen, Text(text)));
        std::string found;
        for (const Finding& f : findings)
            if (f.kind == Finding::Kind::invisible)
                found = f.detail;
        EXPECT_EQ(found, expected);
    }
}

TEST(TextMeasuring, DigitsHaveEqualWidthsInEveryDesign) {
    for (Font::Design design : {Font::Design::standard, Font::Design::rounded})
        for (Font::Weight weight : {Font::Weight::regular, Font::Weight::bold}) {
            ResolvedFont font{28, weight, design, true};
            const double zeros = widthOf("00:00", font);
            SCOPED_TRACE(static_cast<int>(design) * 10 + static_cast<int>(weight));
            EXPECT_NEAR(widthOf("11:11", font), zeros, 0.01);
            EXPECT_NEAR(widthOf("88:88", font), zeros, 0.01);
            EXPECT_NEAR(widthOf("12:47", font), zeros, 0.01);
            // Measured and laid out at that width, a clock stays on its line.
            EXPECT_EQ(measurer().measure("11:11", font, std::nullopt, std::ceil(zeros)).size.height,
                      measurer().measure("11:11", font, std::nullopt, infinity).size.height);
        }
}

TEST(Rendering, FilledSymbolsAreFilled) {
    // Both ".circle.fill" symbols cover most of their circle.
    auto covered = [](const char* name) {
        const auto image = pixelsOf(laidOut(CanvasKind::minimal, Image(Image::SystemName{name})), 3);
        return brightPixels(image, 18, 18, 93, 93);
    };
    const int check = covered("checkmark.circle.fill"), arrow = covered("arrow.down.circle.fill");
    EXPECT_GT(arrow, 0.7 * check);
    EXPECT_LT(arrow, 1.3 * check);
}

TEST(Rendering, ATextOfSeveralLinesLeavesTheDirectionOfTheTextsAfterIt) {
    // Right to left, a text of several lines with no letter takes the layout's direction;
    // the count after it, of no direction of its own either, is drawn as it was measured
    // whatever came before it ("25 / 10", not "10 / 25").
    RenderEnvironment environment;
    environment.layoutDirection = LayoutDirection::rightToLeft;
    auto countAfter = [&](const char* first) {
        const View view = VStack(HorizontalAlignment::leading, 0.0,
                                 {Text(std::string(first)).frame(FixedFrame{200, 60}),
                                  Text(std::string("25 / 10")).frame(FixedFrame{200, 30})});
        auto laid = render::layoutCanvas({CanvasKind::lockScreen, view, {}}, environment);
        EXPECT_TRUE(laid.ok());
        const auto image = pixelsOf(*laid, 1);
        const Rect count = laid->roots.at(0).item.children.at(1).frame;
        std::string rows;
        for (int y = int(count.y); y < int(count.y + count.height); ++y)
            rows += image.pixels.substr((size_t(y) * size_t(image.width) + size_t(count.x)) * 4,
                                        size_t(count.width) * 4);
        return rows;
    };
    const std::string afterOneLine = countAfter("12 34 56");
    EXPECT_EQ(countAfter("12:34\n56"), afterOneLine);
    EXPECT_NE(afterOneLine.find_first_not_of('\0'), std::string::npos); // something is drawn
}

TEST(Rendering, WrappedTextsStartEachLineAtTheLeadingEdge) {
    // A long first line and a short second one: where the short one's ink lands
    // shows which edge the lines start at. Latin and Arabic, both directions.
    for (const char* text : {"Bench press with a long name\nab", "ضغط البنش مع اسم طويل جدا\nضغ"})
        for (LayoutDirection direction : {LayoutDirection::leftToRight, LayoutDirection::rightToLeft}) {
            const bool rtl = direction == LayoutDirection::rightToLeft;
            SCOPED_TRACE(std::string(text) + (rtl ? " rtl" : " ltr"));
            RenderEnvironment environment;
            environment.layoutDirection = direction;
            auto laid = render::layoutCanvas({CanvasKind::lockScreen, Text(std::string(text)).padding(), {}},
                                             environment);
            ASSERT_TRUE(laid.ok());
            const Rect f = laid->roots.at(0).item.frame;
            ASSERT_GT(f.width, 150);
            const auto image = pixelsOf(*laid, 1);
            const int x0 = static_cast<int>(f.x), x1 = static_cast<int>(f.x + f.width);
            const int secondTop = static_cast<int>(f.y + f.height / 2) + 1,
                      bottom = static_cast<int>(f.y + f.height);
            const int third = (x1 - x0) / 3;
            const int left = brightPixels(image, x0, secondTop, x0 + third, bottom);
            const int right = brightPixels(image, x1 - third, secondTop, x1, bottom);
            EXPECT_GT(rtl ? right : left, 5);
            EXPECT_EQ(rtl ? left : right, 0);

            // The SVG places the glyphs of the second line the same way.
            const auto svg = render::drawSvg(*laid);
            ASSERT_TRUE(svg.ok());
            const std::regex use(R"re(<use xlink:href="#glyph[^"]*" x="([-0-9.]+)" y="([-0-9.]+)")re");
            double lowest = 0, minX = 1e9, maxX = -1e9;
            std::vector<std::pair<double, double>> glyphs;
            for (auto m = std::sregex_iterator(svg->begin(), svg->end(), use); m != std::sregex_iterator();
                 ++m) {
                glyphs.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
                lowest = std::max(lowest, glyphs.back().second);
            }
            ASSERT_FALSE(glyphs.empty());
            for (const auto& [x, y] : glyphs)
                if (y == lowest) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            if (rtl)
                EXPECT_GT(minX, f.x + f.width / 2);
            else
                EXPECT_LT(maxX, f.x + f.width / 2);
        }
}

// A thread starts without the CJK faces and takes them in with its first text that needs
// them, even halfway through a drawing: laid out here, drawn on a fresh thread whose
// first text has no Han character, the picture is the one this thread draws.
TEST(Scripts, AThreadTakesTheHanFacesWhenATextNeedsThem) {
    const View view = VStack(HorizontalAlignment::leading, std::nullopt,
                             {Text(std::string("Bench 12:30")), Text(std::string("卧推 骨 🏋️")),
                              Text(std::string("Squat"))});
    const CanvasLayout laid = laidOut(CanvasKind::lockScreen, view);
    render::RgbaImage elsewhere;
    std::thread([&] { elsewhere = pixelsOf(laid, 2); }).join();
    EXPECT_EQ(elsewhere.pixels, pixelsOf(laid, 2).pixels);

    // Measured on a fresh thread after a Latin text, Han characters have their glyphs.
    TextMeasurement latin, han;
    std::thread([&] {
        latin = measurer().measure("Squat", ResolvedFont{17}, 1, infinity);
        han = measurer().measure("深蹲", ResolvedFont{17}, 1, infinity);
    }).join();
    EXPECT_TRUE(han.missingGlyphs.empty());
    EXPECT_EQ(han.size.width, measurer().measure("深蹲", ResolvedFont{17}, 1, infinity).size.width);
}

TEST(Scripts, HanCharactersTakeTheFormsOfTheLocale) {
    // One code point, drawn in the forms of the render's locale.
    auto drawn = [](const char* locale, const char* text) {
        auto laid = render::layoutCanvas({CanvasKind::minimal, Text(std::string(text)), {}},
                                         RenderEnvironment{}.in(Locale(locale)));
        EXPECT_TRUE(laid.ok());
        return std::hash<std::string>{}(pixelsOf(*laid, 3).pixels);
    };
    // 骨 differs between Japan, mainland China and Taiwan.
    const size_t japanese = drawn("ja_JP", "骨"), simplified = drawn("zh_CN", "骨");
    const size_t traditional = drawn("zh_TW", "骨");
    EXPECT_NE(japanese, simplified);
    EXPECT_NE(japanese, traditional);
    EXPECT_NE(simplified, traditional);
    EXPECT_EQ(drawn("zh_Hans_SG", "骨"), simplified);
    EXPECT_EQ(drawn("zh-Hant", "骨"), traditional);
    EXPECT_EQ(drawn("en_US", "骨"), japanese);
    // 直 differs between Hong Kong and Taiwan, 過 between Korea and Japan.
    EXPECT_NE(drawn("zh_HK", "直"), drawn("zh_TW", "直"));
    EXPECT_NE(drawn("ko_KR", "過"), drawn("ja_JP", "過"));
}

namespace {

void putBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
}

// A font of two tables, 'glyf' and 'head', its table offsets counted from `base` (where
// the face sits in its file).
std::string smallFont(uint32_t base, uint32_t glyfChecksum = 0x1234, char revision = 1) {
    std::string font;
    putBigEndian(font, 0x00010000, 4);
    putBigEndian(font, 2, 2);
    font.append(6, '\0');
    const uint32_t glyf = base + 12 + 32, head = glyf + 8;
    putBigEndian(font, 0x676c7966, 4), putBigEndian(font, glyfChecksum, 4), putBigEndian(font, glyf, 4);
    putBigEndian(font, 8, 4);
    putBigEndian(font, 0x68656164, 4), putBigEndian(font, 0x5678, 4), putBigEndian(font, head, 4);
    putBigEndian(font, 54, 4);
    font.append(8, 'g');
    std::string headTable(54, '\0');
    headTable[5] = revision;
    return font + headTable;
}

std::string collectionOf(const std::string& face) {
    std::string ttc = "ttcf";
    putBigEndian(ttc, 0x00010000, 4);
    putBigEndian(ttc, 1, 4);
    putBigEndian(ttc, 16, 4);
    return ttc + face;
}

} // namespace

TEST(FontFingerprint, NamesAFontByItsTablesAndAnythingElseByAllItsBytes) {
    testing_support::TemporaryFolder folder;
    auto fingerprint = [&](const std::string& bytes) {
        testing_support::writeFile(folder("font"), bytes);
        return render::detail::fontFingerprint(folder("font").string());
    };
    auto whole = [&](const std::string& bytes) {
        testing_support::writeFile(folder("font"), bytes);
        return render::detail::wholeFileHash(folder("font").string());
    };
    const std::string font = fingerprint(smallFont(0));
    EXPECT_TRUE(font.starts_with("sfnt:")) << font;
    EXPECT_EQ(font.size(), 5u + 16);
    // Another build of the font changes a table's checksum or its 'head'; a collection
    // of the same face is another file.
    EXPECT_NE(fingerprint(smallFont(0, 0x1235)), font);
    EXPECT_NE(fingerprint(smallFont(0, 0x1234, 2)), font);
    const std::string collection = fingerprint(collectionOf(smallFont(16)));
    EXPECT_TRUE(collection.starts_with("sfnt:")) << collection;
    EXPECT_NE(collection, font);
    // What is not a font whose directory fits in the file is hashed whole.
    const std::string cut = smallFont(0).substr(0, 30);
    const std::string farFace = collectionOf(smallFont(16)).replace(12, 4, std::string("\x7f\0\0\0", 4));
    for (const std::string& other : {std::string("not a font at all"), cut, farFace}) {
        const std::string named = fingerprint(other);
        EXPECT_TRUE(named.starts_with("xxh3:")) << named;
        EXPECT_EQ(named, whole(other));
    }
    EXPECT_EQ(render::detail::fontFingerprint(folder("missing").string()), "");
    EXPECT_EQ(render::detail::fontFingerprint(folder.path.string()), ""); // a folder

    // Every pinned font, the collections among them, reads as a font.
    for (const auto& [name, value] : render::pinnedFontFiles())
        EXPECT_TRUE(value.starts_with("sfnt:")) << name << " " << value;
}
