#include "host/snapshot/PictureHash.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <xxhash.h>

#include "platform/render/Render.hpp"

namespace host {

namespace {

constexpr std::string_view hashPrefix = "xxh3:";

uint32_t bigEndian(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

} // namespace

uint64_t fileHash(std::string_view bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

std::string formatPictureHash(const PictureHash& hash) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "pixels=xxh3:%016llx file=xxh3:%016llx",
                  static_cast<unsigned long long>(hash.pixels), static_cast<unsigned long long>(hash.file));
    return text;
}

std::optional<PictureHash> parsePictureHash(std::string_view field) {
    // Each value 16 hexadecimal digits, at a fixed place.
    constexpr std::string_view pixels = "pixels=xxh3:", file = " file=xxh3:";
    constexpr size_t digits = 16, fileAt = pixels.size() + digits;
    if (field.size() != fileAt + file.size() + digits || !field.starts_with(pixels) ||
        field.substr(fileAt, file.size()) != file)
        return std::nullopt;
    auto hex = [&](size_t at, uint64_t& value) {
        const char* begin = field.data() + at;
        auto [end, error] = std::from_chars(begin, begin + digits, value, 16);
        return error == std::errc() && end == begin + digits;
    };
    PictureHash hash;
    if (!hex(pixels.size(), hash.pixels) || !hex(fileAt + file.size(), hash.file))
        return std::nullopt;
    return hash;
}

std::pair<int, int> pngSize(std::string_view png) {
    if (png.size() < 24 || png.substr(12, 4) != "IHDR")
        return {0, 0};
    return {int(std::min<uint32_t>(bigEndian(png, 16), 1u << 30)),
            int(std::min<uint32_t>(bigEndian(png, 20), 1u << 30))};
}

std::string pngHeaderProblem(std::string_view png) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 24 || png.substr(0, 8) != signature || png.substr(12, 4) != "IHDR")
        return "not a PNG";
    const uint32_t width = bigEndian(png, 16), height = bigEndian(png, 20);
    if (uint64_t(width) * height > maxReferencePixels)
        return std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than a reference may hold (" + std::to_string(maxReferencePixels) + ")";
    return {};
}

std::optional<PictureHash> pictureHashOfPng(std::string_view png) {
    if (!pngHeaderProblem(png).empty())
        return std::nullopt;
    auto image = platform::render::decodePng(png);
    if (!image)
        return std::nullopt;
    return PictureHash{platform::render::pixelHash(*image), fileHash(png)};
}

} // namespace host
