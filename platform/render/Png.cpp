// PNG in and out. Ours writes the rows unfiltered (see filterRow), compresses them
// itself at zlib's fastest level and writes the few chunks around them: cairo's own
// writer uses zlib's default level, which costs several times the time for files
// only somewhat smaller, and libpng's row-by-row machinery costs a good part of the
// compression on top. libpng writes only the comparison pictures (encodeRgbaPng) and
// reads PNGs back.
#include <algorithm>
#include <array>
#include <bit>
#include <cairo.h>
#include <csetjmp>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <exception>
#include <memory>
#include <new>
#include <png.h>
#include <string>
#include <vector>
#include <xxhash.h>
#include <zlib.h>

#include "platform/render/Render.hpp"
#include "platform/render/detail/Png.hpp"
#include "platform/render/detail/Raster.hpp"

namespace platform::render {

namespace {

// (c * 255 + a / 2) / a for every alpha a as a multiplication: with m = ceil(2^32 / a),
// (x * m) >> 32 is x / a rounded down for every x below 2^16, so no division is left
// in the loop below and the bytes stay those of the division.
constexpr auto reciprocals = [] {
    std::array<uint64_t, 256> table{};
    for (uint64_t a = 1; a < 256; ++a)
        table[a] = ((uint64_t{1} << 32) + a - 1) / a;
    return table;
}();

inline uint32_t unpremultiplied(uint32_t c, uint32_t a) {
    return static_cast<uint32_t>((uint64_t{c * 255 + a / 2} * reciprocals[a]) >> 32);
}

// One pixel, premultiplied native-endian ARGB, as straight RGBA bytes.
inline void unpremultiplyPixel(uint32_t p, unsigned char* o) {
    const uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a == 0) {
        r = g = b = 0;
    } else if (a != 255) {
        r = unpremultiplied(r, a);
        g = unpremultiplied(g, a);
        b = unpremultiplied(b, a);
    }
    o[0] = static_cast<unsigned char>(r);
    o[1] = static_cast<unsigned char>(g);
    o[2] = static_cast<unsigned char>(b);
    o[3] = static_cast<unsigned char>(a);
}

#if defined(__SSE2__)
// Most pixels are opaque or clear: an opaque one only changes the order of its
// bytes, a clear one is zeros. Eight pixels at a time are written that way, which
// also tells whether any of them is translucent (an alpha of 1..254 sets some bit
// of (alpha + 1) & 0xfe); only those eight are then written again one by one. The
// translucent pixels sit at edges, between long runs of opaque or clear ones.
void unpremultiplyRow(const unsigned char* in, unsigned char* out, int width) {
    const __m128i redBlue = _mm_set1_epi32(0xff), greenAlpha = _mm_set1_epi32(int(0xff00ff00)),
                  red = _mm_set1_epi32(0xff0000), one = _mm_set1_epi32(1), edge = _mm_set1_epi32(0xfe),
                  zero = _mm_setzero_si128();
    auto four = [&](const unsigned char* from, unsigned char* to, __m128i& translucent) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i a = _mm_srli_epi32(p, 24);
        __m128i rgba = _mm_or_si128(_mm_and_si128(p, greenAlpha),
                                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), redBlue),
                                                 _mm_and_si128(_mm_slli_epi32(p, 16), red)));
        rgba = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), rgba); // a clear pixel is all zeros
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), rgba);
        translucent = _mm_or_si128(translucent, _mm_and_si128(_mm_add_epi32(a, one), edge));
    };
    const auto* words = reinterpret_cast<const uint32_t*>(in);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i translucent = zero;
        four(in + size_t{4} * x, out + size_t{4} * x, translucent);
        four(in + size_t{4} * (x + 4), out + size_t{4} * (x + 4), translucent);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(translucent, zero)) != 0xffff)
            for (int k = x; k < x + 8; ++k)
                if (const uint32_t alpha = words[k] >> 24; alpha != 0 && alpha != 255)
                    unpremultiplyPixel(words[k], out + size_t{4} * k);
    }
    for (; x < width; ++x)
        unpremultiplyPixel(words[x], out + size_t{4} * x);
}
#else
void unpremultiplyRow(const unsigned char* in, unsigned char* out, int width) {
    const auto* words = reinterpret_cast<const uint32_t*>(in);
    for (int x = 0; x < width; ++x)
        unpremultiplyPixel(words[x], out + size_t{4} * x);
}
#endif

// Rows go to the compressor in blocks of about this many bytes: small enough to
// stay in the cache between filtering and compressing.
constexpr size_t blockBytes = size_t{64} * 1024;

void appendBigEndian(std::string& out, uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// A chunk around `data`: length, type, data and the checksum of type and data.
void appendChunk(std::string& out, const char type[4], const unsigned char* data, size_t size) {
    appendBigEndian(out, static_cast<uint32_t>(size));
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib answers a null buffer with the initial value, 0, whatever the running
    // checksum: an empty chunk (IEND) must not pass one.
    if (size > 0) {
        crc = crc32_z(crc, data, size);
    }
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

// The compressor and its buffers, kept by each thread from one picture to the next:
// zlib's state is a quarter of a megabyte to allocate and set up, as much as
// compressing a small picture costs. Buffers past keptBytes are the picture's own.
constexpr size_t keptBytes = size_t{256} * 1024;

struct Deflater {
    z_stream z{};
    bool started = false;
    std::unique_ptr<unsigned char[]> block;
    size_t blockSize = 0;
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (started)
            deflateEnd(&z);
    }
    // Ready for a new stream at zlib's fastest level.
    bool reset() {
        if (started && deflateReset(&z) == Z_OK)
            return true;
        if (started)
            deflateEnd(&z);
        z = z_stream{};
        started = deflateInit(&z, 1) == Z_OK;
        return started;
    }
    // A buffer of `size` bytes, kept for the next picture when small.
    static unsigned char* room(std::unique_ptr<unsigned char[]>& kept, size_t& keptSize,
                               std::unique_ptr<unsigned char[]>& own, size_t size) {
        if (size > keptBytes) {
            own.reset(new unsigned char[size]);
            return own.get();
        }
        if (keptSize < size) {
            kept.reset(new unsigned char[size]);
            keptSize = size;
        }
        return kept.get();
    }
};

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
        return Failure{RenderError{RenderError::Kind::pngEncoding, "cannot start a PNG"}};
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        return Failure{RenderError{RenderError::Kind::pngEncoding, "cannot start a PNG"}};
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(w.png)))
        return Failure{RenderError{RenderError::Kind::pngEncoding, "encoding the PNG failed"}};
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

} // namespace

namespace detail {

void filterRow(const unsigned char* pixels, int width, unsigned char* out) {
    // No filter: in these flat-coloured pictures zlib's fastest level finds longer
    // matches in the pixels themselves than in their differences, so the files come
    // out smaller and sooner (the workout Lock Screen at 3x: 41.7 kB unfiltered,
    // 50.6 kB with Sub, 48.1 kB with Up or Paeth).
    out[0] = 0;
    unpremultiplyRow(pixels, out + 1, width);
}

std::string filteredRows(const Raster& raster) {
    const int width = raster.width(), height = raster.height();
    const size_t rowBytes = static_cast<size_t>(width) * 4 + 1;
    std::string rows(rowBytes * static_cast<size_t>(height), '\0');
    for (int y = 0; y < height; ++y)
        filterRow(raster.data() + static_cast<ptrdiff_t>(y) * raster.stride(), width,
                  reinterpret_cast<unsigned char*>(rows.data()) + rowBytes * static_cast<size_t>(y));
    return rows;
}

} // namespace detail

Result<std::string, RenderError> encodePng(const Raster& raster) {
    const int width = raster.width(), height = raster.height();
    const size_t rowBytes = static_cast<size_t>(width) * 4 + 1;
    const int rowsPerBlock = std::min(height, static_cast<int>(std::max<size_t>(1, blockBytes / rowBytes)));

    thread_local Deflater d;
    if (!d.reset())
        return Failure{RenderError{RenderError::Kind::pngEncoding, "cannot start a PNG"}};
    std::unique_ptr<unsigned char[]> ownBlock;
    unsigned char* const block =
        Deflater::room(d.block, d.blockSize, ownBlock, rowBytes * static_cast<size_t>(rowsPerBlock));

    std::string out;
    out.append("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA; compression, filter and interlace methods stay 0
    appendChunk(out, "IHDR", header, sizeof header);

    // The compressed rows go straight into the file, after the IDAT chunk's length
    // (filled in at the end) and type. These flat pictures compress to a few per cent
    // of their pixels: the room starts at a sixty-fourth of them and doubles when
    // used up, rather than being the worst case, as large as the pixels themselves.
    const size_t lengthAt = out.size();
    out.append("\0\0\0\0IDAT", 8);
    const size_t dataAt = out.size();
    const size_t raw = rowBytes * static_cast<size_t>(height);
    out.resize(dataAt + std::min<size_t>(deflateBound(&d.z, static_cast<uLong>(raw)), 1024 + raw / 64));
    size_t written = dataAt;
    auto compress = [&](int flush) {
        for (;;) {
            if (written == out.size())
                out.resize(out.size() * 2);
            d.z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
            d.z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - written, UINT32_MAX));
            const uInt room = d.z.avail_out;
            const int status = deflate(&d.z, flush);
            written += room - d.z.avail_out;
            if (status == Z_STREAM_END || (status == Z_OK && d.z.avail_in == 0 && flush != Z_FINISH))
                return true;
            // Anything else with room left over is a failure; out of room, room is made.
            if ((status != Z_OK && status != Z_BUF_ERROR) || d.z.avail_out != 0)
                return false;
        }
    };
    for (int y = 0; y < height;) {
        const int rows = std::min(rowsPerBlock, height - y);
        for (int i = 0; i < rows; ++i, ++y)
            detail::filterRow(raster.data() + static_cast<ptrdiff_t>(y) * raster.stride(), width,
                              block + rowBytes * static_cast<size_t>(i));
        d.z.next_in = block;
        d.z.avail_in = static_cast<uInt>(rowBytes * static_cast<size_t>(rows));
        if (!compress(y == height ? Z_FINISH : Z_NO_FLUSH))
            return Failure{RenderError{RenderError::Kind::pngEncoding, "encoding the PNG failed"}};
    }
    out.resize(written);
    const size_t compressedSize = written - dataAt;
    for (int i = 0; i < 4; ++i)
        out[lengthAt + static_cast<size_t>(i)] =
            static_cast<char>(static_cast<uint32_t>(compressedSize) >> (24 - 8 * i));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + lengthAt + 4), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + dataAt), compressedSize);
    appendBigEndian(out, static_cast<uint32_t>(crc));
    appendChunk(out, "IEND", nullptr, 0);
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

namespace {

// XXH3 fed the size, then the rows: the same value however the rows are split.
class PixelHasher {
  public:
    PixelHasher(int width, int height) : state_(XXH3_createState(), XXH3_freeState) {
        if (!state_)
            throw std::bad_alloc();
        XXH3_64bits_reset(state_.get());
        const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        XXH3_64bits_update(state_.get(), size, sizeof size);
    }
    void add(const unsigned char* bytes, size_t count) { XXH3_64bits_update(state_.get(), bytes, count); }
    uint64_t value() const { return XXH3_64bits_digest(state_.get()); }

  private:
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state_;
};

} // namespace

uint64_t pixelHash(const Raster& raster) {
    const int width = raster.width(), height = raster.height();
    PixelHasher hasher(width, height);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        unpremultiplyRow(raster.data() + static_cast<ptrdiff_t>(y) * raster.stride(), row.data(), width);
        hasher.add(row.data(), row.size());
    }
    return hasher.value();
}

uint64_t pixelHash(const RgbaImage& image) {
    PixelHasher hasher(image.width, image.height);
    hasher.add(reinterpret_cast<const unsigned char*>(image.pixels.data()), image.pixels.size());
    return hasher.value();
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
        return Failure{
            RenderError{RenderError::Kind::pngDecoding, std::string("not a PNG: ") + image.message}};
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return Failure{RenderError{RenderError::Kind::pngDecoding,
                                   std::string("cannot read the PNG: ") + image.message}};
    }
    return out;
}

} // namespace platform::render
