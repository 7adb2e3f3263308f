#include "platform/foundation/TimeZone.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/CurrentScope.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/ZoneInfo.hpp"

namespace platform {

namespace {

// ICU answers an unknown name with the zone "Etc/Unknown", which behaves like UTC.
bool isUnknown(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    return zone.getID(id) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV);
}

std::optional<int> digits(std::string_view& text, size_t least, size_t most, int highest) {
    size_t count = 0;
    int value = 0;
    while (count < text.size() && count < most && std::isdigit(static_cast<unsigned char>(text[count])))
        value = value * 10 + (text[count++] - '0');
    if (count < least || value > highest)
        return std::nullopt;
    text.remove_prefix(count);
    return value;
}

// ICU's custom zone names, seconds east of Greenwich: "GMT+09:00", "GMT-3", "GMT+0530",
// "GMT+05:30:15".
std::optional<int32_t> fixedOffsetNamed(std::string_view name) {
    if (!name.starts_with("GMT") || name.size() < 5 || (name[3] != '+' && name[3] != '-'))
        return std::nullopt;
    const int sign = name[3] == '-' ? -1 : 1;
    std::string_view rest = name.substr(4);
    int hours = 0, minutes = 0, seconds = 0;
    const size_t run = static_cast<size_t>(
        std::find_if(rest.begin(), rest.end(),
                     [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }) -
        rest.begin());
    if (run == 3 || run == 4) { // "hmm", "hhmm"
        auto hh = digits(rest, run - 2, run - 2, 23);
        auto mm = digits(rest, 2, 2, 59);
        if (!hh || !mm || !rest.empty())
            return std::nullopt;
        hours = *hh;
        minutes = *mm;
    } else {
        auto hh = digits(rest, 1, 2, 23);
        if (!hh)
            return std::nullopt;
        hours = *hh;
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
            auto mm = digits(rest, 2, 2, 59);
            if (!mm)
                return std::nullopt;
            minutes = *mm;
            if (rest.starts_with(':')) {
                rest.remove_prefix(1);
                auto ss = digits(rest, 2, 2, 59);
                if (!ss)
                    return std::nullopt;
                seconds = *ss;
            }
        }
        if (!rest.empty())
            return std::nullopt;
    }
    return sign * (hours * 3600 + minutes * 60 + seconds);
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 200)
        return std::nullopt;
    if (auto rules = zoneinfo::load(identifier))
        return TimeZone(std::string(identifier), std::move(rules).value());
    if (auto offset = fixedOffsetNamed(identifier))
        return TimeZone(std::string(identifier),
                        std::make_shared<const ZoneRules>(ZoneRules::fixed(*offset)));
    return std::nullopt;
}

TimeZone TimeZone::utc() {
    // Needs no file: UTC stays at hand on a system without the database.
    static const auto rules = std::make_shared<const ZoneRules>(ZoneRules::fixed(0));
    return TimeZone("UTC", rules);
}

TimeZone TimeZone::current() {
    if (const CurrentValues* scope = CurrentScope::innermost())
        return scope->timeZone;
    static const TimeZone processDefault = fromEnvironment();
    return processDefault;
}

namespace {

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
    // a fixed offset; with it, the database's zone of the same name where there is one
    // (the US's EST5EDT, CET...), else standard time all year, which the caller is told.
    std::string_view rule = name;
    if (!skipPosixAbbreviation(rule))
        return {std::nullopt, false};
    const std::optional<int32_t> offset = readPosixOffset(rule);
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

std::string TimeZone::databaseDirectory() {
    return zoneinfo::directory();
}

std::optional<std::string> TimeZone::databaseVersion() {
    return zoneinfo::version();
}

int32_t TimeZone::secondsFromGMT(Date date) const {
    if (!rules_)
        return 0;
    // Whole seconds, the transitions' unit; NaN and moments beyond any calendar at the limits.
    const double t = std::floor(date.timeIntervalSince1970);
    constexpr double limit = 1e17;
    const int64_t seconds = std::isnan(t) ? 0 : static_cast<int64_t>(std::clamp(t, -limit, limit));
    return rules_->offsetAt(seconds);
}

} // namespace platform
