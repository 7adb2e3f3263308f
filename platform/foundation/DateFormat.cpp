#include "platform/foundation/DateFormat.hpp"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

// Making an ICU formatter costs far more than formatting with it, and a process
// formats in one locale and zone at a time: keep the last one per thread.
struct CachedFormat {
    std::string localeId;
    std::string zoneId;
    std::unique_ptr<icu::DateFormat> format;
};

icu::DateFormat* shortTimeFormat(const Locale& locale, const TimeZone& zone) {
    thread_local CachedFormat cached;
    const std::string& localeId = locale.identifier();
    const std::string& zoneId = zone.identifier();
    if (!cached.format || cached.localeId != localeId || cached.zoneId != zoneId) {
        // ICU's formatter dereferences a bogus locale's missing data: never hand it one.
        icu::Locale icuLocale(localeId.c_str());
        if (icuLocale.isBogus())
            icuLocale = icu::Locale::getRoot();
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
        if (!format) // ICU falls back to root data for unknown locales, so this means ICU itself is broken
            return nullptr;
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)));
        cached = {localeId, zoneId, std::move(format)};
    }
    return cached.format.get();
}

} // namespace

std::string formatTimeOfDay(Date date, const Locale& locale, const TimeZone& zone) {
    icu::DateFormat* format = shortTimeFormat(locale, zone);
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(date.timeIntervalSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace platform
