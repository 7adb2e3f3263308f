#pragma once
// What a record's manifest knows of each picture besides its name: the hash of the
// pixels it holds and the hash of its file's bytes. verify passes a picture whose
// rendered pixels hash the same, and whose file is still the one the record wrote,
// without decoding the file; a picture the manifest says nothing of (an earlier
// version's record) is decoded. The file's own hash keeps a reference damaged or
// edited since (a bad checksum, a changed pixel) from passing on the record's word.
// And what the PNG header of a file says before anything is decoded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace host {

struct PictureHash {
    uint64_t pixels = 0; // render::pixelHash of what the file holds
    uint64_t file = 0;   // fileHash of its bytes
    bool operator==(const PictureHash&) const = default;
};

// The XXH3 of a file's bytes.
uint64_t fileHash(std::string_view bytes);

// The field a manifest line holds after the picture's name and a tab:
// "pixels=xxh3:0123456789abcdef file=xxh3:fedcba9876543210". Anything else reads as none.
std::string formatPictureHash(const PictureHash& hash);
std::optional<PictureHash> parsePictureHash(std::string_view field);

// The most pixels a reference may hold: a 3x picture of the largest canvas is about
// 1,100 x 480; this leaves room for far larger screens and still bounds what a
// hostile file can make us allocate (64 MiB of pixels).
inline constexpr uint64_t maxReferencePixels = uint64_t(16) << 20;

// A PNG's size in pixels, read off its header; zeros when it has none.
std::pair<int, int> pngSize(std::string_view png);

// What keeps a PNG from being decoded, read off its header: not a PNG at all, or a
// size past what we are willing to allocate. Empty when it may be decoded.
std::string pngHeaderProblem(std::string_view png);

// The hashes of a PNG's pixels and bytes; none when it cannot be decoded.
std::optional<PictureHash> pictureHashOfPng(std::string_view png);

} // namespace host
