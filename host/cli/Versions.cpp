#include "host/cli/Versions.hpp"

#include <cstdio>
#include <xxhash.h>

#include "platform/foundation/TimeZone.hpp"
#include "platform/render/Render.hpp"

namespace host {

std::vector<VersionRow> pixelDecidingVersions() {
    std::vector<VersionRow> rows{{"tool", "mavelo-widgets", MAVELO_VERSION}};
    for (const auto& [name, version] : platform::render::pixelLibraries())
        rows.push_back({"libraries", name, version});
    // The zone database decides the times a picture shows.
    rows.push_back({"libraries", "tzdata", platform::TimeZone::databaseVersion().value_or("unknown")});
    for (const auto& [name, version] : platform::render::pinnedFontFiles())
        rows.push_back({"fonts", name, version});
    return rows;
}

// The build writes the program's own definition (host/cli/Commit.cmake).
[[gnu::weak]] std::string_view buildCommit() {
    return "unknown";
}

std::string hexHash(std::string_view bytes) {
    char hex[17] = {};
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return hex;
}

} // namespace host
