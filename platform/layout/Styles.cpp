#include "platform/layout/Styles.hpp"

#include <cmath>

namespace platform::layout {

double textStyleSize(Font::TextStyle style) {
    switch (style) {
    case Font::TextStyle::body:
    case Font::TextStyle::headline:
        return 17;
    case Font::TextStyle::subheadline:
        return 15;
    case Font::TextStyle::footnote:
        return 13;
    case Font::TextStyle::caption:
        return 12;
    case Font::TextStyle::caption2:
        return 11;
    case Font::TextStyle::title3:
        return 20;
    }
    return 17;
}

Font::Weight textStyleWeight(Font::TextStyle style) {
    return style == Font::TextStyle::headline ? Font::Weight::semibold : Font::Weight::regular;
}

ResolvedFont resolveFont(const Font& font, bool monospacedDigit) {
    ResolvedFont r;
    if (auto style = font.textStyle()) {
        r.size = textStyleSize(*style);
        r.weight = font.explicitWeight().value_or(textStyleWeight(*style));
    } else {
        r.size = font.systemSize();
        r.weight = font.explicitWeight().value_or(Font::Weight::regular);
    }
    r.design = font.design();
    r.monospacedDigit = font.hasMonospacedDigits() || monospacedDigit;
    return r;
}

Color defaultForeground() {
    return Color::white();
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
