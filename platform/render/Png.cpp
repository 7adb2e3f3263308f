// PNG in and out. Ours goes through libpng at zlib's fastest level: cairo's own
// writer uses zlib's default level, which costs several times the time for files
// only somewhat smaller.
#include <cairo.h>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "platform/render/Render.hpp"
#include "platform/render/detail/Raster.hpp"

namespace platform::render {

namespace {

// Premultiplied native-endian ARGB words to straight RGBA bytes.
void unpremultiplyRow(const unsigned char* in, unsigned char* out, int width) {
    const auto* words = reinterpret_cast<const uint32_t*>(in);
    for (int x = 0; x < width; ++x, out += 4) {
        const uint32_t p = words[x];
        const uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (a == 0) {
            r = g = b = 0;
        } else if (a != 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        out[3] = static_cast<unsigned char>(a);
    }
}

// Called from libpng's C frames, which no C++ exception may cross: running out of
// memory is handed back as libpng's own error, which returns to writePng's setjmp.
void appendData(png_structp png, png_bytep data, png_size_t length) {
    bool appended = true;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::exception&) {
        appended = false;
    }
    if (!appended)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Writes rows from `row(y, buffer)` as 8-bit RGBA.
template <class RowFn> Result<std::string, RenderError> writePng(int width, int height, RowFn row) {
    std::string out;
    PngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png)
        return Failure{RenderError{"cannot start a PNG"}};
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        return Failure{RenderError{"cannot start a PNG"}};
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(w.png)))
        return Failure{RenderError{"encoding the PNG failed"}};
    png_set_write_fn(w.png, &out, appendData, flushNothing);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, 1);
    // One filter for every row: trying all five per row costs more than it saves here.
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(w.png, w.info);
    for (int y = 0; y < height; ++y) {
        row(y, buffer.data());
        png_write_row(w.png, buffer.data());
    }
    png_write_end(w.png, w.info);
    return out;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::exception&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Result<std::string, RenderError> encodePng(const Raster& raster) {
    const unsigned char* data = raster.data();
    const int stride = raster.stride(), width = raster.width();
    return writePng(width, raster.height(), [&](int y, unsigned char* out) {
        unpremultiplyRow(data + static_cast<ptrdiff_t>(y) * stride, out, width);
    });
}

Result<std::string, RenderError> encodePngWithLibraryWriter(const Raster& raster) {
    std::string out;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(raster.impl().surface, appendToString, &out);
    if (status != CAIRO_STATUS_SUCCESS)
        return Failure{
            RenderError{std::string("encoding the PNG failed: ") + cairo_status_to_string(status)}};
    return out;
}

RgbaImage toRgba(const Raster& raster) {
    RgbaImage image;
    image.width = raster.width();
    image.height = raster.height();
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    for (int y = 0; y < image.height; ++y)
        unpremultiplyRow(raster.data() + static_cast<ptrdiff_t>(y) * raster.stride(),
                         reinterpret_cast<unsigned char*>(image.pixels.data()) +
                             static_cast<ptrdiff_t>(y) * image.width * 4,
                         image.width);
    return image;
}

Result<std::string, RenderError> encodeRgbaPng(const RgbaImage& image) {
    const auto* data = reinterpret_cast<const unsigned char*>(image.pixels.data());
    return writePng(image.width, image.height, [&](int y, unsigned char* out) {
        std::memcpy(out, data + static_cast<ptrdiff_t>(y) * image.width * 4,
                    static_cast<size_t>(image.width) * 4);
    });
}

Result<RgbaImage, RenderError> decodePng(std::string_view png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return Failure{RenderError{std::string("not a PNG: ") + image.message}};
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return Failure{RenderError{std::string("cannot read the PNG: ") + image.message}};
    }
    return out;
}

} // namespace platform::render
