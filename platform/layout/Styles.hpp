#pragma once
// The platform's default looks, resolved into plain values the renderer paints:
// text style sizes and weights, the shades of the hierarchical and fill styles,
// the default tint and the size of a system symbol.
#include <variant>

#include "platform/ui/Appearance.hpp"
#include "platform/ui/Style.hpp"

namespace platform::layout {

// A font with every default filled in; sizes in points.
struct ResolvedFont {
    double size = 17;
    Font::Weight weight = Font::Weight::regular;
    Font::Design design = Font::Design::standard;
    bool monospacedDigit = false;
    friend bool operator==(const ResolvedFont&, const ResolvedFont&) = default;
};

// What the system renders a view with: light or dark and the person's text size.
struct SystemAppearance {
    ColorScheme colorScheme = ColorScheme::dark;
    DynamicTypeSize textSize = DynamicTypeSize::large;
    friend bool operator==(const SystemAppearance&, const SystemAppearance&) = default;
};

// Text styles at the platform's published size for each text size; at the default
// (large): body 17, headline 17 semibold, subheadline 15, footnote 13, caption 12,
// caption2 11, title3 20.
double textStyleSize(Font::TextStyle style, DynamicTypeSize size = DynamicTypeSize::large);
Font::Weight textStyleWeight(Font::TextStyle style);

// The vertical room a line of text takes, in points: the system font's ascent above
// the baseline, descent below it and leading after it. A line box comes from the
// text's own font at its size, whichever face draws the glyphs: a script whose
// glyphs reach higher or lower overshoots it, as it does on the device.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double height() const { return ascent + descent + leading; }
};
LineMetrics lineMetrics(const ResolvedFont& font);
// `monospacedDigit` adds equal-width digits set on the text rather than the font. A
// font of a fixed size (Font.system(size:)) keeps it at every text size.
ResolvedFont resolveFont(const Font& font, bool monospacedDigit = false,
                         DynamicTypeSize size = DynamicTypeSize::large);

// A style ready to paint: a colour or a gradient, every opacity multiplied in.
using Paint = std::variant<Color, LinearGradient>;

// The colour texts and symbols take where no foreground style is set: white on
// dark, black on light. The hierarchical levels are fractions of it.
Color defaultForeground(ColorScheme scheme = ColorScheme::dark);
// The system's default background of an activity on the Lock Screen and of a
// home-screen widget (the Dynamic Island is black in both schemes).
Color activityBackground(ColorScheme scheme);
Color widgetBackground(ColorScheme scheme);
// Fixed fractions of the foreground's opacity: primary 1, secondary 0.6,
// tertiary 0.3, quaternary 0.18.
double hierarchicalOpacity(HierarchicalShapeStyle level);
// The platform's fill style (`.fill`, `.fill.tertiary`, ...): a grey at a level's opacity.
Color fillStyleColor(HierarchicalShapeStyle level);
// Where no tint is set: the platform's accent blue.
Color defaultTint();
// The unfilled part of a progress bar's track.
Color progressTrackColor();

Paint withOpacity(const Paint& paint, double opacity);

// The foreground as the environment carries it: a base paint and a hierarchical
// level, so that `.secondary` under `.foregroundStyle(red)` is a fainter red.
struct Foreground {
    Paint base = defaultForeground();
    HierarchicalShapeStyle level = HierarchicalShapeStyle::primary;
    friend bool operator==(const Foreground&, const Foreground&) = default;
};
// foregroundStyle(style) applied to `current`.
Foreground applyForegroundStyle(const Foreground& current, const ShapeStyle& style);
Paint resolve(const Foreground& foreground);
// A style used to paint a shape (fill, background) under that foreground.
Paint resolve(const ShapeStyle& style, const Foreground& foreground);

// Side of the square a system symbol takes in a font of `fontSize` points.
double symbolSide(double fontSize);

} // namespace platform::layout
