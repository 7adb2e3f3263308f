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
    RenderEnvironment environment;
    environment.timeZone = TimeZone::current();
    environment.now = Date::now();
    return environment.in(Locale::current());
}

RenderEnvironment RenderEnvironment::in(Locale locale) const {
    RenderEnvironment environment = *this;
    environment.layoutDirection = layoutDirectionOf(locale);
    environment.locale = std::move(locale);
    return environment;
}

} // namespace platform
