#pragma once
// Points in time and the process clock.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TimeZone;

// A point in time: seconds since 1970-01-01T00:00:00Z, independent of any calendar or zone.
struct Date {
    double timeIntervalSince1970 = 0;

    // The moment this thread's CurrentScope names, else the system clock.
    static Date now();

    Date addingTimeInterval(double seconds) const { return Date{timeIntervalSince1970 + seconds}; }
    friend auto operator<=>(const Date&, const Date&) = default;
};

// Reads "2026-03-29T00:30:00+01:00", "2026-03-29T00:30:00.250Z" or "...+0100". The offset is
// required: a local time without one names no single moment, so it gives nullopt.
std::optional<Date> parseISO8601(std::string_view text);

// "2026-03-29T00:30:00+01:00": whole seconds, in the offset that `zone` has at that moment
// ("+00:00" for UTC, never "Z").
std::string formatISO8601(Date date, const TimeZone& zone);
// Whether the date has a four-digit year in the zone, so that formatISO8601 can write it.
bool canFormatISO8601(Date date, const TimeZone& zone);
// Why formatISO8601 cannot write `date` in `zone`, naming the limit it passes: "falls after
// 9999-12-31T23:59:59+00:00, the last date that can be written" (or before the first); empty
// when it can.
std::string beyondISO8601(Date date, const TimeZone& zone);

} // namespace platform
