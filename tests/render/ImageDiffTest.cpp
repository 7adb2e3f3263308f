// Pixel comparison and diff pictures, on small hand-made images.
#include <gtest/gtest.h>

#include "platform/render/ImageDiff.hpp"

using namespace platform::render;

namespace {

RgbaImage filled(int width, int height, unsigned char grey) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels += std::string{char(grey), char(grey), char(grey), char(255)};
    return image;
}

void setChannel(RgbaImage& image, int x, int y, int channel, unsigned char value) {
    image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(channel)] = char(value);
}

} // namespace

TEST(ComparePixels, CountsPixelsBeyondTheTolerance) {
    const RgbaImage reference = filled(4, 3, 100);
    struct Case {
        const char* what;
        int channel;
        unsigned char value;
        int tolerance;
        size_t differing;
        int largest;
    } cases[] = {
        {"identical", 0, 100, 0, 0, 0},
        {"one channel off by one, exact", 1, 101, 0, 1, 1},
        {"off by the tolerance", 2, 108, 8, 0, 8},
        {"one past the tolerance", 2, 109, 8, 1, 9},
        {"alpha counts", 3, 0, 254, 1, 255},
    };
    for (const Case& c : cases) {
        RgbaImage actual = reference;
        setChannel(actual, 3, 2, c.channel, c.value);
        const PixelComparison result = comparePixels(reference, actual, c.tolerance);
        EXPECT_TRUE(result.sameSize) << c.what;
        EXPECT_EQ(result.differingPixels, c.differing) << c.what;
        EXPECT_EQ(result.largestDifference, c.largest) << c.what;
        EXPECT_EQ(result.matches(), c.differing == 0) << c.what;
        EXPECT_TRUE(result.matches(1)) << c.what;
    }
}

TEST(ComparePixels, AnotherSizeNeverMatches) {
    const PixelComparison result = comparePixels(filled(4, 3, 0), filled(4, 4, 0), 255);
    EXPECT_FALSE(result.sameSize);
    EXPECT_EQ(result.differingPixels, 16u);
    EXPECT_FALSE(result.matches(1000));
}

TEST(DiffImage, MarksDifferingPixelsOverAFadedReference) {
    RgbaImage reference = filled(3, 2, 0); // black fades to a light grey
    RgbaImage actual = reference;
    setChannel(actual, 1, 0, 0, 200);
    const RgbaImage diff = diffImage(reference, actual);
    ASSERT_EQ(diff.width, 3);
    ASSERT_EQ(diff.height, 2);
    auto pixel = [&](int x, int y) { return diff.pixels.substr((size_t(y) * 3 + size_t(x)) * 4, 4); };
    EXPECT_EQ(pixel(1, 0), std::string("\xff\x00\xff\xff", 4));
    EXPECT_EQ(pixel(0, 0), std::string("\xc0\xc0\xc0\xff", 4));
    // Within the tolerance nothing is marked.
    EXPECT_EQ(diffImage(reference, actual, 200).pixels.find(std::string("\xff\x00\xff", 3)),
              std::string::npos);
    // What only the larger picture covers is marked.
    const RgbaImage grown = diffImage(reference, filled(3, 3, 0));
    EXPECT_EQ(grown.height, 3);
    EXPECT_EQ(grown.pixels.substr(2 * 3 * 4, 4), std::string("\xff\x00\xff\xff", 4));
}
