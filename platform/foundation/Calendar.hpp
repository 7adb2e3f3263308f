#pragma once
// Calendar arithmetic in a locale and time zone, with the zone's rules from the system's
// database (TimeZone).
#include <cstdint>
#include <optional>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace platform {

enum class CalendarComponent { hour };

class Calendar {
  public:
    Calendar(Locale locale, TimeZone timeZone) : locale_(std::move(locale)), timeZone_(std::move(timeZone)) {}

    // The calendar of Locale::current() in TimeZone::current(), read afresh on every call.
    static Calendar current();

    const Locale& locale() const { return locale_; }
    const TimeZone& timeZone() const { return timeZone_; }

    // `value` units of `component` after `date`. Without wrapping, hours are absolute: adding
    // one hour across a daylight-saving change moves exactly 3600 seconds. With wrapping, the
    // hour rolls within its day and the larger fields stay. nullopt for a date that is not finite,
    // or a start or result outside the calendar's range (about 5.8 million years from 1970).
    std::optional<Date> date(CalendarComponent component, int64_t value, Date date,
                             bool wrappingComponents) const;

  private:
    Locale locale_;
    TimeZone timeZone_;
};

} // namespace platform
