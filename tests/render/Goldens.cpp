#include "Goldens.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace goldens {

using testing_support::readFile;
using testing_support::writeFile;

std::filesystem::path path(const std::string& name) {
    return inCheckout("tests/render/goldens") / name;
}

void expectPng(const std::string& name, const platform::render::Raster& raster) {
    using namespace platform::render;
    if (recording()) {
        auto png = encodePng(raster);
        ASSERT_TRUE(png.ok());
        writeFile(path(name), *png);
        return;
    }
    if (!std::filesystem::exists(path(name))) {
        ADD_FAILURE() << path(name).string() << missing;
        return;
    }
    auto expected = decodePng(readFile(path(name)));
    ASSERT_TRUE(expected.ok()) << path(name).string() << ": " << expected.error().message;
    const RgbaImage actual = toRgba(raster);

    const std::filesystem::path diffs = std::filesystem::path(MAVELO_BINARY_DIR) / "render-diffs";
    auto keepActual = [&] {
        auto png = encodeRgbaPng(actual);
        if (png.ok())
            writeFile(diffs / name, *png);
    };
    if (actual.width != expected->width || actual.height != expected->height) {
        keepActual();
        ADD_FAILURE() << name << ": " << actual.width << "x" << actual.height << " pixels, the golden has "
                      << expected->width << "x" << expected->height << "; the picture is in "
                      << (diffs / name);
        return;
    }
    RgbaImage diff = *expected;
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < actual.pixels.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(static_cast<unsigned char>(actual.pixels[i + c]) -
                                             static_cast<unsigned char>(expected->pixels[i + c])));
        largest = std::max(largest, worst);
        if (worst > channelTolerance) {
            ++differing;
            diff.pixels[i] = static_cast<char>(255);
            diff.pixels[i + 1] = diff.pixels[i + 2] = 0;
            diff.pixels[i + 3] = static_cast<char>(255);
        } else {
            diff.pixels[i + 3] = static_cast<char>(static_cast<unsigned char>(diff.pixels[i + 3]) / 4);
        }
    }
    if (differing == 0)
        return;
    keepActual();
    const std::string diffName = name.substr(0, name.size() - 4) + ".diff.png";
    if (auto png = encodeRgbaPng(diff); png.ok())
        writeFile(diffs / diffName, *png);
    ADD_FAILURE() << name << ": " << differing << " pixels differ (by up to " << largest << "); see "
                  << (diffs / name) << " and " << (diffs / diffName);
}

} // namespace goldens
