#pragma once
// What decides a picture's pixels besides the view and its environment: this tool's
// version, the libraries that draw and shape text, the zone database, and each pinned font file.
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct VersionRow {
    std::string group; // "tool", "libraries", "fonts"
    std::string name;  // "mavelo-widgets", "cairo", "Inter-Regular.otf"
    std::string value; // a version, or a font file's "xxh3:<hex>"
};
std::vector<VersionRow> pixelDecidingVersions();

// The commit the program was built from, as `git describe --always --dirty` puts it; "unknown"
// when built outside a git checkout, and in the test programs (the program's own definition
// replaces this library's). Not among what decides the pixels: a new commit that draws the
// same keeps its references.
std::string_view buildCommit();

// The XXH3 of some bytes, as 16 hexadecimal digits.
std::string hexHash(std::string_view bytes);

} // namespace host
