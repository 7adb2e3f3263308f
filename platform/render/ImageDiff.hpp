#pragma once
// Comparing two pictures pixel by pixel, and the picture that shows where they
// differ. Pure functions of the pixels: no files, no drawing library.
#include <cstddef>

#include "platform/render/Render.hpp"

namespace platform::render {

struct PixelComparison {
    bool sameSize = true;
    size_t differingPixels = 0; // every pixel when the sizes differ
    int largestDifference = 0;  // the largest channel difference, 0...255
    bool matches(size_t allowedPixels = 0) const { return sameSize && differingPixels <= allowedPixels; }
};

// A pixel differs when any of its four channels differs by more than `tolerance`
// (0...255; 0 is an exact comparison).
PixelComparison comparePixels(const RgbaImage& reference, const RgbaImage& actual, int tolerance = 0);

// The reference faded to a quarter of its contrast over white, with every differing
// pixel in solid magenta. Pictures of different sizes are compared over the larger
// extent: whatever only one of them covers counts as differing.
RgbaImage diffImage(const RgbaImage& reference, const RgbaImage& actual, int tolerance = 0);

} // namespace platform::render
