#pragma once
// Inside the renderer only: the text engine's side of measuring and drawing, so
// that both build a text's layout the same way.
#include <optional>
#include <string>
#include <string_view>

#include <pango/pangocairo.h>

#include "platform/layout/Styles.hpp"

namespace platform::render::detail {

// The calling thread's context every text is laid out in: the pinned fonts at 72 dots per inch
// (one unit is one point), no hinting and unrounded glyph positions, so that a
// text has the same size at every scale. Null when the fonts did not load.
PangoContext* sharedContext();

// A text's layout in that context, shown in `locale` (its Han forms and language).
// `width` may be infinity (no wrapping). A text past its line limit is cut after its last
// whole character that leaves room for "…" (see clusterBoundaries), and says so in
// `truncated`; one past the tallest canvas is left to the text engine to cut.
PangoLayout* newTextLayout(PangoContext* context, std::string_view text, const layout::ResolvedFont& font,
                           std::optional<int> lineLimit, double width, const std::string& locale,
                           bool* truncated = nullptr);

// Draws a text's layout with its top left corner at (x, y): each line at the line
// box of `font` (layout::lineMetrics), whatever the faces that drew its glyphs.
void showText(cairo_t* cr, PangoLayout* l, const layout::ResolvedFont& font, double x, double y);
// The ink of that text, placed as showText draws it, in points.
layout::Rect textInk(PangoLayout* l, const layout::ResolvedFont& font, double x, double y);

// Lines of a text drawn on a canvas start at its leading edge: the right one
// right to left. The order of the characters within a line follows the text's
// own direction (its first letter's), as before; `context` must be the one `l`
// was made in, and is changed.
void setLineDirection(PangoContext* context, PangoLayout* l, bool rightToLeft);

// A single symbol glyph in the icon font, `side` points tall.
PangoLayout* newSymbolLayout(PangoContext* context, char32_t codePoint, double side);

// A fresh context for drawing on `cr`, with the same settings as sharedContext():
// for texts, or for symbols (the icon font, which texts never see).
PangoContext* newDrawingContext(cairo_t* cr, bool symbols = false);

} // namespace platform::render::detail
