#include "Goldens.hpp"
#include "MaveloBuildPaths.hpp"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/render/ImageDiff.hpp"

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
    const PixelComparison comparison = comparePixels(*expected, actual, channelTolerance);
    if (comparison.matches())
        return;
    keepActual();
    const std::string diffName = name.substr(0, name.size() - 4) + ".diff.png";
    if (auto png = encodeRgbaPng(diffImage(*expected, actual, channelTolerance)); png.ok())
        writeFile(diffs / diffName, *png);
    ADD_FAILURE() << name << ": " << comparison.differingPixels << " pixels differ (by up to "
                  << comparison.largestDifference << "); see " << (diffs / name) << " and "
                  << (diffs / diffName);
}

} // namespace goldens
