// Parses arbitrary String Catalogs and looks up a key in a few locales: a catalog is
// data from a translator's tools, so nothing in it may crash the parser or the lookup.
#include <cstdint>
#include <string_view>

#include "platform/foundation/StringCatalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalog = platform::StringCatalog::parse(text);
    if (!catalog) {
        // A failure names where it is, in a line of its own size, whatever the input.
        if (catalog.error().empty() || catalog.error().size() > 400)
            __builtin_trap();
        return 0;
    }
    for (const char* locale : {"de_DE", "zh_Hant_TW", "root", "en_US_POSIX"})
        for (std::string_view key : {"Log Set", "%lld sets", ""})
            (void)catalog->translation(key, platform::Locale(locale));
    return 0;
}
