#pragma once
// Drawing laid-out canvases as pixels (PNG) or vectors (SVG). The text engine and
// the 2D library stay inside this folder: nothing here names them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.hpp"
#include "platform/layout/Accessibility.hpp"
#include "platform/layout/Canvas.hpp"

namespace platform::render {

// A failure of the renderer: what kind it is, and a message naming what failed.
struct RenderError {
    enum class Kind {
        fonts,       // the pinned fonts are missing or do not load
        scale,       // a pixel scale other than 1, 2 or 3
        drawing,     // the 2D library failed to make or draw an image
        pngEncoding, // an image could not be written as PNG
        pngDecoding, // bytes that are not a PNG this reader can read
    };
    Kind kind = Kind::drawing;
    std::string message;
};

// Loads the project's own font set once: the renderer sees these files and no
// other, so a render is the same on every machine with the same packages. Fails
// naming the missing file and the Debian package that brings it.
Status<RenderError> loadFonts();

// What decides a picture's pixels besides the view and its environment, by name and
// version: the drawing and text libraries ("cairo", "1.18.0") in a fixed order, and
// each pinned font file by its file name and a fingerprint of the font's own tables
// ("sfnt:0123456789abcdef"; "unreadable" for a file that cannot be read).
struct PixelSource {
    std::string name;
    std::string version;
};
std::vector<PixelSource> pixelLibraries();
std::vector<PixelSource> pinnedFontFiles();
// The XXH3 of all the bytes of the pinned font file of that name ("xxh3:…"), as records
// named fonts before the fingerprint; none when no pinned file has the name.
std::optional<std::string> pinnedFontFileHash(std::string_view fileName);

// The font families the renderer can see, sorted; empty when the fonts did not load.
std::vector<std::string> fontFamilies();

// The measurer that agrees with what is drawn; none when the fonts did not load.
// Each thread has its own (with its own fonts and cache): use it on the thread
// that asked for it. Every function here may be called from several threads at once.
layout::TextMeasurer* textMeasurer();

// Lays a presentation out on its canvas with that measurer, as `environment` shows it.
Result<layout::CanvasLayout, RenderError> layoutCanvas(const layout::CanvasContent& content,
                                                       const RenderEnvironment& environment);

// How a system symbol is drawn: a glyph of the icon font, either as it is or cut
// out of a filled circle (the ".circle.fill" variants the font only has as an
// outline). None for a name there is no artwork for (drawn as a visible placeholder).
struct SymbolArtwork {
    char32_t codePoint = 0;
    bool cutOutOfFilledCircle = false;
};
std::optional<SymbolArtwork> symbolArtwork(std::string_view systemName);

// Premultiplied 8-bit ARGB pixels, one 32-bit word per pixel in native byte order.
class Raster {
  public:
    Raster(Raster&&) noexcept;
    Raster& operator=(Raster&&) noexcept;
    ~Raster();
    int width() const;
    int height() const;
    int stride() const; // bytes per row
    const unsigned char* data() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

  private:
    friend Raster makeRaster(std::unique_ptr<Impl>);
    explicit Raster(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// `scale` pixels per point.
Result<Raster, RenderError> drawRaster(const layout::CanvasLayout& layout, int scale);
Result<std::string, RenderError> drawSvg(const layout::CanvasLayout& layout);

// PNG with our own writer (unfiltered rows at zlib's fastest level): the encoder the tools use.
Result<std::string, RenderError> encodePng(const Raster& raster);

// Reads a PNG back into straight (not premultiplied) RGBA rows, for comparisons.
struct RgbaImage {
    int width = 0, height = 0;
    std::string pixels; // width * height * 4 bytes
};
Result<RgbaImage, RenderError> decodePng(std::string_view png);
RgbaImage toRgba(const Raster& raster);
Result<std::string, RenderError> encodeRgbaPng(const RgbaImage& image);

// The XXH3 of a picture's size and straight RGBA pixels: a raster and the PNG that
// encodePng makes of it, decoded, hash the same, so pictures can be compared by hash
// without encoding one or decoding the other.
uint64_t pixelHash(const Raster& raster);
uint64_t pixelHash(const RgbaImage& image);

// ---- Accessibility ----------------------------------------------------------------

// The elements a screen reader visits on the canvas (layout/Accessibility.hpp), images
// labelled for the symbols there is artwork for.
std::vector<layout::AccessibilityElement> accessibilityElements(const layout::CanvasLayout& layout);

// An opaque sRGB colour, 0...255 a channel.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// WCAG 2.x: relative luminance of the linearised channels, and (L1 + 0.05) / (L2 + 0.05)
// with the lighter one above.
double relativeLuminance(Rgb colour);
double contrastRatio(Rgb a, Rgb b);
// The least ratio a text needs: 3 for large text (18 points, or 14 points bold), else 4.5.
double requiredContrast(double pointSize, Font::Weight weight);

// For every text an element shows: its colour (opacity composited as drawn) against
// the mean of the pixels drawn behind its glyphs, found by drawing the canvas with and
// without its texts. A finding for each text below what it needs (lowContrast).
Result<std::vector<layout::Finding>, RenderError>
auditContrast(const layout::CanvasLayout& layout, const std::vector<layout::AccessibilityElement>& elements);
// The same, reading the texts' pixels from `drawn`, the canvas as drawRaster drew it at `scale`.
Result<std::vector<layout::Finding>, RenderError>
auditContrast(const layout::CanvasLayout& layout, const std::vector<layout::AccessibilityElement>& elements,
              const Raster& drawn, int scale);

// The picture at `scale` with each element's frame outlined in a colour of its own and
// numbered, beside a legend of the elements in reading order: number, traits, label.
Result<Raster, RenderError> drawAccessibilityRaster(const layout::CanvasLayout& layout,
                                                    const std::vector<layout::AccessibilityElement>& elements,
                                                    int scale);

} // namespace platform::render
