#include "platform/render/ImageDiff.hpp"

#include <algorithm>
#include <cstdlib>

namespace platform::render {

namespace {

const unsigned char* pixelAt(const RgbaImage& image, int x, int y) {
    if (x >= image.width || y >= image.height)
        return nullptr;
    return reinterpret_cast<const unsigned char*>(image.pixels.data()) +
           (size_t(y) * size_t(image.width) + size_t(x)) * 4;
}

int channelDifference(const unsigned char* a, const unsigned char* b) {
    int largest = 0;
    for (int c = 0; c < 4; ++c)
        largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
    return largest;
}

} // namespace

PixelComparison comparePixels(const RgbaImage& reference, const RgbaImage& actual, int tolerance) {
    PixelComparison result;
    if (reference.width != actual.width || reference.height != actual.height) {
        result.sameSize = false;
        result.differingPixels = size_t(std::max(reference.width, actual.width)) *
                                 size_t(std::max(reference.height, actual.height));
        result.largestDifference = 255;
        return result;
    }
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const int d = channelDifference(pixelAt(reference, x, y), pixelAt(actual, x, y));
            result.largestDifference = std::max(result.largestDifference, d);
            if (d > tolerance)
                ++result.differingPixels;
        }
    return result;
}

RgbaImage diffImage(const RgbaImage& reference, const RgbaImage& actual, int tolerance) {
    RgbaImage diff;
    diff.width = std::max(reference.width, actual.width);
    diff.height = std::max(reference.height, actual.height);
    diff.pixels.resize(size_t(diff.width) * size_t(diff.height) * 4);
    auto* out = reinterpret_cast<unsigned char*>(diff.pixels.data());
    for (int y = 0; y < diff.height; ++y)
        for (int x = 0; x < diff.width; ++x, out += 4) {
            const unsigned char* r = pixelAt(reference, x, y);
            const unsigned char* a = pixelAt(actual, x, y);
            if (!r || !a || channelDifference(r, a) > tolerance) {
                out[0] = 255, out[1] = 0, out[2] = 255, out[3] = 255;
                continue;
            }
            // The reference's grey level over white, at a quarter of its contrast.
            const int grey = (int(r[0]) * 30 + int(r[1]) * 59 + int(r[2]) * 11) / 100;
            const int over = (grey * r[3] + 255 * (255 - r[3])) / 255;
            const auto faded = static_cast<unsigned char>(255 - (255 - over) / 4);
            out[0] = out[1] = out[2] = faded;
            out[3] = 255;
        }
    return diff;
}

} // namespace platform::render
