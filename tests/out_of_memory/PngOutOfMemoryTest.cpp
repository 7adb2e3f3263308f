// Running out of memory while libpng writes: the failure comes back as an error value and never
// unwinds through libpng's C frames. This program replaces operator new, so it has a folder of
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/render/Render.hpp"

namespace {
// Allocations through operator new of at least this many bytes fail while it is set.
thread_local size_t failFrom = 0;
} // namespace

void* operator new(size_t size) {
    if (failFrom != 0 && size >= failFrom)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

TEST(PngOutOfMemory, AFailedAllocationInTheWriterIsAnErrorValue) {
    platform::render::RgbaImage image;
    image.width = image.height = 512;
    image.pixels.resize(size_t{512} * 512 * 4);
    uint32_t noise = 12345; // incompressible, so the file outgrows the limit below
    for (char& byte : image.pixels) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<char>(noise >> 24);
    }
    ASSERT_TRUE(platform::render::encodeRgbaPng(image)); // it fits when memory does not run out

    failFrom = 256 * 1024;
    const auto encoded = platform::render::encodeRgbaPng(image);
    failFrom = 0;
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().message, "encoding the PNG failed");
}
