#include "platform/foundation/DateFormat.hpp"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

std::string formatTimeOfDay(Date date, const Locale& locale, const TimeZone& zone) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(
        icu::DateFormat::kShort, icu::Locale(locale.identifier().c_str())));
    if (!format) // ICU falls back to root data for unknown locales, so this means ICU itself is broken
        return {};
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
    icu::UnicodeString text;
    format->format(date.timeIntervalSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace platform
