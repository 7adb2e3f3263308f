// Lays out a line with pango and never releases the layout: a leak of our own, made
// through GLib's object system. LeakSanitizer must report it with tools/lsan.supp in
// force and G_SLICE=always-malloc (without it the object sits in one of the slice
// allocator's slabs, which stay reachable, and nothing is reported).
#include <pango/pangocairo.h>

namespace {

// Not inlined, so that the report's stack names the function with the fault.
[[gnu::noinline]] int widthOfLayoutNeverReleased(cairo_t* cr) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, "Leaked line", -1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    return width;
}

} // namespace

int main() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
    cairo_t* cr = cairo_create(surface);
    int width = widthOfLayoutNeverReleased(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return width > 0 ? 0 : 1;
}
