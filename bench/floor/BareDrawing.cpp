// The floor for drawing, written the way a program that knows its one picture would
// write it: fonts described once, every position fixed or computed from the text
// just laid out, each text laid out once.
#include "BareDrawing.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string_view>
#include <utility>

namespace bare {

struct Picture::Impl {
    cairo_surface_t* surface = nullptr;
    ~Impl() { cairo_surface_destroy(surface); }
};

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture::~Picture() = default;
int Picture::width() const {
    return cairo_image_surface_get_width(impl_->surface);
}
int Picture::height() const {
    return cairo_image_surface_get_height(impl_->surface);
}
int Picture::stride() const {
    return cairo_image_surface_get_stride(impl_->surface);
}
const unsigned char* Picture::data() const {
    return cairo_image_surface_get_data(impl_->surface);
}
bool Picture::writePng(const std::string& path) const {
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

namespace {

const char* const fontFiles[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf",
    "/usr/share/fonts/truetype/quicksand/Quicksand-Medium.ttf",
    "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};

// The advance widths of the ten digits in one font, with tabular figures asked for:
// a face without them has digits of different widths, each padded to the widest.
struct Digits {
    int widths[10] = {};
    int widest = 0;
};

struct Fonts {
    PangoFontMap* map = nullptr;
    PangoFontDescription *subheadlineBold, *subheadlineSemibold, *subheadline, *caption, *captionSemibold,
        *caption2, *headlineSemibold, *rounded28Bold;
    PangoAttrList* tabular; // tabular figures, for counting digits
    Digits headlineDigits, roundedDigits;
    const Digits& digits(const PangoFontDescription* d) const {
        return d == rounded28Bold ? roundedDigits : headlineDigits;
    }
};

PangoFontDescription* font(const char* family, double size, PangoWeight weight) {
    PangoFontDescription* d = pango_font_description_from_string(family);
    pango_font_description_set_weight(d, weight);
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

// Unhinted outlines at their exact positions, grey antialiasing: as the renderer draws.
void applyOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
}

Fonts* fonts() {
    static Fonts* loaded = []() -> Fonts* {
        FcConfig* config = FcConfigCreate();
        for (const char* file : fontFiles)
            if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file)))
                return nullptr;
        auto* f = new Fonts;
        f->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f->map), config);
        FcConfigDestroy(config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(f->map), 72);
        const char* system = "Inter, Noto Color Emoji";
        f->subheadlineBold = font(system, 15, PANGO_WEIGHT_BOLD);
        f->subheadlineSemibold = font(system, 15, PANGO_WEIGHT_SEMIBOLD);
        f->subheadline = font(system, 15, PANGO_WEIGHT_NORMAL);
        f->caption = font(system, 12, PANGO_WEIGHT_NORMAL);
        f->captionSemibold = font(system, 12, PANGO_WEIGHT_SEMIBOLD);
        f->caption2 = font(system, 11, PANGO_WEIGHT_NORMAL);
        f->headlineSemibold = font(system, 17, PANGO_WEIGHT_SEMIBOLD);
        f->rounded28Bold = font("Quicksand, Inter, Noto Color Emoji", 28, PANGO_WEIGHT_BOLD);
        f->tabular = pango_attr_list_new();
        pango_attr_list_insert(f->tabular, pango_attr_font_features_new("tnum 1"));
        PangoContext* context = pango_font_map_create_context(f->map);
        applyOptions(context);
        for (auto [d, digits] : {std::pair{f->headlineSemibold, &f->headlineDigits},
                                 std::pair{f->rounded28Bold, &f->roundedDigits}}) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, d);
            pango_layout_set_attributes(l, f->tabular);
            for (int digit = 0; digit < 10; ++digit) {
                const char c = char('0' + digit);
                pango_layout_set_text(l, &c, 1);
                PangoRectangle logical;
                pango_layout_get_extents(l, nullptr, &logical);
                digits->widths[digit] = logical.width;
                digits->widest = std::max(digits->widest, logical.width);
            }
            g_object_unref(l);
        }
        g_object_unref(context);
        return f;
    }();
    return loaded;
}

struct Canvas {
    std::unique_ptr<Picture::Impl> impl = std::make_unique<Picture::Impl>();
    cairo_t* cr;
    PangoContext* context;

    Canvas(double width, double height, int scale) {
        impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * scale)),
                                                   int(std::ceil(height * scale)));
        cr = cairo_create(impl->surface);
        cairo_scale(cr, scale, scale);
        context = pango_font_map_create_context(fonts()->map);
        applyOptions(context);
        pango_cairo_update_context(cr, context);
    }

    Picture finish() {
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_flush(impl->surface);
        return Picture(std::move(impl));
    }

    PangoLayout* layout(const std::string& text, const PangoFontDescription* font) {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_text(l, text.data(), int(text.size()));
        pango_layout_set_font_description(l, font);
        return l;
    }

    // Digits of equal width: tabular figures, and letter spacing on each digit
    // narrower than the widest. The text engine takes half a line's first and last
    // spacing back, so the text goes between word joiners, which are never padded.
    PangoLayout* countingLayout(const std::string& text, const PangoFontDescription* font) {
        static constexpr std::string_view joiner = "\u2060";
        const Digits& digits = fonts()->digits(font);
        PangoAttrList* attrs = pango_attr_list_copy(fonts()->tabular);
        bool padded = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                continue;
            const int gap = digits.widest - digits.widths[text[i] - '0'];
            if (gap <= 0)
                continue;
            PangoAttribute* a = pango_attr_letter_spacing_new(gap);
            a->start_index = guint(i + joiner.size());
            a->end_index = guint(i + 1 + joiner.size());
            pango_attr_list_insert(attrs, a);
            padded = true;
        }
        PangoLayout* l = layout(padded ? std::string(joiner) + text + std::string(joiner) : text, font);
        pango_layout_set_attributes(l, attrs);
        pango_attr_list_unref(attrs);
        return l;
    }

    static double width(PangoLayout* l) {
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        return double(logical.width) / PANGO_SCALE;
    }

    void show(PangoLayout* l, double x, double y, double r, double g, double b, double a) {
        cairo_set_source_rgba(cr, r, g, b, a);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }

    void symbol(const char* utf8, double x, double y, double side) {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_text(l, utf8, -1);
        PangoFontDescription* d = pango_font_description_from_string("Material Icons");
        pango_font_description_set_absolute_size(d, side * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        cairo_move_to(cr, x + (side - double(logical.width) / PANGO_SCALE) / 2,
                      y + (side - double(logical.height) / PANGO_SCALE) / 2);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }

    // A filled circle with the glyph cut out of it, so that what lies behind shows
    // through: drawn in a group as large as the symbol.
    void cutOutSymbol(const char* utf8, double x, double y, double side) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, side, side);
        cairo_clip(cr);
        cairo_push_group(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_arc(cr, x + side / 2, y + side / 2, side * 0.46, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        symbol(utf8, x + side * 0.2, y + side * 0.2, side * 0.6);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    // A rectangle with circular corners.
    void rounded(double x, double y, double w, double h, double radius) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    // A rectangle with continuous corners: each eases in over 1.528 radii, in three cubic segments.
    void continuous(double x, double y, double w, double h, double radius) {
        static constexpr double e = 1.52866483;
        static constexpr double k[9][2] = {
            {1.08849296, 0},          {0.86840694, 0},          {0.63149399, 0.07491100},
            {0.37282383, 0.16905956}, {0.16905956, 0.37282383}, {0.07491100, 0.63149399},
            {0, 0.86840694},          {0, 1.08849296},          {0, 1.52866483},
        };
        struct Corner {
            double cx, cy, inX, inY, outX, outY;
        };
        const Corner corners[4] = {{x + w, y, 1, 0, 0, 1},
                                   {x + w, y + h, 0, 1, -1, 0},
                                   {x, y + h, -1, 0, 0, -1},
                                   {x, y, 0, -1, 1, 0}};
        auto px = [&](const Corner& c, double a, double b) {
            return c.cx - a * radius * c.inX + b * radius * c.outX;
        };
        auto py = [&](const Corner& c, double a, double b) {
            return c.cy - a * radius * c.inY + b * radius * c.outY;
        };
        cairo_move_to(cr, px(corners[3], 0, e), py(corners[3], 0, e));
        for (const Corner& c : corners) {
            cairo_line_to(cr, px(c, e, 0), py(c, e, 0));
            for (int s = 0; s < 3; ++s) {
                const double* a = k[s * 3];
                const double* b = k[s * 3 + 1];
                const double* d = k[s * 3 + 2];
                cairo_curve_to(cr, px(c, a[0], a[1]), py(c, a[0], a[1]), px(c, b[0], b[1]), py(c, b[0], b[1]),
                               px(c, d[0], d[1]), py(c, d[0], d[1]));
            }
        }
        cairo_close_path(cr);
    }

    void fill(double r, double g, double b, double a) {
        cairo_set_source_rgba(cr, r, g, b, a);
        cairo_fill(cr);
    }

    // The island's black shape with the camera lens at the trailing end of the camera area.
    void island(double width, double height) {
        rounded(0, 0, width, height, std::min(44.0, height / 2));
        cairo_clip_preserve(cr);
        fill(0, 0, 0, 1);
        const double cameraX = (width - 126) / 2;
        constexpr double islandHeight = 36.67; // the lens is centred in the camera area's height
        rounded(cameraX + 126 - islandHeight / 2 - 6, (islandHeight - 12) / 2, 12, 12, 6);
        fill(0.09, 0.09, 0.11, 1);
    }
};

constexpr double orange[] = {1, 0.42, 0.21};
constexpr double lime[] = {0.8196078431372549, 0.996078431372549, 0.09019607843137255};
constexpr double fillGrey = 120 / 255.0, fillBlue = 128 / 255.0;

} // namespace

bool loadFonts() {
    return fonts() != nullptr;
}

Picture drawWorkoutLockScreen(const WorkoutFrame& frame, int scale) {
    const Fonts& f = *fonts();
    Canvas c(371, 160, scale);
    cairo_t* cr = c.cr;
    c.continuous(0, 0, 371, 160, 22);
    cairo_clip_preserve(cr);
    c.fill(28 / 255.0, 28 / 255.0, 30 / 255.0, 1);

    // Header: the app's symbol and name, the day on the right.
    cairo_set_source_rgba(cr, orange[0], orange[1], orange[2], 1);
    c.symbol("\xee\xad\x83", 16, 16.5, 18); // fitness_center
    c.show(c.layout("Mavelo", f.subheadlineBold), 40, 16, 1, 1, 1, 1);
    PangoLayout* day = c.layout("Week 2, Day 3", f.caption);
    c.show(day, 355 - Canvas::width(day), 18, 1, 1, 1, 0.6);

    // The clock, the exercise and the set.
    c.show(c.countingLayout(frame.clock, f.rounded28Bold), 16, 47, 1, 1, 1, 1);
    PangoLayout* exercise = c.layout(frame.exercise, f.subheadlineSemibold);
    pango_layout_set_width(exercise, 339 * PANGO_SCALE);
    pango_layout_set_ellipsize(exercise, PANGO_ELLIPSIZE_END);
    c.show(exercise, 16, 86, 1, 1, 1, 1);
    PangoLayout* info = c.layout(frame.setInfo, f.caption);
    const double infoWidth = Canvas::width(info);
    c.show(info, 16, 109, 1, 1, 1, 0.6);
    PangoLayout* dot = c.layout("·", f.caption);
    const double dotWidth = Canvas::width(dot);
    c.show(dot, 16 + infoWidth + 4, 109, 1, 1, 1, 0.3);
    c.show(c.layout(frame.setTarget, f.caption), 16 + infoWidth + 4 + dotWidth + 4, 109, 1, 1, 1, 0.3);

    // The progress bar: a track and a gradient fill, both with 3-point corners.
    c.rounded(16, 136, 339, 6, 3);
    c.fill(1, 1, 1, 0.18); // quaternary
    const double filled = 339 * frame.fraction;
    if (filled > 0) {
        c.rounded(16, 136, filled, 6, std::min(3.0, filled / 2));
        cairo_pattern_t* gradient = cairo_pattern_create_linear(16, 136, 16 + filled, 136);
        cairo_pattern_add_color_stop_rgba(gradient, 0, orange[0], orange[1], orange[2], 1);
        cairo_pattern_add_color_stop_rgba(gradient, 1, orange[0], orange[1], orange[2], 0.8);
        cairo_set_source(cr, gradient);
        cairo_pattern_destroy(gradient);
        cairo_fill(cr);
    }

    // The button, running off the bottom edge.
    c.continuous(16, 154, 339, 31, 10);
    c.fill(orange[0], orange[1], orange[2], 0.2);
    PangoLayout* log = c.layout("Log Set", f.captionSemibold);
    c.show(log, 16 + (339 - Canvas::width(log)) / 2, 162, orange[0], orange[1], orange[2], 1);
    return c.finish();
}

Picture drawPlanDownloadExpanded(const DownloadFrame& frame, int scale) {
    const Fonts& f = *fonts();
    Canvas c(371, 97, scale);
    c.island(371, 97);

    c.cutOutSymbol("\xee\x97\x9b", 20, 14, 24); // arrow_downward
    char percent[32];
    std::snprintf(percent, sizeof percent, "%lld%%", static_cast<long long>(frame.percent));
    PangoLayout* p = c.countingLayout(percent, f.headlineSemibold);
    PangoRectangle logical;
    pango_layout_get_extents(p, nullptr, &logical);
    c.show(p, 351 - double(logical.width) / PANGO_SCALE, 14 + (24 - double(logical.height) / PANGO_SCALE) / 2,
           1, 1, 1, 1);

    c.show(c.layout("Downloading…", f.subheadlineSemibold), 20, 50, 1, 1, 1, 1);
    c.rounded(20, 77, 331, 4, 2);
    c.fill(fillGrey, fillGrey, fillBlue, 0.36);
    const double filled = 331 * std::clamp(double(frame.percent) / 100, 0.0, 1.0);
    if (filled > 0) {
        c.rounded(20, 77, filled, 4, std::min(2.0, filled / 2));
        c.fill(lime[0], lime[1], lime[2], 1);
    }
    return c.finish();
}

} // namespace bare
