#include "platform/foundation/Locale.hpp"

#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/ures.h>

#include "platform/foundation/CurrentScope.hpp"

namespace platform {

Locale::Locale(std::string_view identifier) {
    // POSIX names carry an encoding and a modifier ICU has no use for: "de_DE.UTF-8@euro".
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") {
        identifier_ = "en_US_POSIX";
        return;
    }
    // ICU spells the identifier its way ("de-DE" -> "de_DE"). What it cannot read at all
    // becomes the root locale: ICU's formatters fail on a bogus locale instead of falling back.
    icu::Locale locale(std::string(identifier).c_str());
    identifier_ =
        locale.isBogus() || !*locale.getName() ? std::string("root") : std::string(locale.getName());
}

Locale Locale::root() {
    return Locale("root");
}

bool Locale::hasData(std::string_view identifier) {
    const Locale locale(identifier);
    if (locale.identifier_ == "root")
        return identifier == "root";
    if (locale.identifier_ == "en_US_POSIX")
        return true;
    // ICU opens the nearest bundle it has; landing on root means nothing matched.
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(nullptr, locale.identifier_.c_str(), &status);
    const bool found = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
    if (bundle)
        ures_close(bundle);
    return found;
}

std::optional<std::string> Locale::environmentWithoutData() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return hasData(value) ? std::nullopt
                                  : std::optional<std::string>(std::string(variable) + "=" + value);
    return std::nullopt;
}

Locale Locale::fromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            // One ICU has no data for is read as the root locale; the host warns about it.
            return hasData(value) ? Locale(value) : root();
    return Locale("");
}

Locale Locale::current() {
    if (const CurrentValues* scope = CurrentScope::innermost())
        return scope->locale;
    static const Locale processDefault = fromEnvironment();
    return processDefault;
}

} // namespace platform
