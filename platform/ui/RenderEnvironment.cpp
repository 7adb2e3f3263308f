#include "platform/ui/RenderEnvironment.hpp"

#include <string>

namespace platform {

LayoutDirection layoutDirectionOf(const Locale& locale) {
    const std::string& id = locale.identifier();
    const std::string language = id.substr(0, id.find_first_of("_-@."));
    for (const char* rtl : {"ar", "fa", "he", "iw", "ur"})
        if (language == rtl)
            return LayoutDirection::rightToLeft;
    return LayoutDirection::leftToRight;
}

RenderEnvironment RenderEnvironment::current() {
    CurrentValues current = CurrentScope::values();
    RenderEnvironment environment;
    environment.timeZone = std::move(current.timeZone);
    environment.strings = std::move(current.strings);
    environment.now = current.now.value_or(Date::now());
    return environment.in(std::move(current.locale));
}

RenderScope::RenderScope(const RenderEnvironment& environment)
    : CurrentScope({environment.locale, environment.timeZone, environment.now, environment.strings}) {}

RenderEnvironment RenderEnvironment::in(Locale locale) const {
    RenderEnvironment environment = *this;
    environment.layoutDirection = layoutDirectionOf(locale);
    environment.locale = std::move(locale);
    return environment;
}

} // namespace platform
