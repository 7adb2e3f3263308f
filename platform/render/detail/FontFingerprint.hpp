#pragma once
// What names a font file's version in a record of what decided a picture's pixels.
#include <string>

namespace platform::render::detail {

// "sfnt:" and the XXH3 of the file's size, each face's table directory (every table's
// tag, checksum, offset and length, as the font's tools wrote them) and each face's
// 'head' table (its revision, its whole-font checksum and its dates). Any other build
// of the font changes it, and it reads a few kilobytes where the files are tens of
// megabytes. A file that is not an OpenType font or collection, or whose directory
// does not fit in it, is named by the XXH3 of all its bytes instead ("xxh3:…").
// Empty when the file cannot be read.
std::string fontFingerprint(const std::string& path);

// "xxh3:" and the XXH3 of all of a file's bytes; empty when it cannot be read.
std::string wholeFileHash(const std::string& path);

} // namespace platform::render::detail
