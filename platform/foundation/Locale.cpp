#include "platform/foundation/Locale.hpp"

#include <cstdlib>
#include <mutex>

#include <unicode/locid.h>

namespace platform {

namespace {

std::mutex overrideMutex;
std::optional<std::string> currentOverride;

} // namespace

Locale::Locale(std::string_view identifier) {
    // POSIX names carry an encoding and a modifier ICU has no use for: "de_DE.UTF-8@euro".
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") {
        identifier_ = "en_US_POSIX";
        return;
    }
    // ICU spells the identifier its way ("de-DE" -> "de_DE"); what it cannot read is kept as given.
    icu::Locale locale(std::string(identifier).c_str());
    identifier_ = locale.isBogus() ? std::string(identifier) : std::string(locale.getName());
}

Locale Locale::current() {
    std::string source;
    bool overridden = false;
    {
        std::lock_guard lock(overrideMutex);
        if (currentOverride) {
            source = *currentOverride;
            overridden = true;
        }
    }
    if (!overridden)
        for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
            if (const char* value = std::getenv(variable); value && *value) {
                source = value;
                break;
            }
    // Reading an identifier asks ICU; every localised text asks for the current
    // locale, and its answer changes only with its source.
    static std::mutex cacheMutex;
    static std::string cachedSource;
    static std::optional<Locale> cached;
    std::lock_guard lock(cacheMutex);
    if (!cached || cachedSource != source) {
        cached = Locale(source);
        cachedSource = std::move(source);
    }
    return *cached;
}

void Locale::setCurrentOverride(std::optional<std::string> identifier) {
    std::lock_guard lock(overrideMutex);
    currentOverride = std::move(identifier);
}

} // namespace platform
