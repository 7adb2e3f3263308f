#include "platform/foundation/DateFormat.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/simpletz.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

// Making an ICU formatter costs far more than formatting with it, and a process
// formats in one locale at a time: keep the last one per thread. Its zone is a fixed
// offset, the one the system's rules give for the moment formatted, so that ICU's own
// copy of the zone rules never decides what time it is.
struct CachedFormat {
    std::string localeId;
    std::unique_ptr<icu::DateFormat> format;
    int32_t offset = 0;
};

// "GMT+05:30": a name for the fixed offset that ICU cannot take for a zone of its database.
icu::UnicodeString offsetName(int32_t seconds) {
    const int minutes = std::abs(seconds) / 60;
    char name[24];
    std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return icu::UnicodeString(name, -1, US_INV);
}

thread_local CachedFormat cached;

icu::DateFormat* shortTimeFormat(const Locale& locale, int32_t offset) {
    const std::string& localeId = locale.identifier();
    if (!cached.format || cached.localeId != localeId) {
        // ICU's formatter dereferences a bogus locale's missing data: never hand it one.
        icu::Locale icuLocale(localeId.c_str());
        if (icuLocale.isBogus())
            icuLocale = icu::Locale::getRoot();
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
        if (!format) // ICU falls back to root data for unknown locales, so this means ICU itself is broken
            return nullptr;
        format->setTimeZone(icu::SimpleTimeZone(offset * 1000, offsetName(offset)));
        cached.localeId = localeId;
        cached.format = std::move(format);
        cached.offset = offset;
    } else if (cached.offset != offset) {
        cached.format->setTimeZone(icu::SimpleTimeZone(offset * 1000, offsetName(offset)));
        cached.offset = offset;
    }
    return cached.format.get();
}

} // namespace

std::string formatTimeOfDay(Date date, const Locale& locale, const TimeZone& zone) {
    icu::DateFormat* format = shortTimeFormat(locale, zone.secondsFromGMT(date));
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(date.timeIntervalSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace platform
