// Formats a time of day in arbitrary locales and time zones, as they come from
// --locale, --time-zone, LANG and TZ: any bytes of any length, never a crash.
#include <cstdint>
#include <string>

#include "platform/foundation/DateFormat.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the rest into a locale and a zone; then a moment.
    if (size < 1)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    const std::string locale(reinterpret_cast<const char*>(data) + 1, split);
    const std::string zone(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
    const double moments[] = {0, 1'774'740'600, -62'135'596'800, 253'402'300'799, 1e300, -0.0};

    (void)Locale::hasData(locale);
    const Locale asGiven(locale);
    const std::optional<TimeZone> named = TimeZone::named(zone);
    for (double moment : moments) {
        (void)formatTimeOfDay(Date{moment}, asGiven, named ? *named : TimeZone::utc());
        if (named)
            (void)named->secondsFromGMT(Date{moment});
    }
    // Through the environment, as the host reads it.
    ::setenv("LANG", locale.c_str(), 1);
    ::setenv("TZ", zone.c_str(), 1);
    (void)formatTimeOfDay(Date{moments[1]}, Locale::current(), TimeZone::current());
    return 0;
}
