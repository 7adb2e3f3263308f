// Painting a laid-out canvas with cairo: backdrop, clip, then every item back to front.
#include <algorithm>
#include <cairo-svg.h>
#include <cairo.h>
#include <cmath>
#include <functional>
#include <tuple>

#include "platform/render/Render.hpp"
#include "platform/render/detail/Raster.hpp"
#include "platform/render/detail/Text.hpp"

namespace platform::render {

using layout::CanvasLayout;
using layout::LayoutItem;
using layout::Paint;
using layout::Rect;

Raster::Raster(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Raster::Raster(Raster&&) noexcept = default;
Raster& Raster::operator=(Raster&&) noexcept = default;
Raster::~Raster() = default;
int Raster::width() const {
    return cairo_image_surface_get_width(impl_->surface);
}
int Raster::height() const {
    return cairo_image_surface_get_height(impl_->surface);
}
int Raster::stride() const {
    return cairo_image_surface_get_stride(impl_->surface);
}
const unsigned char* Raster::data() const {
    return cairo_image_surface_get_data(impl_->surface);
}

Raster makeRaster(std::unique_ptr<Raster::Impl> impl) {
    return Raster(std::move(impl));
}

namespace {

// ---- Shapes -------------------------------------------------------------------------------

// A continuous corner eases into its curve over 1.528 times its radius, where a
// circular one starts the arc at the radius: one corner's three cubic segments,
// as distances from the corner along the edge coming in and the edge going out.
constexpr double continuousExtent = 1.52866483;
constexpr double continuousCorner[9][2] = {
    {1.08849296, 0},          {0.86840694, 0},          {0.63149399, 0.07491100},
    {0.37282383, 0.16905956}, {0.16905956, 0.37282383}, {0.07491100, 0.63149399},
    {0, 0.86840694},          {0, 1.08849296},          {0, 1.52866483},
};

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

void shapePath(cairo_t* cr, const Rect& r, const RoundedRectangleShape& shape) {
    if (!finite(r) || r.width <= 0 || r.height <= 0)
        return;
    // Half the short side, and never more than any canvas could show: the 2D library
    // splits an arc into segments by its radius, so a huge one would take forever.
    const double limit = std::min({r.width, r.height, 20000.0}) / 2;
    const double radius = std::isnan(shape.cornerRadius) ? 0 : std::clamp(shape.cornerRadius, 0.0, limit);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    if (shape.style == RoundedCornerStyle::continuous && radius * continuousExtent <= limit) {
        struct Corner {
            double cx, cy, inX, inY, outX, outY;
        };
        const Corner corners[4] = {
            {r.x + r.width, r.y, 1, 0, 0, 1},
            {r.x + r.width, r.y + r.height, 0, 1, -1, 0},
            {r.x, r.y + r.height, -1, 0, 0, -1},
            {r.x, r.y, 0, -1, 1, 0},
        };
        auto point = [&](const Corner& c, double a, double b, double& x, double& y) {
            x = c.cx - a * radius * c.inX + b * radius * c.outX;
            y = c.cy - a * radius * c.inY + b * radius * c.outY;
        };
        double x, y;
        point(corners[3], 0, continuousExtent, x, y);
        cairo_move_to(cr, x, y);
        for (const Corner& c : corners) {
            point(c, continuousExtent, 0, x, y);
            cairo_line_to(cr, x, y);
            for (int s = 0; s < 3; ++s) {
                double p[3][2];
                for (int k = 0; k < 3; ++k)
                    point(c, continuousCorner[s * 3 + k][0], continuousCorner[s * 3 + k][1], p[k][0],
                          p[k][1]);
                cairo_curve_to(cr, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
            }
        }
        cairo_close_path(cr);
        return;
    }
    // Circular corners, also where a continuous corner has no room to ease in.
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setPaint(cairo_t* cr, const Paint& paint, const Rect& r) {
    auto clamp01 = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    if (const auto* c = std::get_if<Color>(&paint)) {
        cairo_set_source_rgba(cr, clamp01(c->red), clamp01(c->green), clamp01(c->blue), clamp01(c->alpha()));
        return;
    }
    const auto& g = std::get<LinearGradient>(paint);
    cairo_pattern_t* pattern =
        cairo_pattern_create_linear(r.x + g.startPoint.x * r.width, r.y + g.startPoint.y * r.height,
                                    r.x + g.endPoint.x * r.width, r.y + g.endPoint.y * r.height);
    const size_t n = g.gradient.colors.size();
    for (size_t i = 0; i < n; ++i) {
        const Color& c = g.gradient.colors[i];
        const double offset = n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
        cairo_pattern_add_color_stop_rgba(pattern, offset, clamp01(c.red), clamp01(c.green), clamp01(c.blue),
                                          clamp01(c.alpha()));
    }
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// cairo's fixed-point coordinates wrap a few million units out, drawing a shape that
// reaches that far somewhere else entirely: cut it off well outside any canvas first.
// A shape that reaches to infinity from a finite edge is drawn as far as the canvas goes.
Rect withinReach(const Rect& r) {
    constexpr double reach = 100'000;
    const double left = std::clamp(r.x, -reach, reach), top = std::clamp(r.y, -reach, reach);
    const double right = std::clamp(r.x + r.width, -reach, reach);
    const double bottom = std::clamp(r.y + r.height, -reach, reach);
    return {left, top, right - left, bottom - top};
}

void fillShape(cairo_t* cr, const Rect& frame, const RoundedRectangleShape& shape, const Paint& paint) {
    if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || std::isnan(frame.width) ||
        std::isnan(frame.height))
        return;
    const Rect r = withinReach(frame);
    if (r.width <= 0 || r.height <= 0)
        return;
    cairo_new_path(cr);
    shapePath(cr, r, shape);
    setPaint(cr, paint, r);
    cairo_fill(cr);
}

// The canvas's clip, applied only where it cuts. Cutting through a curved clip costs the
// 2D library a coverage mask for every drawing (a fifth of a Lock Screen's drawing
// time), yet a clip whose frame covers the whole picture cuts nothing outside its
// four corners: a drawing that keeps clear of them comes out the same without it. So
// pictures are drawn through two contexts on the one canvas, one clipped and one not.
class CanvasClip {
  public:
    CanvasClip(cairo_t* cr, const layout::CanvasShape& clip) : plain_(cr), clip_(clip) {
        const Rect& f = clip.frame;
        double x0 = f.x, y0 = f.y, x1 = f.x + f.width, y1 = f.y + f.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        cairo_surface_t* target = cairo_get_target(cr);
        const double radius =
            std::isnan(clip.shape.cornerRadius) ? 0 : std::max(0.0, clip.shape.cornerRadius);
        // A continuous corner's curve starts this far along each edge; a circular one at the radius.
        corner_ = radius * std::max(1.0, continuousExtent);
        // Only on pixels (an SVG keeps its one clip, as it always had), and only where the
        // corners are a small part of the picture: on an island's capsule nearly every
        // drawing reaches one, and a second context would only cost.
        const bool selective = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE && finite(f) &&
                               x0 <= 0 && y0 <= 0 && x1 >= cairo_image_surface_get_width(target) &&
                               y1 >= cairo_image_surface_get_height(target) &&
                               16 * corner_ * corner_ < f.width * f.height;
        if (selective) {
            clipped_ = cairo_create(target);
            cairo_matrix_t matrix;
            cairo_get_matrix(cr, &matrix);
            cairo_set_matrix(clipped_, &matrix);
        }
        cairo_t* c = clipped();
        cairo_new_path(c);
        shapePath(c, f, clip.shape);
        cairo_clip(c);
    }
    ~CanvasClip() {
        if (clipped_)
            cairo_destroy(clipped_);
    }
    CanvasClip(const CanvasClip&) = delete;
    CanvasClip& operator=(const CanvasClip&) = delete;

    // The context to draw with, for a drawing whose ink lies within `extents` (points).
    cairo_t* before(const Rect& extents) const { return reachesACorner(extents) ? clipped() : plain_; }
    // The clipped context's failure, if it had one.
    cairo_status_t status() const { return clipped_ ? cairo_status(clipped_) : CAIRO_STATUS_SUCCESS; }

  private:
    cairo_t* clipped() const { return clipped_ ? clipped_ : plain_; }
    bool reachesACorner(const Rect& extents) const {
        if (!clipped_ || !finite(extents))
            return true;
        // Antialiasing reaches a pixel past the ink; two points leave room to spare.
        constexpr double margin = 2;
        const double left = extents.x - margin, top = extents.y - margin;
        const double right = extents.x + extents.width + margin, bottom = extents.y + extents.height + margin;
        const Rect& f = clip_.frame;
        if (left < f.x || top < f.y || right > f.x + f.width || bottom > f.y + f.height)
            return true;
        const bool nearLeft = left<f.x + corner_, nearRight = right> f.x + f.width - corner_;
        const bool nearTop = top<f.y + corner_, nearBottom = bottom> f.y + f.height - corner_;
        return (nearLeft || nearRight) && (nearTop || nearBottom);
    }

    cairo_t* plain_;
    cairo_t* clipped_ = nullptr;
    const layout::CanvasShape& clip_;
    double corner_ = 0;
};

// The ink of a laid-out text placed at (x, y), in points.
Rect inkOf(PangoLayout* l, double x, double y) {
    PangoRectangle ink;
    pango_layout_get_extents(l, &ink, nullptr);
    return {x + static_cast<double>(ink.x) / PANGO_SCALE, y + static_cast<double>(ink.y) / PANGO_SCALE,
            static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE};
}

// ---- Elements ----------------------------------------------------------------------------

struct Painter {
    cairo_t* cr;
    PangoContext* context;
    PangoContext* symbolContext;
    bool rightToLeft;
    std::string locale;
    const CanvasClip& clip;

    void fill(const Rect& frame, const RoundedRectangleShape& shape, const Paint& paint) {
        cr = clip.before(withinReach(frame));
        fillShape(cr, frame, shape, paint);
    }

    void text(const LayoutItem& item, const layout::TextDrawing& t) {
        PangoLayout* l =
            detail::newTextLayout(context, t.text, t.font, t.lineLimit, item.frame.width, locale);
        // A text of several lines takes its own direction from the context: the texts after
        // it are drawn in the direction they were measured in, not in this one's.
        const PangoDirection measured = pango_context_get_base_dir(context);
        detail::setLineDirection(context, l, rightToLeft);
        cr = clip.before(detail::textInk(l, t.font, item.frame.x, item.frame.y));
        setPaint(cr, t.paint, item.frame);
        detail::showText(cr, l, t.font, item.frame.x, item.frame.y);
        g_object_unref(l);
        if (pango_context_get_base_dir(context) != measured)
            pango_context_set_base_dir(context, measured);
    }

    // One glyph of the icon font, centred in `f`: in `paint` (for the item framed by
    // `frame`), or inside a group, with no paint, in the group's source and clip.
    void glyph(char32_t codePoint, const Rect& f, const Paint* paint = nullptr, const Rect& frame = {}) {
        auto [l, x, y] = centredGlyph(codePoint, f);
        if (paint) {
            cr = clip.before(inkOf(l, x, y));
            setPaint(cr, *paint, frame);
        }
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }

    // The icon font's layout of one glyph, and where it goes to be centred in `f`.
    std::tuple<PangoLayout*, double, double> centredGlyph(char32_t codePoint, const Rect& f) const {
        PangoLayout* l = detail::newSymbolLayout(symbolContext, codePoint, f.height);
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        const double w = static_cast<double>(logical.width) / PANGO_SCALE;
        const double h = static_cast<double>(logical.height) / PANGO_SCALE;
        return {l, f.x + (f.width - w) / 2, f.y + (f.height - h) / 2};
    }

    void symbol(const LayoutItem& item, const layout::SymbolDrawing& s) {
        const Rect& f = item.frame;
        if (auto artwork = symbolArtwork(s.systemName)) {
            const double r = std::min(f.width, f.height) * 0.46;
            const Rect inner{f.x + f.width * 0.2, f.y + f.height * 0.2, f.width * 0.6, f.height * 0.6};
            if (artwork->cutOutOfFilledCircle &&
                cairo_surface_get_type(cairo_get_target(clip.before(f))) != CAIRO_SURFACE_TYPE_IMAGE) {
                // On a vector surface the circle and the glyph's outline are one path, filled
                // even-odd so the glyph is a hole: a group painted there would become a
                // picture of pixels in the file, and cairo's SVG surface keeps a block of
                // memory for every group painted on it until the process ends.
                cr = clip.before(f);
                auto [l, x, y] = centredGlyph(artwork->codePoint, inner);
                cairo_new_path(cr);
                cairo_arc(cr, f.x + f.width / 2, f.y + f.height / 2, r, 0, 2 * M_PI);
                cairo_close_path(cr);
                cairo_move_to(cr, x, y);
                pango_cairo_layout_path(cr, l);
                g_object_unref(l);
                setPaint(cr, s.paint, f);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(cr);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                return;
            }
            if (artwork->cutOutOfFilledCircle) {
                // The circle in the symbol's paint, the glyph cut out of it so the
                // background shows through, as a filled symbol looks. The group is as
                // large as the clip: clipped to the symbol, it is not the whole canvas.
                cr = clip.before(f);
                cairo_save(cr);
                cairo_new_path(cr);
                cairo_rectangle(cr, f.x, f.y, f.width, f.height);
                cairo_clip(cr);
                cairo_push_group(cr);
                setPaint(cr, s.paint, f);
                cairo_new_path(cr);
                cairo_arc(cr, f.x + f.width / 2, f.y + f.height / 2, r, 0, 2 * M_PI);
                cairo_fill(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
                glyph(artwork->codePoint, inner);
                cairo_pop_group_to_source(cr);
                cairo_paint(cr);
                cairo_restore(cr);
                return;
            }
            glyph(artwork->codePoint, f, &s.paint, f);
            return;
        }
        // No artwork for this name: a crossed-out box, so the gap is never mistaken for nothing.
        cr = clip.before(f);
        setPaint(cr, s.paint, f);
        const double inset = f.width / 12, line = std::max(1.0, f.width / 12);
        const Rect box{f.x + inset, f.y + inset, f.width - 2 * inset, f.height - 2 * inset};
        cairo_new_path(cr);
        shapePath(cr, box, {f.width / 6, RoundedCornerStyle::continuous});
        cairo_move_to(cr, box.x + line, box.y + line);
        cairo_line_to(cr, box.x + box.width - line, box.y + box.height - line);
        cairo_move_to(cr, box.x + box.width - line, box.y + line);
        cairo_line_to(cr, box.x + line, box.y + box.height - line);
        cairo_set_line_width(cr, line);
        cairo_stroke(cr);
    }

    void progress(const LayoutItem& item, const layout::ProgressDrawing& p) {
        const Rect& f = item.frame;
        const RoundedRectangleShape capsule{f.height / 2, RoundedCornerStyle::circular};
        this->fill(f, capsule, p.track);
        const double filled = f.width * p.fraction;
        this->fill({p.fillsFromRight ? f.x + f.width - filled : f.x, f.y, filled, f.height}, capsule, p.tint);
    }

    void item(const LayoutItem& item) {
        // Outer backgrounds lie behind inner ones.
        for (auto m = item.modifiers.rbegin(); m != item.modifiers.rend(); ++m)
            if (const auto* s = std::get_if<layout::ShapeDrawing>(&m->drawing))
                fill(m->frame, s->shape, s->paint);
        // A shape reaching to infinity is drawn as far as the canvas goes (fillShape cuts it).
        if (const auto* s = std::get_if<layout::ShapeDrawing>(&item.drawing))
            fill(item.frame, s->shape, s->paint);
        // Any other view pushed out to infinity, or sized by a NaN, has nowhere to be drawn.
        if (finite(item.frame)) {
            if (const auto* t = std::get_if<layout::TextDrawing>(&item.drawing))
                text(item, *t);
            else if (const auto* s = std::get_if<layout::SymbolDrawing>(&item.drawing))
                symbol(item, *s);
            else if (const auto* p = std::get_if<layout::ProgressDrawing>(&item.drawing))
                progress(item, *p);
        }
        for (const LayoutItem& child : item.children)
            this->item(child);
    }
};

// Draws `layout` on `cr`'s target; the failure of a context of its own, if any.
cairo_status_t drawCanvas(cairo_t* cr, const CanvasLayout& layout) {
    for (const layout::CanvasShape& s : layout.backdrop)
        fillShape(cr, s.frame, s.shape, s.paint);
    CanvasClip clip(cr, layout.clip);
    PangoContext* context = detail::newDrawingContext(cr);
    PangoContext* symbolContext = detail::newDrawingContext(cr, true);
    // Drawing starts only once the fonts have loaded, so both contexts exist.
    if (!context || !symbolContext) {
        if (context)
            g_object_unref(context);
        if (symbolContext)
            g_object_unref(symbolContext);
        return CAIRO_STATUS_SUCCESS;
    }
    Painter painter{cr,
                    context,
                    symbolContext,
                    layout.layoutDirection == layout::LayoutDirection::rightToLeft,
                    layout.environment.locale.identifier(),
                    clip};
    for (const CanvasLayout::Root& root : layout.roots)
        painter.item(root.item);
    g_object_unref(symbolContext);
    g_object_unref(context);
    return clip.status();
}

int pixels(double points, int scale) {
    // Canvases are a few hundred points; anything else is a caller's mistake, not a reason to crash.
    const double p = std::isfinite(points) ? std::clamp(points, 0.0, 10'000.0) : 0;
    return std::max(1, static_cast<int>(std::ceil(p * scale - 1e-9)));
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

namespace detail {

cairo_status_t drawCanvasOn(cairo_t* cr, const CanvasLayout& layout) {
    return drawCanvas(cr, layout);
}

Result<Raster, RenderError> drawOnRaster(double width, double height, int scale,
                                         const std::function<cairo_status_t(cairo_t*)>& draw) {
    if (auto fonts = loadFonts(); !fonts)
        return Failure{fonts.error()};
    if (scale < 1 || scale > 3)
        return Failure{
            RenderError{RenderError::Kind::scale, "scale " + std::to_string(scale) + " is not 1, 2 or 3"}};
    auto impl = std::make_unique<Raster::Impl>();
    impl->surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(width, scale), pixels(height, scale));
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS)
        return Failure{RenderError{RenderError::Kind::drawing,
                                   std::string("cannot make an image: ") +
                                       cairo_status_to_string(cairo_surface_status(impl->surface))}};
    cairo_t* cr = cairo_create(impl->surface);
    cairo_scale(cr, scale, scale);
    cairo_status_t status = draw(cr);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(impl->surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return Failure{RenderError{RenderError::Kind::drawing,
                                   std::string("drawing failed: ") + cairo_status_to_string(status)}};
    return makeRaster(std::move(impl));
}

} // namespace detail

Result<Raster, RenderError> drawRaster(const CanvasLayout& layout, int scale) {
    return detail::drawOnRaster(layout.size.width, layout.size.height, scale,
                                [&](cairo_t* cr) { return drawCanvas(cr, layout); });
}

Result<std::string, RenderError> drawSvg(const CanvasLayout& layout) {
    if (auto fonts = loadFonts(); !fonts)
        return Failure{fonts.error()};
    std::string out;
    cairo_surface_t* surface =
        cairo_svg_surface_create_for_stream(appendToString, &out, layout.size.width, layout.size.height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    cairo_status_t status = drawCanvas(cr, layout);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return Failure{RenderError{RenderError::Kind::drawing,
                                   std::string("drawing the SVG failed: ") + cairo_status_to_string(status)}};
    return out;
}

} // namespace platform::render
