// What the accessibility audits read off the pixels, and the accessibility picture.
#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdio>

#include "platform/render/Render.hpp"
#include "platform/render/detail/Raster.hpp"
#include "platform/render/detail/Text.hpp"
#include "platform/ui/Dump.hpp"

namespace platform::render {

using layout::AccessibilityElement;
using layout::CanvasLayout;
using layout::LayoutItem;
using layout::Rect;

namespace {

// ---- Contrast -------------------------------------------------------------------------

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::string hex(Rgb c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.red & 0xff, c.green & 0xff, c.blue & 0xff);
    return buffer;
}

int channel(double unit) {
    return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

// `colour` at its opacity over `behind`, as the picture blends them.
Rgb over(const Color& colour, Rgb behind) {
    const double a = std::clamp(colour.alpha(), 0.0, 1.0);
    return {channel(colour.red * a + behind.red / 255.0 * (1 - a)),
            channel(colour.green * a + behind.green / 255.0 * (1 - a)),
            channel(colour.blue * a + behind.blue / 255.0 * (1 - a))};
}

// The canvas as drawn without any text.
void stripTexts(LayoutItem& item) {
    if (std::holds_alternative<layout::TextDrawing>(item.drawing))
        item.drawing = std::monostate{};
    for (LayoutItem& child : item.children)
        stripTexts(child);
}

void collectTextItems(const LayoutItem& item, std::vector<const LayoutItem*>& out) {
    if (std::holds_alternative<layout::TextDrawing>(item.drawing))
        out.push_back(&item);
    for (const LayoutItem& child : item.children)
        collectTextItems(child, out);
}

// A picture's pixels, read in place.
struct Pixels {
    const unsigned char* data;
    ptrdiff_t stride;

    explicit Pixels(const Raster& r) : data(r.data()), stride(r.stride()) {}

    // One pixel, straight colour over black (what shows through a transparent corner is
    // the system's, and dark).
    Rgb at(int x, int y) const {
        uint32_t p = 0;
        std::copy_n(data + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4, 4,
                    reinterpret_cast<unsigned char*>(&p));
        // Premultiplied: over black, the stored channels are the colour as seen.
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
};

// The pixels of a picture `with` a text's frame covers, [x0, x1) × [y0, y1).
struct PixelBox {
    int x0, y0, x1, y1;

    PixelBox(const Raster& with, const Rect& frame, int scale)
        : x0(std::clamp(static_cast<int>(std::floor(frame.x * scale)), 0, with.width())),
          y0(std::clamp(static_cast<int>(std::floor(frame.y * scale)), 0, with.height())),
          x1(std::clamp(static_cast<int>(std::ceil((frame.x + frame.width) * scale)), 0, with.width())),
          y1(std::clamp(static_cast<int>(std::ceil((frame.y + frame.height) * scale)), 0, with.height())) {}
};

// The mean colour behind the glyphs of a text in `box`: the pixels where the picture
// with texts differs from the one without, read from the one without.
std::optional<Rgb> behindGlyphs(const Raster& with, const Raster& without, const PixelBox& box) {
    const Pixels drawn(with), bare(without);
    double sum[3] = {0, 0, 0};
    size_t count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const Rgb a = drawn.at(x, y), b = bare.at(x, y);
            // Faint antialiasing at a glyph's edge says little about it.
            if (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) < 24)
                continue;
            sum[0] += b.red;
            sum[1] += b.green;
            sum[2] += b.blue;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    const double n = static_cast<double>(count);
    return Rgb{int(std::lround(sum[0] / n)), int(std::lround(sum[1] / n)), int(std::lround(sum[2] / n))};
}

// ---- The picture ----------------------------------------------------------------------

// Colours far apart from each other and from the greys of the canvases.
constexpr std::array<Rgb, 10> outlineColours{{
    {230, 25, 75},
    {60, 180, 75},
    {0, 130, 200},
    {245, 130, 48},
    {145, 30, 180},
    {70, 240, 240},
    {240, 50, 230},
    {210, 245, 60},
    {0, 128, 128},
    {170, 110, 40},
}};

// The canvas sits `margin` in from the picture's edges, so that a badge at its edge shows.
constexpr double margin = 8, legendGap = 16, legendWidth = 320, legendRow = 20, legendFontSize = 11,
                 badgeSide = 14, frameBadgeSide = 11;

void setColour(cairo_t* cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

// `text` in the legend's font, its top left corner at (x, y), cut short with "…" past `width`.
void legendText(cairo_t* cr, PangoContext* context, const std::string& text, double size, bool bold, double x,
                double y, double width, const std::string& locale) {
    const layout::ResolvedFont font{size, bold ? Font::Weight::bold : Font::Weight::regular};
    PangoLayout* l = detail::newTextLayout(context, text, font, 1, width, locale);
    detail::showText(cr, l, font, x, y);
    g_object_unref(l);
}

// A number in a square of the element's colour, `side` points across.
void badge(cairo_t* cr, PangoContext* context, size_t number, Rgb colour, double x, double y, double side) {
    setColour(cr, colour);
    cairo_rectangle(cr, x, y, side, side);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const double size = side * 0.65;
    legendText(cr, context, std::to_string(number), size, true, x + side * 0.15, y + (side - size * 1.2) / 2,
               side * 3, "en");
}

std::string legendLine(const AccessibilityElement& e) {
    std::string traits;
    for (AccessibilityElement::Trait t : e.traits)
        traits += (traits.empty() ? "" : ",") + std::string(layout::traitName(t));
    std::string line = (traits.empty() ? std::string("(none)") : traits) + "  " +
                       (e.label.empty() ? std::string("(no label)") : quoted(e.label));
    if (!e.value.empty())
        line += "  " + quoted(e.value);
    return line;
}

// Each element's frame outlined and numbered on the canvas (drawn `margin` in), and the
// legend beside it.
void drawOutlinesAndLegend(cairo_t* cr, PangoContext* context, const CanvasLayout& layout,
                           const std::vector<AccessibilityElement>& elements) {
    const std::string locale = layout.environment.locale.identifier();
    const bool rightToLeft = layout.layoutDirection == layout::LayoutDirection::rightToLeft;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Rgb colour = outlineColours[i % outlineColours.size()];
        const Rect& f = elements[i].frame;
        if (std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.width) && std::isfinite(f.height)) {
            setColour(cr, colour);
            cairo_set_line_width(cr, 1.5);
            cairo_rectangle(cr, margin + f.x + 0.75, margin + f.y + 0.75, std::max(0.0, f.width - 1.5),
                            std::max(0.0, f.height - 1.5));
            cairo_stroke(cr);
            // On the frame's top leading corner, half outside it, within the picture.
            const double corner = rightToLeft ? f.x + f.width : f.x;
            badge(cr, context, i + 1, colour,
                  std::clamp(margin + corner - frameBadgeSide / 2, 0.0,
                             margin * 2 + layout.size.width - frameBadgeSide),
                  std::clamp(margin + f.y - frameBadgeSide / 2, 0.0,
                             margin * 2 + layout.size.height - frameBadgeSide),
                  frameBadgeSide);
        }
        const double x = margin + layout.size.width + legendGap;
        const double y = margin + legendRow * static_cast<double>(i);
        badge(cr, context, i + 1, colour, x, y, badgeSide);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        legendText(cr, context, legendLine(elements[i]), legendFontSize, false, x + badgeSide + 6, y,
                   legendWidth - badgeSide - 6 - legendGap, locale);
    }
    if (elements.empty()) {
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        legendText(cr, context, "no elements", legendFontSize, false, margin + layout.size.width + legendGap,
                   margin, legendWidth - legendGap, locale);
    }
}

} // namespace

std::vector<AccessibilityElement> accessibilityElements(const CanvasLayout& layout) {
    return layout::accessibilityElements(
        layout, [](std::string_view name) { return symbolArtwork(name).has_value(); });
}

double relativeLuminance(Rgb c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double requiredContrast(double pointSize, Font::Weight weight) {
    const bool large = pointSize >= 18 || (pointSize >= 14 && weight == Font::Weight::bold);
    return large ? 3.0 : 4.5;
}

Result<std::vector<layout::Finding>, RenderError>
auditContrast(const CanvasLayout& layout, const std::vector<AccessibilityElement>& elements) {
    // Two pixels a point tell a glyph's pixels from its background's well enough.
    constexpr int scale = 2;
    auto drawn = drawRaster(layout, scale);
    if (!drawn)
        return Failure{drawn.error()};
    return auditContrast(layout, elements, *drawn, scale);
}

Result<std::vector<layout::Finding>, RenderError>
auditContrast(const CanvasLayout& layout, const std::vector<AccessibilityElement>& elements,
              const Raster& with, int scale) {
    std::vector<layout::Finding> out;
    std::vector<std::pair<size_t, const LayoutItem*>> texts;
    for (size_t i = 0; i < elements.size(); ++i) {
        std::vector<const LayoutItem*> items;
        if (elements[i].item)
            collectTextItems(*elements[i].item, items);
        for (const LayoutItem* item : items)
            texts.emplace_back(i, item);
    }
    if (texts.empty())
        return out;
    CanvasLayout bare = layout;
    for (CanvasLayout::Root& root : bare.roots)
        stripTexts(root.item);
    std::vector<PixelBox> boxes;
    boxes.reserve(texts.size());
    for (const auto& text : texts)
        boxes.emplace_back(with, text.second->frame, scale);
    // Only the pixels in the texts' frames are read: the picture without texts is drawn
    // there alone. The frames are whole pixels, so what is drawn inside them is what a
    // whole drawing would hold.
    auto without = detail::drawOnRaster(layout.size.width, layout.size.height, scale, [&](cairo_t* cr) {
        cairo_matrix_t points;
        cairo_get_matrix(cr, &points);
        cairo_identity_matrix(cr);
        for (const PixelBox& b : boxes)
            cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
        cairo_clip(cr);
        cairo_set_matrix(cr, &points);
        return detail::drawCanvasOn(cr, bare);
    });
    if (!without)
        return Failure{without.error()};
    for (size_t t = 0; t < texts.size(); ++t) {
        const auto& [index, item] = texts[t];
        const auto& text = std::get<layout::TextDrawing>(item->drawing);
        const std::optional<Rgb> background = behindGlyphs(with, *without, boxes[t]);
        if (!background)
            continue; // nothing of it is drawn
        // A gradient is as legible as its weakest stop.
        std::vector<Color> colours;
        if (const auto* c = std::get_if<Color>(&text.paint))
            colours.push_back(*c);
        else
            colours = std::get<LinearGradient>(text.paint).gradient.colors;
        const double needed = requiredContrast(text.font.size, text.font.weight);
        std::optional<std::pair<double, Rgb>> weakest;
        for (const Color& c : colours) {
            const Rgb shown = over(c, *background);
            const double ratio = contrastRatio(shown, *background);
            if (!weakest || ratio < weakest->first)
                weakest = std::pair{ratio, shown};
        }
        if (!weakest || weakest->first >= needed)
            continue;
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f:1, needs %g:1", weakest->first, needed);
        std::string name = layout::describeElementForFinding(elements, index);
        if (item != elements[index].item)
            name += " (" + layout::describeForFinding(*item) + ")";
        out.push_back({layout::Finding::Kind::lowContrast,
                       name + ": " + ratio + " (" + hex(weakest->second) + " on " + hex(*background) + ")",
                       item->frame});
    }
    return out;
}

Result<Raster, RenderError> drawAccessibilityRaster(const CanvasLayout& layout,
                                                    const std::vector<AccessibilityElement>& elements,
                                                    int scale) {
    const double width = margin + layout.size.width + legendGap + legendWidth;
    const double height =
        std::max(margin * 2 + layout.size.height,
                 margin * 2 + legendRow * static_cast<double>(std::max<size_t>(1, elements.size())));
    return detail::drawOnRaster(width, height, scale, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The canvas clips what is drawn on it to its shape: the outlines and the legend are not.
        cairo_save(cr);
        cairo_translate(cr, margin, margin);
        const cairo_status_t status = detail::drawCanvasOn(cr, layout);
        cairo_restore(cr);
        PangoContext* context = detail::newDrawingContext(cr);
        if (!context)
            return status;
        drawOutlinesAndLegend(cr, context, layout, elements);
        g_object_unref(context);
        return status;
    });
}

} // namespace platform::render
