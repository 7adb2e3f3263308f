#include "platform/foundation/TimeZone.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/CurrentScope.hpp"
#include "platform/foundation/Date.hpp"

namespace platform {

namespace {

std::unique_ptr<icu::TimeZone> icuZone(std::string_view identifier) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())))));
}

// ICU answers an unknown name with the zone "Etc/Unknown", which behaves like UTC.
bool isUnknown(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    return zone.getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV);
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 200)
        return std::nullopt;
    auto zone = icuZone(identifier);
    if (!zone || isUnknown(*zone))
        return std::nullopt;
    return TimeZone(std::string(identifier));
}

TimeZone TimeZone::utc() {
    return TimeZone("UTC");
}

TimeZone TimeZone::current() {
    if (const CurrentValues* scope = CurrentScope::innermost())
        return scope->timeZone;
    static const TimeZone processDefault = fromEnvironment();
    return processDefault;
}

namespace {

// "EST", "<+09>": a POSIX zone's abbreviation.
bool skipAbbreviation(std::string_view& rule) {
    size_t length = 0;
    if (rule.starts_with('<')) {
        length = rule.find('>');
        if (length == std::string_view::npos)
            return false;
        ++length;
    } else {
        while (length < rule.size() && std::isalpha(static_cast<unsigned char>(rule[length])))
            ++length;
        if (length < 3)
            return false;
    }
    rule.remove_prefix(length);
    return true;
}

// "5", "-9", "+5:30": hours west of Greenwich, as seconds east of it.
std::optional<int> readOffset(std::string_view& rule) {
    int sign = -1;
    if (!rule.empty() && (rule.front() == '+' || rule.front() == '-')) {
        sign = rule.front() == '-' ? 1 : -1;
        rule.remove_prefix(1);
    }
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        size_t digits = 0;
        int value = 0;
        while (digits < rule.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rule[digits])))
            value = value * 10 + (rule[digits++] - '0');
        if (digits == 0)
            return std::nullopt;
        parts[part] = value;
        rule.remove_prefix(digits);
        if (!rule.starts_with(':'))
            break;
        rule.remove_prefix(1);
    }
    if (parts[0] > 24 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::string fixedOffsetName(int seconds) {
    const int minutes = std::abs(seconds) / 60;
    char name[16];
    std::snprintf(name, sizeof name, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return name;
}

} // namespace

TimeZoneReading TimeZone::read(std::string_view tz) {
    std::string_view name = tz;
    if (name.starts_with(':')) // glibc's "TZ=:Europe/Berlin"
        name.remove_prefix(1);
    // A file of the tz database by its path: the zone is named by what follows "zoneinfo/".
    if (name.starts_with('/'))
        if (const size_t at = name.find("/zoneinfo/"); at != std::string_view::npos)
            name.remove_prefix(at + 10);
    if (auto zone = named(name))
        return {zone, true};
    // A POSIX rule, "JST-9" or "EST5EDT,M3.2.0,M11.1.0". Without daylight saving it is
    // a fixed offset; with it, ICU's zone of the same name where there is one (the
    // US's EST5EDT, CET...), else standard time all year, which the caller is told.
    std::string_view rule = name;
    if (!skipAbbreviation(rule))
        return {std::nullopt, false};
    const std::optional<int> offset = readOffset(rule);
    if (!offset)
        return {std::nullopt, false};
    if (rule.empty())
        return {named(fixedOffsetName(*offset)), true};
    if (auto zone = named(name.substr(0, name.find(','))))
        return {zone, name.substr(name.find(',') + 1) == "M3.2.0,M11.1.0"};
    return {named(fixedOffsetName(*offset)), false};
}

TimeZone TimeZone::fromEnvironment() {
    if (const char* tz = std::getenv("TZ"); tz && *tz)
        if (auto zone = read(tz).zone)
            return *zone;
    return systemDefault();
}

TimeZone TimeZone::systemDefault() {
    std::unique_ptr<icu::TimeZone> fallback(icu::TimeZone::createDefault());
    if (fallback && !isUnknown(*fallback)) {
        icu::UnicodeString id;
        std::string name;
        fallback->getID(id).toUTF8String(name);
        if (auto zone = named(name))
            return *zone;
    }
    return utc();
}

int32_t TimeZone::secondsFromGMT(Date date) const {
    auto zone = icuZone(identifier_);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zone->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (raw + dst) / 1000;
}

} // namespace platform
