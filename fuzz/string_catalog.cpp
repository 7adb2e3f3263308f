// Parses arbitrary String Catalogs and looks up a key in a few locales: a catalog is
// data from a translator's tools, so nothing in it may crash the parser or the lookup.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/StringCatalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalog = platform::StringCatalog::parse(text);
    if (!catalog) {
        // A failure names where it is, in a line of its own size, whatever the input.
        if (catalog.error().message.empty() || catalog.error().message.size() > 400)
            __builtin_trap();
        return 0;
    }
    // Plural forms are chosen by counts of every sign and size.
    for (const char* locale : {"de_DE", "zh_Hant_TW", "root", "en_US_POSIX", "ar", "ru"})
        for (std::string_view key : {"Log Set", "%lld sets", ""})
            for (std::optional<int64_t> count :
                 {std::optional<int64_t>(), std::optional<int64_t>(0), std::optional<int64_t>(1),
                  std::optional<int64_t>(3), std::optional<int64_t>(INT64_MIN),
                  std::optional<int64_t>(INT64_MAX)})
                (void)catalog->translation(key, platform::Locale(locale), count);
    return 0;
}
