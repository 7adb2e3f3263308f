// The versions of the libraries a picture's pixels depend on, as loaded at run time.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <pango/pango.h>
#include <unicode/uversion.h>

#include "platform/render/Render.hpp"

namespace platform::render {

namespace {

// fontconfig and FreeType give numbers; the others a text.
std::string dotted(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string freetypeVersion() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return "unknown";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return dotted(major, minor, patch);
}

std::string icuVersion() {
    UVersionInfo version{};
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    return text;
}

} // namespace

std::vector<PixelSource> pixelLibraries() {
    const int fc = FcGetVersion();
    return {
        {"cairo", cairo_version_string()},
        {"pango", pango_version_string()},
        {"harfbuzz", hb_version_string()},
        {"freetype", freetypeVersion()},
        {"fontconfig", dotted(fc / 10000, fc / 100 % 100, fc % 100)},
        {"ICU", icuVersion()},
    };
}

} // namespace platform::render
