#include "platform/layout/Styles.hpp"

#include <cmath>

namespace platform::layout {

namespace {

// Point sizes of the text styles for each content size category, xSmall to AX5, as
// Apple's Human Interface Guidelines publish them (Typography, "Dynamic Type sizes", iOS).
struct TextStyleSizes {
    Font::TextStyle style;
    double points[12];
};
constexpr TextStyleSizes textStyleSizes[] = {
    {Font::TextStyle::title3, {17, 18, 19, 20, 22, 24, 26, 31, 37, 43, 49, 55}},
    {Font::TextStyle::headline, {14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53}},
    {Font::TextStyle::body, {14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53}},
    {Font::TextStyle::subheadline, {12, 13, 14, 15, 17, 19, 21, 25, 30, 36, 42, 49}},
    {Font::TextStyle::footnote, {12, 12, 12, 13, 15, 17, 19, 23, 27, 33, 38, 44}},
    {Font::TextStyle::caption, {11, 11, 11, 12, 14, 16, 18, 22, 26, 32, 37, 43}},
    {Font::TextStyle::caption2, {11, 11, 11, 11, 13, 15, 17, 20, 24, 29, 34, 40}},
};

// The system font's vertical proportions, per em, the same for every text style and
// size and for the rounded design: the SF Pro fonts Apple publishes for designers
// (developer.apple.com/fonts) carry an ascender of 1950 and a descender of 494 units
// per 2048-unit em and no line gap, the figures behind UIFont's lineHeight of 20.29
// points for the 17-point system font (1.1934 em). Text styles take these metrics at
// their size above; the "leading" column of the Typography table (Body 17/22) is a
// designer's paragraph spacing, which a Text does not add between its lines.
constexpr double emAscent = 1950.0 / 2048;
constexpr double emDescent = 494.0 / 2048;
constexpr double emLeading = 0;

} // namespace

double textStyleSize(Font::TextStyle style, DynamicTypeSize size) {
    for (const TextStyleSizes& row : textStyleSizes)
        if (row.style == style)
            return row.points[static_cast<size_t>(size)];
    return textStyleSizes[2].points[static_cast<size_t>(size)];
}

Font::Weight textStyleWeight(Font::TextStyle style) {
    return style == Font::TextStyle::headline ? Font::Weight::semibold : Font::Weight::regular;
}

LineMetrics lineMetrics(const ResolvedFont& font) {
    return {emAscent * font.size, emDescent * font.size, emLeading * font.size};
}

ResolvedFont resolveFont(const Font& font, bool monospacedDigit, DynamicTypeSize size) {
    ResolvedFont r;
    if (auto style = font.textStyle()) {
        r.size = textStyleSize(*style, size);
        r.weight = font.explicitWeight().value_or(textStyleWeight(*style));
    } else {
        r.size = font.systemSize();
        r.weight = font.explicitWeight().value_or(Font::Weight::regular);
    }
    r.design = font.design();
    r.monospacedDigit = font.hasMonospacedDigits() || monospacedDigit;
    return r;
}

Color defaultForeground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? Color::black() : Color::white();
}

Color activityBackground(ColorScheme scheme) {
    // Dark: the platform's secondary system background; light: its grouped background.
    return scheme == ColorScheme::light
               ? Color(Color::RGBColorSpace::sRGB, 242 / 255.0, 242 / 255.0, 247 / 255.0, 1)
               : Color(Color::RGBColorSpace::sRGB, 28 / 255.0, 28 / 255.0, 30 / 255.0, 1);
}

Color widgetBackground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? Color::white() : Color::black();
}

double hierarchicalOpacity(HierarchicalShapeStyle level) {
    switch (level) {
    case HierarchicalShapeStyle::primary:
        return 1;
    case HierarchicalShapeStyle::secondary:
        return 0.6;
    case HierarchicalShapeStyle::tertiary:
        return 0.3;
    case HierarchicalShapeStyle::quaternary:
        return 0.18;
    }
    return 1;
}

Color fillStyleColor(HierarchicalShapeStyle level) {
    double opacity = 0.36;
    switch (level) {
    case HierarchicalShapeStyle::primary:
        opacity = 0.36;
        break;
    case HierarchicalShapeStyle::secondary:
        opacity = 0.32;
        break;
    case HierarchicalShapeStyle::tertiary:
        opacity = 0.24;
        break;
    case HierarchicalShapeStyle::quaternary:
        opacity = 0.18;
        break;
    }
    return Color(Color::RGBColorSpace::sRGB, 120 / 255.0, 120 / 255.0, 128 / 255.0, opacity);
}

Color defaultTint() {
    return Color(Color::RGBColorSpace::sRGB, 10 / 255.0, 132 / 255.0, 1, 1);
}

Color progressTrackColor() {
    return fillStyleColor(HierarchicalShapeStyle::primary);
}

Paint withOpacity(const Paint& paint, double opacity) {
    if (opacity == 1)
        return paint;
    if (const auto* c = std::get_if<Color>(&paint))
        return c->opacity(opacity);
    LinearGradient g = std::get<LinearGradient>(paint);
    for (Color& c : g.gradient.colors)
        c = c.opacity(opacity);
    return g;
}

Foreground applyForegroundStyle(const Foreground& current, const ShapeStyle& style) {
    struct Visitor {
        const Foreground& current;
        Foreground operator()(const Color& c) const { return {c, HierarchicalShapeStyle::primary}; }
        Foreground operator()(HierarchicalShapeStyle level) const { return {current.base, level}; }
        Foreground operator()(const FillShapeStyle& f) const {
            return {fillStyleColor(f.level), HierarchicalShapeStyle::primary};
        }
        Foreground operator()(const LinearGradient& g) const { return {g, HierarchicalShapeStyle::primary}; }
    };
    return std::visit(Visitor{current}, style);
}

Paint resolve(const Foreground& foreground) {
    return withOpacity(foreground.base, hierarchicalOpacity(foreground.level));
}

Paint resolve(const ShapeStyle& style, const Foreground& foreground) {
    return resolve(applyForegroundStyle(foreground, style));
}

double symbolSide(double fontSize) {
    // The icon font draws each glyph inside its em square with a margin of a twelfth
    // on every side: at 1.2 times the text's size the visible glyph is as large as
    // the text's size.
    return std::ceil(fontSize * 1.2);
}

} // namespace platform::layout
