#include "platform/foundation/Calendar.hpp"

#include <cmath>
#include <limits>

namespace platform {

Calendar Calendar::current() {
    return Calendar(Locale::current(), TimeZone::current());
}

namespace {
// The moments a calendar can name: ICU's range (about 5.8 million years either side of 1970),
// which this arithmetic kept when ICU did it.
constexpr double earliest = -184303902528000.0, latest = 183882168921600.0;
} // namespace

std::optional<Date> Calendar::date(CalendarComponent component, int64_t value, Date date,
                                   bool wrappingComponents) const {
    const double start = date.timeIntervalSince1970;
    if (!std::isfinite(start) || start < earliest || start > latest)
        return std::nullopt;
    double result = 0;
    switch (component) {
    case CalendarComponent::hour:
        if (wrappingComponents) {
            // As ICU rolls the hour: in elapsed time, by the difference of the hour of day the
            // zone's offset gives and the one wanted, so that a daylight-saving change on the
            // day neither repeats nor skips a reading.
            const double local = std::floor(start) + timeZone_.secondsFromGMT(date);
            const double secondOfDay = local - std::floor(local / 86400) * 86400;
            const int64_t hour = static_cast<int64_t>(secondOfDay / 3600);
            const int64_t wanted = ((hour + value % 24) % 24 + 24) % 24;
            result = start + 3600.0 * static_cast<double>(wanted - hour);
        } else {
            if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                return std::nullopt;
            // Hours are elapsed time: a daylight-saving change is crossed in absolute hours.
            result = start + 3600.0 * static_cast<double>(value);
        }
        break;
    }
    if (result < earliest || result > latest)
        return std::nullopt;
    return Date{result};
}

} // namespace platform
