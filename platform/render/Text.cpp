// The project's font set, pinned, and the text measurer built on it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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

// Inter for the system font, Quicksand for the rounded design, Noto Color Emoji
// for emoji and Material Icons for system symbols. Only these files are known to
// fontconfig: no system configuration, no other font, so no machine's own fonts
// can step in.
constexpr FontFile fontFiles[] = {
    {"/usr/share/fonts/opentype/inter/Inter-Regular.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/Inter-Medium.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/Inter-SemiBold.otf", "fonts-inter"},
    {"/usr/share/fonts/opentype/inter/Inter-Bold.otf", "fonts-inter"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", "fonts-quicksand"},
    {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "fonts-noto-color-emoji"},
    {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
     "fonts-material-design-icons-iconfont"},
};

constexpr const char* systemFamily = "Inter, Noto Color Emoji";
constexpr const char* roundedFamily = "Quicksand, Inter, Noto Color Emoji";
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

FontState& fontState() {
    static FontState state;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const FontFile& f : fontFiles) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(f.path, ec)) {
                state.error =
                    RenderError{std::string("font file '") + f.path + "' is missing (Debian package " +
                                f.package + "; tools/setup.sh installs it)"};
                return;
            }
        }
        FcConfig* config = FcConfigCreate();
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(fontsConf), FcTrue)) {
            state.error = RenderError{"the generated font configuration does not parse"};
            FcConfigDestroy(config);
            return;
        }
        for (const FontFile& f : fontFiles) {
            if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path))) {
                state.error = RenderError{std::string("font file '") + f.path + "' cannot be read as a font"};
                FcConfigDestroy(config);
                return;
            }
        }
        // Current too, so that nothing in the process falls back on the system's configuration.
        FcConfigSetCurrent(config);
        state.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(state.fontMap), config);
        FcConfigDestroy(config); // both hold their own reference
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(state.fontMap), 72);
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

PangoLayout* newTextLayout(PangoContext* context, std::string_view text, const layout::ResolvedFont& font,
                           std::optional<int> lineLimit, double width) {
    text = visiblePart(text);
    PangoLayout* l = pango_layout_new(context);
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    } else {
        // Records arrive as valid UTF-8; anything else shows its bad bytes as U+FFFD.
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        pango_layout_set_text(l, valid, -1);
        g_free(valid);
    }
    PangoFontDescription* d = pango_font_description_from_string(
        font.design == Font::Design::rounded ? roundedFamily : systemFamily);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(font.weight)));
    pango_font_description_set_absolute_size(d, std::max(1.0, sane(font.size, 17, 1000)) * PANGO_SCALE);
    pango_layout_set_font_description(l, d);
    pango_font_description_free(d);
    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken across lines is broken, not hyphenated.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    if (font.monospacedDigit)
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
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

PangoContext* newDrawingContext(cairo_t* cr) {
    PangoContext* context = pango_font_map_create_context(fontState().fontMap);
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
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(state.fontMap, &families, &count);
    for (int i = 0; i < count; ++i)
        names.emplace_back(pango_font_family_get_name(families[i]));
    g_free(families);
    std::sort(names.begin(), names.end());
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
