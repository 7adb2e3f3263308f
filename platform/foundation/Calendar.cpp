#include "platform/foundation/Calendar.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform {

Calendar Calendar::current() {
    return Calendar(Locale::current(), TimeZone::current());
}

std::optional<Date> Calendar::date(CalendarComponent component, int64_t value, Date date,
                                   bool wrappingComponents) const {
    if (!std::isfinite(date.timeIntervalSince1970))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_.identifier()));
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone, icu::Locale(locale_.identifier().c_str()), status));
    if (U_FAILURE(status) || !calendar)
        return std::nullopt;
    calendar->setTime(date.timeIntervalSince1970 * 1000.0, status);

    switch (component) {
    case CalendarComponent::hour:
        if (wrappingComponents) {
            // Rolling a whole number of days of hours changes nothing, so any value fits int32.
            calendar->roll(UCAL_HOUR_OF_DAY, static_cast<int32_t>(value % 24), status);
        } else {
            if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                return std::nullopt;
            // ICU adds fields below a day as elapsed time, so a daylight-saving change is crossed in
            // absolute hours.
            calendar->add(UCAL_HOUR, static_cast<int32_t>(value), status);
        }
        break;
    }
    UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date{result / 1000.0};
}

} // namespace platform
