// The project's font set, pinned, and the text measurer built on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include "platform/render/Render.hpp"
#include "platform/render/detail/Text.hpp"

namespace platform::render {

namespace {

struct FontFile {
    const char* path;
    const char* package;
};

constexpr const char* inter = "/usr/share/fonts/opentype/inter/";
constexpr const char* noto = "/usr/share/fonts/truetype/noto/";
constexpr const char* notoCjk = "/usr/share/fonts/opentype/noto/";

// The pinned fonts, in the order a character is looked up: a text takes its
// design's face first (Inter for the system design, Quicksand before it for the
// rounded one) and then, for every character that face lacks, the first family
// below that has it. Only these files are known to fontconfig: no system
// configuration, no other font, so no machine's own fonts can step in.
//
//   script                                   family              package
//   Latin, Cyrillic, Greek, Vietnamese        Inter               fonts-inter
//   emoji (before any face that has them in black and white)
//                                             Noto Color Emoji    fonts-noto-color-emoji
//   the rest of Latin, Cyrillic and Greek     Noto Sans           fonts-noto-core
//   Arabic (ar, fa, ur)                       Noto Sans Arabic    fonts-noto-core
//   Hebrew                                    Noto Sans Hebrew    fonts-noto-core
//   Devanagari (hi, mr)                       Noto Sans Devanagari fonts-noto-core
//   Bengali                                   Noto Sans Bengali   fonts-noto-core
//   Tamil                                     Noto Sans Tamil     fonts-noto-core
//   Thai                                      Noto Sans Thai      fonts-noto-core
//   Myanmar                                   Noto Sans Myanmar   fonts-noto-core
//   Han, kana, Hangul (ja, zh, ko)            Noto Sans CJK JP    fonts-noto-cjk
//
// No black-and-white symbol face is pinned: those have most emoji too, and the
// text engine would take them for an emoji that defaults to text presentation
// ("🏋", even followed by U+FE0F). Han characters shared by Chinese and Japanese
// take the Japanese forms of
// Noto Sans CJK JP whatever the locale. A character none of them has is drawn
// as a box showing its code point, and reported.
struct FallbackFamily {
    const char* family;
    const char* package;
    std::vector<std::string> files;
};

const std::vector<FallbackFamily>& fallbackFamilies() {
    static const std::vector<FallbackFamily> families = [] {
        auto notoPair = [](const char* stem) {
            return std::vector<std::string>{std::string(noto) + stem + "-Regular.ttf",
                                            std::string(noto) + stem + "-Bold.ttf"};
        };
        return std::vector<FallbackFamily>{
            {"Inter",
             "fonts-inter",
             {std::string(inter) + "Inter-Regular.otf", std::string(inter) + "Inter-Medium.otf",
              std::string(inter) + "Inter-SemiBold.otf", std::string(inter) + "Inter-Bold.otf"}},
            {"Noto Color Emoji", "fonts-noto-color-emoji", {std::string(noto) + "NotoColorEmoji.ttf"}},
            {"Noto Sans", "fonts-noto-core", notoPair("NotoSans")},
            {"Noto Sans Arabic", "fonts-noto-core", notoPair("NotoSansArabic")},
            {"Noto Sans Hebrew", "fonts-noto-core", notoPair("NotoSansHebrew")},
            {"Noto Sans Devanagari", "fonts-noto-core", notoPair("NotoSansDevanagari")},
            {"Noto Sans Bengali", "fonts-noto-core", notoPair("NotoSansBengali")},
            {"Noto Sans Tamil", "fonts-noto-core", notoPair("NotoSansTamil")},
            {"Noto Sans Thai", "fonts-noto-core", notoPair("NotoSansThai")},
            {"Noto Sans Myanmar", "fonts-noto-core", notoPair("NotoSansMyanmar")},
            {"Noto Sans CJK JP",
             "fonts-noto-cjk",
             {std::string(notoCjk) + "NotoSansCJK-Regular.ttc",
              std::string(notoCjk) + "NotoSansCJK-Bold.ttc"}},
        };
    }();
    return families;
}

// The rounded design's own faces, looked up before the fallbacks.
constexpr FontFile roundedFiles[] = {
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", "fonts-quicksand"},
};
// The symbols' artwork lives in a font map of its own: its glyphs sit at private
// code points that a text must never borrow.
constexpr FontFile symbolFile = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
    "fonts-material-design-icons-iconfont"};

std::vector<FontFile> textFontFiles() {
    std::vector<FontFile> files(std::begin(roundedFiles), std::end(roundedFiles));
    for (const FallbackFamily& f : fallbackFamilies())
        for (const std::string& path : f.files)
            files.push_back({path.c_str(), f.package});
    return files;
}

// "Inter, Noto Sans, ...": the fallback order as a family list.
std::string fallbackList() {
    std::string list;
    for (const FallbackFamily& f : fallbackFamilies())
        list += (list.empty() ? "" : ", ") + std::string(f.family);
    return list;
}

const std::string& systemFamily() {
    static const std::string family = fallbackList();
    return family;
}
const std::string& roundedFamily() {
    static const std::string family = "Quicksand, " + fallbackList();
    return family;
}
constexpr const char* symbolFamily = "Material Icons";
constexpr double maxTextHeight = 1000;
constexpr size_t maxTextBytes = 4096;

// The configuration: no directories (the files are added one by one), no cache
// written anywhere, and one rule: a font that only has bitmaps (the colour emoji)
// is scaled to the size asked for rather than drawn at the size of its bitmaps.
constexpr const char* fontsConf = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix><name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix>
      </times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>
  </match>
</fontconfig>
)";

struct FontState {
    std::optional<RenderError> error;
    PangoFontMap* fontMap = nullptr;
    PangoFontMap* symbolFontMap = nullptr;
    PangoContext* context = nullptr;
};

void applySettings(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
}

// A font map that sees `files` and no other font. Fails naming the file that is
// missing and the Debian package that brings it.
Result<PangoFontMap*, RenderError> newFontMap(const std::vector<FontFile>& files, bool makeCurrent) {
    for (const FontFile& f : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(f.path, ec))
            return Failure{RenderError{RenderError::Kind::fonts,
                                       std::string("font file '") + f.path + "' is missing (Debian package " +
                                           f.package + "; tools/setup.sh installs it)"}};
    }
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(fontsConf), FcTrue)) {
        FcConfigDestroy(config);
        return Failure{
            RenderError{RenderError::Kind::fonts, "the generated font configuration does not parse"}};
    }
    for (const FontFile& f : files) {
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path))) {
            FcConfigDestroy(config);
            return Failure{RenderError{RenderError::Kind::fonts,
                                       std::string("font file '") + f.path + "' cannot be read as a font"}};
        }
    }
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
    // The texts' configuration is the current one too, so that nothing in the
    // process falls back on the system's configuration.
    if (makeCurrent)
        FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the map (and fontconfig) hold their own reference
    return map;
}

FontState& fontState() {
    static FontState state;
    static std::once_flag once;
    std::call_once(once, [] {
        auto symbols = newFontMap({symbolFile}, false);
        if (!symbols) {
            state.error = symbols.error();
            return;
        }
        auto texts = newFontMap(textFontFiles(), true);
        if (!texts) {
            state.error = texts.error();
            return;
        }
        state.symbolFontMap = *symbols;
        state.fontMap = *texts;
        state.context = pango_font_map_create_context(state.fontMap);
        applySettings(state.context);
    });
    return state;
}

int pangoWeight(Font::Weight weight) {
    switch (weight) {
    case Font::Weight::regular:
        return PANGO_WEIGHT_NORMAL;
    case Font::Weight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case Font::Weight::semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case Font::Weight::bold:
        return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

// Past a few thousand characters a text is wider and taller than any canvas
// whatever it is offered; the rest could never show and would only cost time.
std::string_view visiblePart(std::string_view text) {
    if (text.size() <= maxTextBytes)
        return text;
    size_t cut = maxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return text.substr(0, cut);
}

// Lengths and sizes within what the text engine's integers hold: a NaN or an
// absurd value from a view must not reach them.
double sane(double points, double fallback, double highest) {
    return std::isfinite(points) ? std::clamp(points, 0.0, highest) : fallback;
}

int pangoUnits(double points) {
    return static_cast<int>(std::lround(sane(points, 0, 100'000) * PANGO_SCALE));
}

// The characters drawn as replacement boxes because no pinned font has them.
std::vector<char32_t> missingGlyphs(PangoLayout* l) {
    std::vector<char32_t> missing;
    if (pango_layout_get_unknown_glyphs_count(l) == 0)
        return missing;
    PangoLayoutIter* iter = pango_layout_get_iter(l);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run)
            continue;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyph g = run->glyphs->glyphs[i].glyph;
            if (!(g & PANGO_GLYPH_UNKNOWN_FLAG) || g == PANGO_GLYPH_INVALID_INPUT)
                continue;
            const char32_t c = g & ~PANGO_GLYPH_UNKNOWN_FLAG;
            if (std::find(missing.begin(), missing.end(), c) == missing.end())
                missing.push_back(c);
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return missing;
}

// What an ellipsized text still shows: the text up to where its last line was
// cut, then "…". The ellipsis replaces the end of the last line, so its run is
// the one that starts furthest into the text.
std::string shownText(PangoLayout* l) {
    const std::string_view text = pango_layout_get_text(l);
    const int lines = pango_layout_get_line_count(l);
    PangoLayoutLine* last = pango_layout_get_line_readonly(l, lines - 1);
    if (!last)
        return std::string(text);
    int cut = last->start_index + last->length;
    for (GSList* r = last->runs; r; r = r->next) {
        const auto* run = static_cast<PangoLayoutRun*>(r->data);
        if (run->item->offset >= last->start_index && run->item->offset < cut &&
            run->item->offset + run->item->length == last->start_index + last->length)
            cut = run->item->offset;
    }
    std::string shown(text.substr(0, static_cast<size_t>(std::clamp(cut, 0, static_cast<int>(text.size())))));
    for (size_t at; (at = shown.find("\u2060")) != std::string::npos;)
        shown.erase(at, 3); // the joiners around padded digits
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return shown + "\u2026";
}

class PangoTextMeasurer : public layout::TextMeasurer {
  public:
    layout::TextMeasurement measure(std::string_view text, const layout::ResolvedFont& font,
                                    std::optional<int> lineLimit, double width) override {
        // Every render measures the same labels again: remember the answers.
        std::string& key = key_; // reused, so that a hit allocates nothing
        key.clear();
        auto append = [&key](const auto& value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        append(font.size);
        append(font.weight);
        append(font.design);
        append(font.monospacedDigit);
        append(lineLimit.value_or(0));
        append(width);
        key.append(visiblePart(text));
        if (auto found = cache_.find(key); found != cache_.end())
            return found->second;

        PangoLayout* l = detail::newTextLayout(detail::sharedContext(), text, font, lineLimit, width);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        layout::TextMeasurement m;
        m.size = {static_cast<double>(logical.width) / PANGO_SCALE,
                  static_cast<double>(logical.height) / PANGO_SCALE};
        m.truncated = pango_layout_is_ellipsized(l);
        if (m.truncated)
            m.shown = shownText(l);
        m.missingGlyphs = missingGlyphs(l);
        g_object_unref(l);

        if (cacheBytes_ + key.size() > cacheLimit) {
            cache_.clear();
            cacheBytes_ = 0;
        }
        cacheBytes_ += key.size();
        cache_.emplace(key, m);
        return m;
    }

  private:
    std::string key_;
    static constexpr size_t cacheLimit = size_t{256} * 1024; // bytes of keys
    size_t cacheBytes_ = 0;
    std::unordered_map<std::string, layout::TextMeasurement> cache_;
};

} // namespace

namespace detail {

PangoContext* sharedContext() {
    return fontState().context;
}

namespace {

PangoFontDescription* newFontDescription(const layout::ResolvedFont& font) {
    PangoFontDescription* d = pango_font_description_from_string(
        (font.design == Font::Design::rounded ? roundedFamily() : systemFamily()).c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(font.weight)));
    pango_font_description_set_absolute_size(d, std::max(1.0, sane(font.size, 17, 1000)) * PANGO_SCALE);
    return d;
}

// Every character that ends a line, as the platform counts them: LF, VT, FF, CR
// (CRLF is one break), NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isLineBreak(gunichar c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Under a limit of one line a break is a space: the text stays on one line at
// its natural width and is cut with "…" like any other long text.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char(p);
        const char* next = g_utf8_next_char(p);
        if (isLineBreak(c)) {
            if (c == 0x0D && next < end && *next == '\n')
                ++next;
            out += ' ';
        } else {
            out.append(p, next);
        }
        p = next;
    }
    return out;
}

// Advance widths of the ten digits, in pango units, for one font with tabular
// figures asked for. A face without them (the rounded one) has digits of
// different widths; each is then padded to the widest.
std::array<int, 10> digitWidths(PangoContext* context, const layout::ResolvedFont& font) {
    static std::mutex mutex;
    static std::map<std::tuple<double, Font::Weight, Font::Design>, std::array<int, 10>> cache;
    const auto key = std::make_tuple(font.size, font.weight, font.design);
    std::lock_guard lock(mutex);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::array<int, 10> widths{};
    PangoLayout* l = pango_layout_new(context);
    PangoFontDescription* d = newFontDescription(font);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    for (int digit = 0; digit < 10; ++digit) {
        const char c = static_cast<char>('0' + digit);
        pango_layout_set_text(l, &c, 1);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        widths[static_cast<size_t>(digit)] = logical.width;
    }
    g_object_unref(l);
    if (cache.size() > 256)
        cache.clear();
    cache.emplace(key, widths);
    return widths;
}

constexpr std::string_view wordJoiner = "\u2060";

// Pads each digit narrower than the widest with letter spacing. The text engine
// takes half of that spacing back from the first and last character of a line,
// and only after breaking it into lines, so the text is wrapped in word joiners
// (invisible, and never padded) to keep every digit away from the ends.
void padDigits(PangoContext* context, std::string& text, PangoAttrList* attrs,
               const layout::ResolvedFont& font) {
    const std::array<int, 10> widths = digitWidths(context, font);
    const int widest = *std::max_element(widths.begin(), widths.end());
    bool padded = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        const int gap = widest - widths[static_cast<size_t>(text[i] - '0')];
        if (gap <= 0)
            continue;
        PangoAttribute* a = pango_attr_letter_spacing_new(gap);
        a->start_index = static_cast<guint>(i + wordJoiner.size());
        a->end_index = static_cast<guint>(i + 1 + wordJoiner.size());
        pango_attr_list_insert(attrs, a);
        padded = true;
    }
    if (padded)
        text = std::string(wordJoiner) + text + std::string(wordJoiner);
}

} // namespace

PangoLayout* newTextLayout(PangoContext* context, std::string_view text, const layout::ResolvedFont& font,
                           std::optional<int> lineLimit, double width) {
    text = visiblePart(text);
    std::string valid;
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        valid.assign(text);
    } else {
        // Records arrive as valid UTF-8; anything else shows its bad bytes as U+FFFD.
        gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = made;
        g_free(made);
    }
    if (lineLimit == 1)
        valid = withoutLineBreaks(valid);
    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken across lines is broken, not hyphenated.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    if (font.monospacedDigit) {
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
        padDigits(context, valid, attrs, font);
    }
    PangoLayout* l = pango_layout_new(context);
    pango_layout_set_text(l, valid.data(), static_cast<int>(valid.size()));
    PangoFontDescription* d = newFontDescription(font);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    if (std::isfinite(width)) {
        pango_layout_set_width(l, pangoUnits(std::max(0.0, width)));
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        if (lineLimit && *lineLimit > 0) {
            pango_layout_set_height(l, -*lineLimit);
        } else {
            // No canvas is taller than a few hundred points: wrapping stops well past
            // that, so a text of a hundred thousand characters squeezed into a
            // narrow column costs a few lines, not a hundred thousand.
            pango_layout_set_height(l, pangoUnits(maxTextHeight));
        }
    }
    return l;
}

PangoLayout* newSymbolLayout(PangoContext* context, char32_t codePoint, double side) {
    char utf8[8] = {};
    const int n = g_unichar_to_utf8(static_cast<gunichar>(codePoint), utf8);
    PangoLayout* l = pango_layout_new(context);
    pango_layout_set_text(l, utf8, n);
    PangoFontDescription* d = pango_font_description_from_string(symbolFamily);
    pango_font_description_set_absolute_size(d, std::max(1.0, sane(side, 1, 1000)) * PANGO_SCALE);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    return l;
}

PangoContext* newDrawingContext(cairo_t* cr, bool symbols) {
    PangoContext* context =
        pango_font_map_create_context(symbols ? fontState().symbolFontMap : fontState().fontMap);
    applySettings(context);
    pango_cairo_update_context(cr, context);
    return context;
}

} // namespace detail

Status<RenderError> loadFonts() {
    const FontState& state = fontState();
    if (state.error)
        return Failure{*state.error};
    return {};
}

std::vector<std::string> fontFamilies() {
    std::vector<std::string> names;
    const FontState& state = fontState();
    if (state.error)
        return names;
    for (PangoFontMap* map : {state.fontMap, state.symbolFontMap}) {
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(map, &families, &count);
        for (int i = 0; i < count; ++i)
            names.emplace_back(pango_font_family_get_name(families[i]));
        g_free(families);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

layout::TextMeasurer* textMeasurer() {
    static PangoTextMeasurer measurer;
    return loadFonts() ? &measurer : nullptr;
}

Result<layout::CanvasLayout, RenderError> layoutCanvas(const layout::CanvasContent& content) {
    layout::TextMeasurer* measurer = textMeasurer();
    if (!measurer)
        return Failure{loadFonts().error()};
    return layout::layoutCanvas(content, *measurer);
}

} // namespace platform::render
